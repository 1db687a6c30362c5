#include "notify/mailmessage.h"

#include "core/apperror.h"
#include "log/logbook.h"

#include <QRegularExpression>

namespace {

bool isPrintableAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A NUL ends the address for the server, or the command for one that reads C strings.
bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// The address as the error text shows it: each line break becomes a blank, a NUL U+FFFD.
QString shownAddress(const QString &address)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(address)
        .replace(lineBreaks, QStringLiteral(" "))
        .replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
}

QByteArray quoted(const QString &name)
{
    QByteArray out = "\"";
    for (const char c : name.toLatin1()) { // printable ASCII here
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

QByteArray nameAndAddress(const QString &name, const QString &address, const AnsiCodec &codec)
{
    const QByteArray shownName =
        isPrintableAscii(name) ? quoted(name) : encodeHeaderText(name, codec);
    return shownName + " <" + address.toUtf8() + '>';
}

// Appends a header line of items separated by ", ", folded before an item that would carry the
// line past 78 characters.
QByteArray listHeader(const QByteArray &name, const QList<QByteArray> &items)
{
    QByteArray out = name + ':';
    qsizetype lineLength = out.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QByteArray &item = items.at(i);
        const qsizetype firstLine = item.contains('\r') ? item.indexOf('\r') : item.size();
        if (i > 0) {
            out.append(',');
            ++lineLength;
        }
        if (i > 0 && lineLength + 1 + firstLine > 78) {
            out.append("\r\n ");
            lineLength = 1;
        } else {
            out.append(' ');
            ++lineLength;
        }
        out.append(item);
        const qsizetype lastBreak = item.lastIndexOf('\n');
        lineLength = lastBreak < 0 ? lineLength + item.size() : item.size() - lastBreak - 1;
    }
    return out;
}

} // namespace

MailMessage composeNotice(const QString &senderName, const QString &senderAddress,
                          const QString &recipients, const QString &ipAddress, const QDateTime &now)
{
    MailMessage message;
    message.body = {LogBook::timeStamp(now) + QStringLiteral(" Neue IP Adresse: ") + ipAddress};
    message.from.address = parseAddressEntry(senderAddress).address;
    message.from.name = senderName;
    message.to = parseRecipientList(recipients);
    message.subject = QStringLiteral("IP-Adresse: ") + ipAddress;
    message.date = now;
    return message;
}

void checkAddresses(const MailMessage &message)
{
    if (holdsLineBreak(message.from.address)) {
        throw AppError(QStringLiteral("Die Absenderadresse \"%1\" enthält einen Zeilenumbruch.")
                           .arg(shownAddress(message.from.address)));
    }
    if (holdsNul(message.from.address)) {
        throw AppError(QStringLiteral("Die Absenderadresse \"%1\" enthält ein Nullzeichen.")
                           .arg(shownAddress(message.from.address)));
    }
    for (const MailAddress &recipient : message.to) {
        if (holdsLineBreak(recipient.address)) {
            throw AppError(
                QStringLiteral("Die Empfängeradresse \"%1\" enthält einen Zeilenumbruch. Mehrere "
                               "Empfänger bitte durch ein Semikolon trennen, nicht durch einen "
                               "Zeilenumbruch.")
                    .arg(shownAddress(recipient.address)));
        }
        if (holdsNul(recipient.address)) {
            throw AppError(QStringLiteral("Die Empfängeradresse \"%1\" enthält ein Nullzeichen.")
                               .arg(shownAddress(recipient.address)));
        }
    }
}

QByteArray rfc5322Date(const QDateTime &localTime)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const int offset = localTime.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                             days[date.dayOfWeek() - 1], date.day(), months[date.month() - 1],
                             date.year(), time.hour(), time.minute(), time.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60)
        .toLatin1();
}

QByteArray encodeHeaderText(const QString &text, const AnsiCodec &codec)
{
    if (isPrintableAscii(text))
        return text.toLatin1();

    const QByteArray prefix = "=?" + codec.charset() + "?B?";
    const QByteArray suffix = "?=";
    // RFC 2047: an encoded word is at most 75 characters long. A character is never split.
    const qsizetype maxBytes = std::max<qsizetype>(1, (75 - prefix.size() - suffix.size()) / 4 * 3);

    QList<QByteArray> words;
    QString chunk;
    qsizetype chunkBytes = 0;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words.append(prefix + codec.encode(chunk).toBase64() + suffix);
        chunk.clear();
        chunkBytes = 0;
    };
    for (const char32_t ucs : text.toUcs4()) {
        const QString character = QString::fromUcs4(&ucs, 1);
        const qsizetype bytes = codec.encode(character).size();
        if (chunkBytes > 0 && chunkBytes + bytes > maxBytes)
            flush();
        chunk.append(character);
        chunkBytes += bytes;
    }
    flush();
    return words.join("\r\n ");
}

QByteArray fromHeaderValue(const MailAddress &from, const AnsiCodec &codec)
{
    return nameAndAddress(from.name.isEmpty() ? from.address : from.name, from.address, codec);
}

QByteArray renderMessage(const MailMessage &message, const AnsiCodec &codec)
{
    QByteArray out;
    out += "From: " + fromHeaderValue(message.from, codec) + "\r\n";
    out += "Subject: " + encodeHeaderText(message.subject, codec) + "\r\n";
    if (!message.to.isEmpty()) {
        QList<QByteArray> items;
        for (const MailAddress &recipient : message.to) {
            items.append(recipient.name.isEmpty()
                             ? recipient.address.toUtf8()
                             : nameAndAddress(recipient.name, recipient.address, codec));
        }
        out += listHeader("To", items) + "\r\n";
    }
    out += "Content-Type: text/plain; charset=us-ascii\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Date: " + rfc5322Date(message.date) + "\r\n";
    out += "\r\n";
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    for (const QString &line : message.body) {
        for (const QString &part : line.split(lineBreak))
            out += codec.encode(part) + "\r\n";
    }
    return out;
}
