#include "notify/mailmessage.h"

#include "core/apperror.h"
#include "log/logbook.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace {

bool isPrintableAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

// RFC 5322: a line should stay within 78 characters and must within 998.
constexpr qsizetype preferredLineLength = 78;

// The longest run without a blank that plain header text may hold: with the blank in front of
// it, it still fits a folded line of 78 characters.
constexpr qsizetype longestPlainWord = preferredLineLength - 1;

bool hasOnlyShortWords(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    return std::all_of(words.begin(), words.end(),
                       [](const QString &word) { return word.size() <= longestPlainWord; });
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

// Any other control character (a tab, ESC, DEL, C1) would reach the To header and the SMTP
// command as it stands.
bool holdsControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// RFC 5321 allows 256 octets for the path with its brackets; an address beyond that could not be
// folded into a header line either.
constexpr qsizetype longestAddress = 254;

// The address as the error text shows it: each line break becomes a blank, any other control
// character U+FFFD.
QString shownAddress(const QString &address)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    static const QRegularExpression controls(QStringLiteral("\\p{Cc}"));
    return QString(address)
        .replace(lineBreaks, QStringLiteral(" "))
        .replace(controls, QString(QChar(QChar::ReplacementCharacter)));
}

// Why the address may not be used, or empty; role is "Absenderadresse" or "Empfängeradresse".
QString addressProblem(const QString &role, const QString &address)
{
    const QString start = QCoreApplication::translate("MailMessage", "Die %1 \"%2\" ")
                              .arg(role, shownAddress(address));
    if (holdsLineBreak(address))
        return start + QCoreApplication::translate("MailMessage", "enthält einen Zeilenumbruch.");
    if (holdsNul(address))
        return start + QCoreApplication::translate("MailMessage", "enthält ein Nullzeichen.");
    if (holdsControl(address))
        return start + QCoreApplication::translate("MailMessage", "enthält ein Steuerzeichen.");
    if (address.toUtf8().size() > longestAddress)
        return start +
               QCoreApplication::translate("MailMessage", "ist zu lang (höchstens %1 Zeichen).")
                   .arg(longestAddress);
    return {};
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
    const QByteArray shownName = isPrintableAscii(name) && hasOnlyShortWords(name)
                                     ? quoted(name)
                                     : encodeHeaderText(name, codec);
    return shownName + " <" + address.toUtf8() + '>';
}

qsizetype leadingBlanks(const QByteArray &line)
{
    qsizetype count = 0;
    while (count < line.size() && line.at(count) == ' ')
        ++count;
    return count;
}

// One physical line folded before blanks until no part runs past 78 characters, or no blank is
// left to fold at. A fold needs something other than blanks in front of it on its line: at least
// "Name:" on the first.
QByteArray foldedLine(QByteArray line, qsizetype contentStart)
{
    QByteArray out;
    while (line.size() > preferredLineLength) {
        const auto canFold = [&](qsizetype at) {
            return at > contentStart && line.at(at) == ' ';
        };
        qsizetype at = preferredLineLength;
        while (at > contentStart && !canFold(at))
            --at;
        if (!canFold(at)) { // as late as possible, else as early as possible after
            at = preferredLineLength + 1;
            while (at < line.size() && !canFold(at))
                ++at;
            if (at == line.size())
                break;
        }
        out += line.left(at) + "\r\n";
        line = line.mid(at);
        contentStart = leadingBlanks(line);
    }
    return out + line;
}

// The header with each of its lines folded (existing folds stay).
QByteArray folded(const QByteArray &header)
{
    QByteArrayList lines = header.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray &line = lines[index];
        if (line.endsWith('\r'))
            line.chop(1);
        line = foldedLine(line, index == 0 ? line.indexOf(':') : leadingBlanks(line));
    }
    return lines.join("\r\n");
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
                          const QString &recipients, const QString &ipAddress, const QDateTime &now,
                          const QString &ipv6Address)
{
    MailMessage message;
    message.body = {LogBook::timeStamp(now) + QStringLiteral(" Neue IP Adresse: ") + ipAddress};
    if (!ipv6Address.isEmpty())
        message.body << LogBook::timeStamp(now) + QStringLiteral(" IPv6-Adresse: ") + ipv6Address;
    message.from.address = parseAddressEntry(senderAddress).address;
    message.from.name = senderName;
    message.to = parseRecipientList(recipients);
    message.subject = QStringLiteral("IP-Adresse: ") + ipAddress;
    if (!ipv6Address.isEmpty())
        message.subject += QStringLiteral(", IPv6: ") + ipv6Address;
    message.date = now;
    return message;
}

void checkAddresses(const MailMessage &message)
{
    const QString sender = addressProblem(
        QCoreApplication::translate("MailMessage", "Absenderadresse"), message.from.address);
    if (!sender.isEmpty())
        throw AppError(sender);
    for (const MailAddress &recipient : message.to) {
        const QString problem = addressProblem(
            QCoreApplication::translate("MailMessage", "Empfängeradresse"), recipient.address);
        if (problem.isEmpty())
            continue;
        if (holdsLineBreak(recipient.address))
            throw AppError(problem + QCoreApplication::translate(
                                         "MailMessage",
                                         " Mehrere Empfänger bitte durch ein Semikolon "
                                         "trennen, nicht durch einen Zeilenumbruch."));
        throw AppError(problem);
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
    if (isPrintableAscii(text) && hasOnlyShortWords(text))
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
    out += folded("From: " + fromHeaderValue(message.from, codec)) + "\r\n";
    out += folded("Subject: " + encodeHeaderText(message.subject, codec)) + "\r\n";
    if (!message.to.isEmpty()) {
        QList<QByteArray> items;
        for (const MailAddress &recipient : message.to) {
            items.append(recipient.name.isEmpty()
                             ? recipient.address.toUtf8()
                             : nameAndAddress(recipient.name, recipient.address, codec));
        }
        out += folded(listHeader("To", items)) + "\r\n";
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
