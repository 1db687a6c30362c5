// The e-mail step's message from the four fields it takes (sender name and address, recipients,
// the looked-up address): whatever a field holds, the headers keep their lines, so no line break
// or other control character of a field reaches them unencoded, and no line runs past 998
// characters; the subject's encoded words give back its text; every line ends in CR LF.
// Input: the code page (last byte), then the four fields.
#include "core/apperror.h"
#include "fuzzsupport.h"
#include "notify/mailmessage.h"

#include <QList>

namespace {

const QDateTime now(QDate(2026, 12, 12), QTime(13, 5, 9));

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The header block's lines: every line ends in CR LF, and there is no other CR or LF, nor any
// other control character; none is longer than RFC 5322 allows.
QList<QByteArray> headerLines(const QByteArray &message)
{
    const qsizetype end = message.indexOf("\r\n\r\n");
    FUZZ_CHECK(end >= 0);
    QList<QByteArray> lines = message.left(end).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray &line = lines[i];
        if (i + 1 < lines.size()) {
            FUZZ_CHECK(line.endsWith('\r'));
            line.chop(1);
        }
        const QString text = QString::fromUtf8(line);
        FUZZ_CHECK(std::none_of(text.begin(), text.end(), isControl));
        FUZZ_CHECK(line.size() <= 998);
    }
    return lines;
}

// The fields' values in their order, unfolded, without the blank after the name: each field on
// a line of its own that may be folded (also right after its name) onto lines starting with a
// blank (that are not blank throughout).
QList<QByteArray> fields(const QList<QByteArray> &lines, bool withTo)
{
    QList<QByteArray> names = {"From", "Subject", "To", "Content-Type", "MIME-Version", "Date"};
    if (!withTo)
        names.removeAll("To");
    QList<QByteArray> values;
    for (const QByteArray &line : lines) {
        if (line.startsWith(' ')) {
            FUZZ_CHECK(!values.isEmpty() && !line.trimmed().isEmpty());
            values.last() += line;
            continue;
        }
        FUZZ_CHECK(values.size() < names.size());
        const QByteArray start = names.at(values.size()) + ':';
        FUZZ_CHECK(line.startsWith(start));
        values.append(line.mid(start.size()));
    }
    FUZZ_CHECK(values.size() == names.size());
    for (QByteArray &value : values) {
        FUZZ_CHECK(value.startsWith(' '));
        value.remove(0, 1);
    }
    return values;
}

// The bytes in the subject's encoded words (=?charset?B?...?=, blanks between them).
QByteArray encodedWordBytes(const QByteArray &value, const AnsiCodec &codec)
{
    const QByteArray prefix = "=?" + codec.charset() + "?B?";
    QByteArray bytes;
    for (const QByteArray &word : value.split(' ')) {
        FUZZ_CHECK(word.size() <= 75 && word.startsWith(prefix) && word.endsWith("?="));
        const auto decoded =
            QByteArray::fromBase64Encoding(word.mid(prefix.size(), word.size() - prefix.size() - 2),
                                           QByteArray::AbortOnBase64DecodingErrors);
        FUZZ_CHECK(decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
        bytes += decoded.decoded;
    }
    return bytes;
}

// Plain text in a header: printable ASCII with no word too long for a folded line.
bool staysPlain(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; }) &&
           std::all_of(words.begin(), words.end(),
                       [](const QString &word) { return word.size() <= 77; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const AnsiCodec codec = consumeCodePage(input);
    const QString senderName = consumeText(input);
    const QString senderAddress = consumeText(input);
    const QString recipients = consumeText(input);
    const QString ipAddress = consumeText(input);

    const MailMessage message =
        composeNotice(senderName, senderAddress, recipients, ipAddress, now);
    try {
        checkAddresses(message);
    } catch (const AppError &) {
        return 0; // refused before anything is sent
    }
    const QByteArray rendered = renderMessage(message, codec);
    const QList<QByteArray> values = fields(headerLines(rendered), !message.to.isEmpty());

    // The body's lines end in CR LF too: a lone CR or LF in a text is a line break of its own.
    const QByteArray body = rendered.mid(rendered.indexOf("\r\n\r\n") + 4);
    FUZZ_CHECK(body.endsWith("\r\n") && body.count("\r\n") == body.count('\n') &&
               body.count('\r') == body.count('\n'));

    const QByteArray subject = values.at(1);
    if (staysPlain(message.subject))
        FUZZ_CHECK(subject == message.subject.toLatin1());
    else
        FUZZ_CHECK(codec.decode(encodedWordBytes(subject, codec)) ==
                   codec.decode(codec.encode(message.subject)));
    return 0;
}
