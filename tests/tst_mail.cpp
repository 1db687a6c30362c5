/*
 * Tests the mail notice path end to end: recipient-list parsing, message composition, header
 * encoding and folding, date formatting, and SMTP sessions against a local test server. The pure
 * tests call parseRecipientList, composeNotice, fromHeaderValue, encodeHeaderText, rfc5322Date,
 * renderMessage and checkAddresses directly and compare text. The session tests hand a message to
 * sendNotice or sendMail, then inspect what the SmtpServer fixture recorded: the received messages
 * and the command events. One SmtpServer is started in initTestCase and reset by init before every
 * test, so a configuration set by one test never carries into the next. Failure paths are checked
 * by catching AppError or SmtpReplyError and comparing the message text, and timing tests bound
 * the elapsed wall time.
 */
#include "log/logbook.h"
#include "notify/mailmessage.h"
#include "notify/recipientlist.h"
#include "notify/smtpclient.h"
#include "support/eventlooptick.h"
#include "support/fullbacklogserver.h"
#include "support/localservers.h"
#include "support/manualclock.h"
#include "support/skiporfail.h"
#include "support/smtpserver.h"
#include "support/stalledstep.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <algorithm>

namespace {

using std::chrono::milliseconds;

// Entries as "[name] <address>", which shows blanks and line breaks in a failure report.
QStringList describe(const QList<MailAddress> &entries)
{
    QStringList out;
    // Keeps the parser's order, so comparing the result with an expected list also checks that
    // entries were not reordered.
    for (const MailAddress &entry : entries)
        out.append(QStringLiteral("[%1] <%2>").arg(entry.name, entry.address));
    return out;
}

// Builds one expected line in the same form as describe, so data rows can be written as plain
// string lists; an empty name gives "[] <address>".
QString entry(const QString &name, const QString &address)
{
    return QStringLiteral("[%1] <%2>").arg(name, address);
}

// A rendered message split into header block and body, just enough for tests to look headers up by
// name and check their order.
struct ParsedMessage
{
    // A header that occurs twice appears twice here, while headers below keeps only its last
    // value.
    QStringList headerNames; // in order
    // Values are the raw bytes after the separator, with continuation lines appended, so a folded
    // header reads back as one value.
    QMap<QString, QByteArray> headers;
    QByteArray body;
};

// Splits at the first blank line, then reads the header part line by line; lines starting with a
// blank or tab continue the previous header. Callers pass complete rendered messages that contain
// the blank line.
ParsedMessage parse(const QByteArray &content)
{
    ParsedMessage parsed;
    // The first empty line ends the headers; the +4 below skips its CR LF CR LF.
    const qsizetype split = content.indexOf("\r\n\r\n");
    const QByteArray head = content.left(split);
    parsed.body = content.mid(split + 4);
    QString current;
    for (const QByteArray &line : head.split('\n')) {
        // Splitting on LF alone leaves the CR of each CRLF at the line end; it is cut so values
        // compare without it.
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.startsWith(' ') || text.startsWith('\t')) {
            // The continuation keeps its leading blank, so "Subject: a" followed by " b" reads
            // back as "a b".
            parsed.headers[current] += text; // unfolded
            continue;
        }
        // Everything before the first colon is the name; mid(colon + 2) skips the colon and the
        // single blank the rendered headers put after it.
        const qsizetype colon = text.indexOf(':');
        current = QString::fromLatin1(text.left(colon));
        parsed.headerNames.append(current);
        parsed.headers[current] = text.mid(colon + 2);
    }
    return parsed;
}

// Settings for the local test server: an IPv4 literal as host, authentication off, and five-second
// connect and reply limits so a hung session fails one test instead of blocking the run.
SmtpSettings settingsFor(quint16 port)
{
    SmtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.authenticate = false;
    settings.connectTimeout = milliseconds(5000);
    settings.replyTimeout = milliseconds(5000);
    return settings;
}

// A fixed time with no zone given, so bodies and subjects built from it can be compared with exact
// strings made through LogBook::timeStamp.
const QDateTime noticeTime(QDate(2013, 8, 13), QTime(14, 5, 9));

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data fills a table that the slot of
// the same name reads row by row with QFETCH.
class TestMail : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: the shared server must be listening before any session test.
    void initTestCase();
    // Runs before every test function and every data row.
    void init();

    // Recipient list and entry rules.
    void recipientList_data();
    void recipientList();

    // Message composition.
    void composedNotice();
    void composedNoticeNamesIpv6();
    void fromHeader_data();
    void fromHeader();
    void encodedWordsAreShortAndComplete();
    void dateHeader_data();
    void dateHeader();
    void renderedMessage();
    void unsafeAddressIsRefused_data();
    void unsafeAddressIsRefused();
    void longHeadersAreFolded_data();
    void longHeadersAreFolded();

    // Sessions with aiosmtpd.
    void deliveredMessage();
    void bodyTimeAndDateHeaderAgree();
    void nonAsciiNameAndSubject();
    void authLoginWithCredentials();
    void authLoginRefused();
    void serverOffersOnlyPlain();
    void noAuthenticationAttempted_data();
    void noAuthenticationAttempted();
    void refusedRecipientStopsDelivery();
    void emptyRecipientList();
    void heloWhenEhloRefused();
    void dotStuffing();
    void emptyHost();
    void lineBreakRefusedBeforeConnecting();
    void unreachableServer();
    void stalledServerKeepsEventLoopRunning();
    void connectTimeout();
    void abortEndsWaitingSession_data();
    void abortEndsWaitingSession();
    void hostNameIsLookedUp();
    void sendDuration();

private:
    // A notice with a fixed sender and the current time, for tests that do not compare the body or
    // Date text to fixed values.
    MailMessage notice(const QString &recipients = QStringLiteral("anna@example.org")) const;

    // Shared by all session tests for the whole run, so its state is reset in init rather than by
    // creating it again.
    SmtpServer m_server;
};

void TestMail::initTestCase()
{
    // If the server cannot start, the run stops here and shows the server's own error text.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestMail::init()
{
    // A default-constructed configuration undoes any authentication, refused recipient or EHLO
    // refusal that the previous test set.
    QVERIFY(m_server.configure({}));
    // Cleared so received().size() counts only the current test's messages; sendDuration relies on
    // this for its count of 30.
    m_server.clearReceived();
}

MailMessage TestMail::notice(const QString &recipients) const
{
    return composeNotice(QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org"),
                         recipients, QStringLiteral("203.0.113.7"), QDateTime::currentDateTime());
}

// Each row pairs recipient text as a user would type it with the expected entries, written with
// entry() so names and addresses show apart.
void TestMail::recipientList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("a@example.org");
    const QString b = QStringLiteral("b@example.net");

    // Blank texts.
    QTest::newRow("empty") << QString() << QStringList();
    // Blanks, line breaks and control characters alone form no entry.
    QTest::newRow("blanks and control characters")
        << QStringLiteral(" \t\r\n \x01") << QStringList();
    // Separators alone give no entries, not empty ones.
    QTest::newRow("only separators") << QStringLiteral(" ; , ;") << QStringList();

    // Separators (the Part's edge cases first).
    QTest::newRow("semicolon and blank") << QStringLiteral("a@example.org; b@example.net")
                                         << QStringList{entry({}, a), entry({}, b)};
    // A comma splits like a semicolon, with or without a blank after it.
    QTest::newRow("comma") << QStringLiteral("a@example.org,b@example.net")
                           << QStringList{entry({}, a), entry({}, b)};
    QTest::newRow("trailing semicolon")
        << QStringLiteral("a@example.org;") << QStringList{entry({}, a)};
    QTest::newRow("trailing comma")
        << QStringLiteral("a@example.org,") << QStringList{entry({}, a)};
    // A line break is not a separator: both addresses stay one entry, which checkAddresses later
    // refuses (see the unsafeAddressIsRefused rows).
    QTest::newRow("line break without separator")
        << QStringLiteral("a@example.org\r\nb@example.net")
        << QStringList{entry({}, QStringLiteral("a@example.org\r\nb@example.net"))};
    QTest::newRow("line break after semicolon") << QStringLiteral("a@example.org;\r\nb@example.net")
                                                << QStringList{entry({}, a), entry({}, b)};
    // A comma inside quotes does not split the entry.
    QTest::newRow("quoted name with comma")
        << QStringLiteral("\"Doe, John\" <john@example.org>")
        << QStringList{entry(QStringLiteral("Doe, John"), QStringLiteral("john@example.org"))};
    // Entries come out in the order typed, not sorted.
    QTest::newRow("order kept") << QStringLiteral("c@x.example; a@x.example, b@x.example")
                                << QStringList{entry({}, QStringLiteral("c@x.example")),
                                               entry({}, QStringLiteral("a@x.example")),
                                               entry({}, QStringLiteral("b@x.example"))};
    // Line breaks and blanks at both ends are trimmed away.
    QTest::newRow("line breaks at the ends")
        << QStringLiteral("\r\n a@example.org \r\n") << QStringList{entry({}, a)};
    QTest::newRow("blank entry between semicolons")
        << QStringLiteral("a@example.org; \r\n ;b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    QTest::newRow("empty entry between commas") << QStringLiteral("a@example.org, ,b@example.net")
                                                << QStringList{entry({}, a), entry({}, b)};
    // After a comma, an entry left empty once its comment is removed is dropped; the semicolon row
    // below keeps one with an empty address, so the two separators follow different rules.
    QTest::newRow("comma entry with only a comment is dropped")
        << QStringLiteral("(Kommentar), a@example.org") << QStringList{entry({}, a)};
    // The semicolon's rule asks only for a text that is not blank.
    QTest::newRow("semicolon entry with only a comment is kept")
        << QStringLiteral("(Kommentar); a@example.org") << QStringList{entry({}, {}), entry({}, a)};
    // A trailing part that holds only a comment adds nothing after a semicolon either.
    QTest::newRow("rest with only a comment is dropped")
        << QStringLiteral("a@example.org; (Kommentar)") << QStringList{entry({}, a)};
    // A tab inside the name is kept, not turned into a blank.
    QTest::newRow("tab stays in the entry")
        << QStringLiteral("Max\tMuster <m@example.org>")
        << QStringList{entry(QStringLiteral("Max\tMuster"), QStringLiteral("m@example.org"))};

    // Quotes.
    QTest::newRow("semicolon and colon inside quotes")
        << QStringLiteral("\"Team; Nord: Süd\" <t@example.org>; b@example.net")
        << QStringList{entry(QStringLiteral("Team; Nord: Süd"), QStringLiteral("t@example.org")),
                       entry({}, b)};
    // Blanks inside the quotes are trimmed from the name, as well as blanks around the entry.
    QTest::newRow("quoted name trimmed of blanks")
        << QStringLiteral("  \"  Max Muster  \"  <m@example.org>")
        << QStringList{entry(QStringLiteral("Max Muster"), QStringLiteral("m@example.org"))};
    // In the text, a backslash before a quote keeps the quoted name open; the backslashes are
    // dropped from the name, and the semicolon between them does not split.
    QTest::newRow("backslash protects a quote")
        << QStringLiteral("\"Max \\\"Mäxchen; M\\\" Muster\" <m@example.org>, b@example.net")
        << QStringList{
               entry(QStringLiteral("Max \"Mäxchen; M\" Muster"), QStringLiteral("m@example.org")),
               entry({}, b)};
    // Without angle brackets, a quoted name is still split off from the bare address that follows
    // it.
    QTest::newRow("quoted name before bare address")
        << QStringLiteral("\"Max\" m@example.org")
        << QStringList{entry(QStringLiteral("Max"), QStringLiteral("m@example.org"))};
    // Quotes in front of the @ belong to the address and stay in it.
    QTest::newRow("quoted local part")
        << QStringLiteral("\"max muster\"@example.org")
        << QStringList{entry({}, QStringLiteral("\"max muster\"@example.org"))};

    // Comments.
    QTest::newRow("comment dropped")
        << QStringLiteral("a@example.org (Büro)") << QStringList{entry({}, a)};
    // Semicolons, commas and colons inside parentheses are comment text: they neither split the
    // entry nor start a group.
    QTest::newRow("separators inside a comment")
        << QStringLiteral("a@example.org (Büro; privat, Gruppe: x), b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    // Parentheses nest, so the comment ends only at the outer closing one.
    QTest::newRow("nested comment")
        << QStringLiteral("a@example.org (eins (zwei; drei) vier; fünf); b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    // An escaped closing parenthesis does not end the comment, so the semicolon after it is still
    // comment text.
    QTest::newRow("backslash protects a parenthesis")
        << QStringLiteral("a@example.org (eins \\) zwei; drei); b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    // An escaped opening parenthesis does not raise the nesting depth, so the next ")" closes the
    // comment.
    QTest::newRow("backslash protects an opening parenthesis")
        << QStringLiteral("a@example.org (eins \\( zwei); b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    // The comment is removed but the blanks on both sides stay, which leaves two blanks between
    // the words.
    QTest::newRow("comment inside the name")
        << QStringLiteral("Max (der Chef) Muster <m@example.org>")
        << QStringList{entry(QStringLiteral("Max  Muster"), QStringLiteral("m@example.org"))};
    // Inside a comment a quote does not open a quoted string, so the semicolon after it stays in
    // the comment, and the comma after ")" splits.
    QTest::newRow("quote inside a comment is plain")
        << QStringLiteral("a@example.org (sagt \"hallo;), b@example.net")
        << QStringList{entry({}, a), entry({}, b)};
    // Inside quotes a parenthesis does not open a comment.
    QTest::newRow("parenthesis inside quotes is plain")
        << QStringLiteral("\"Max (Chef\" <m@example.org>; b@example.net")
        << QStringList{entry(QStringLiteral("Max (Chef"), QStringLiteral("m@example.org")),
                       entry({}, b)};

    // Group labels.
    QTest::newRow("group label dropped") << QStringLiteral("Freunde: a@example.org, b@example.net;")
                                         << QStringList{entry({}, a), entry({}, b)};
    // A label ends at its colon and its group at the semicolon; both labels drop out and the
    // quoted name in the second group is kept.
    QTest::newRow("two groups") << QStringLiteral(
                                       "Eins: a@example.org; Zwei: \"B\" <b@example.net>;")
                                << QStringList{entry({}, a), entry(QStringLiteral("B"), b)};

    // Angle brackets.
    QTest::newRow("name and address")
        << QStringLiteral("Max Mustermann <max@example.org>")
        << QStringList{entry(QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org"))};
    // Brackets with no name before them give an empty name.
    QTest::newRow("address alone in brackets")
        << QStringLiteral("<a@example.org>") << QStringList{entry({}, a)};
    // Blanks inside the brackets are trimmed from the address.
    QTest::newRow("blanks inside brackets")
        << QStringLiteral("Max < a@example.org >") << QStringList{entry(QStringLiteral("Max"), a)};
    // Text after the closing bracket is ignored.
    QTest::newRow("text after the closing bracket") << QStringLiteral("Max <a@example.org> privat")
                                                    << QStringList{entry(QStringLiteral("Max"), a)};
    // Angle brackets inside quotes belong to the name.
    QTest::newRow("bracket inside quotes") << QStringLiteral("\"a <b>\" <a@example.org>")
                                           << QStringList{entry(QStringLiteral("a <b>"), a)};
}

void TestMail::recipientList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // Strings rather than MailAddress lists are compared, so a failure prints both lists in
    // readable form.
    QCOMPARE(describe(parseRecipientList(text)), expected);
}

// With the optional IPv6 argument, the body gains a second line with the same stamp and the
// subject names both addresses.
void TestMail::composedNoticeNamesIpv6()
{
    const MailMessage message = composeNotice(
        QStringLiteral("Max"), QStringLiteral("max@example.org"), QStringLiteral("a@example.org"),
        QStringLiteral("203.0.113.7"), noticeTime, QStringLiteral("2001:db8::8"));
    const QString stamp = LogBook::timeStamp(noticeTime);
    QCOMPARE(message.body, (QStringList{stamp + QStringLiteral(" Neue IP Adresse: 203.0.113.7"),
                                        stamp + QStringLiteral(" IPv6-Adresse: 2001:db8::8")}));
    QCOMPARE(message.subject, QStringLiteral("IP-Adresse: 203.0.113.7, IPv6: 2001:db8::8"));
}

void TestMail::composedNotice()
{
    // The sender field carries a display part and blanks; only its address is used.
    const MailMessage message = composeNotice(
        QStringLiteral("Max Mustermann"), QStringLiteral("  Firma <max@example.org> "),
        QStringLiteral("a@example.org; \"B\" <b@example.net>"), QStringLiteral("203.0.113.7"),
        noticeTime);
    // The body is one line: the timestamp of the given time, then the IP text.
    QCOMPARE(message.body, QStringList{LogBook::timeStamp(noticeTime) +
                                       QStringLiteral(" Neue IP Adresse: 203.0.113.7")});
    QCOMPARE(message.subject, QStringLiteral("IP-Adresse: 203.0.113.7"));
    // The address from the entry rules, the name from edtemailName as it stands.
    QCOMPARE(message.from,
             (MailAddress{QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org")}));
    QCOMPARE(describe(message.to),
             (QStringList{entry({}, QStringLiteral("a@example.org")),
                          entry(QStringLiteral("B"), QStringLiteral("b@example.net"))}));

    // An empty name and empty recipient text give an empty name and no recipients rather than an
    // error; the refusal comes later, when sending (see emptyRecipientList).
    const MailMessage unnamed = composeNotice({}, QStringLiteral("max@example.org"), {},
                                              QStringLiteral("203.0.113.7"), noticeTime);
    QCOMPARE(unnamed.from.name, QString());
    QVERIFY(unnamed.to.isEmpty());
}

// The rows show the From value: an ASCII name is always quoted, an empty name falls back to the
// address as the quoted name, and non-ASCII or control characters switch to one Base64 encoded
// word in the codec's charset.
void TestMail::fromHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("name quoted") << QStringLiteral("Max Mustermann") << QByteArray("UTF-8")
                                 << QByteArray("\"Max Mustermann\" <max@example.org>");
    QTest::newRow("plain word quoted too")
        << QStringLiteral("Max") << QByteArray("UTF-8") << QByteArray("\"Max\" <max@example.org>");
    QTest::newRow("empty name: the address")
        << QString() << QByteArray("UTF-8") << QByteArray("\"max@example.org\" <max@example.org>");
    // Inside the quoted name, a quote becomes backslash-quote and a backslash becomes two.
    QTest::newRow("quote and backslash escaped")
        << QStringLiteral("Max \"M\" C:\\Muster") << QByteArray("UTF-8")
        << QByteArray("\"Max \\\"M\\\" C:\\\\Muster\" <max@example.org>");
    QTest::newRow("umlaut UTF-8") << QStringLiteral("Jürgen Müller") << QByteArray("UTF-8")
                                  << QByteArray(
                                         "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <max@example.org>");
    // The same name in ISO-8859-15 gives other bytes than in UTF-8, and the charset label in the
    // word follows the codec.
    QTest::newRow("umlaut ISO-8859-15")
        << QStringLiteral("Jürgen Müller") << QByteArray("ISO-8859-15")
        << QByteArray("=?ISO-8859-15?B?SvxyZ2VuIE38bGxlcg==?= <max@example.org>");
    // A tab is encoded even though it would fit inside a quoted string.
    QTest::newRow("control character encoded")
        << QStringLiteral("Max\tMuster") << QByteArray("UTF-8")
        << QByteArray("=?UTF-8?B?TWF4CU11c3Rlcg==?= <max@example.org>");
}

void TestMail::fromHeader()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, expected);
    QCOMPARE(fromHeaderValue({name, QStringLiteral("max@example.org")}, AnsiCodec(charset)),
             expected);
}

// Forty two-byte characters plus a four-byte emoji make the text too long for one encoded word, so
// it must be split, and the split must not fall inside a character.
void TestMail::encodedWordsAreShortAndComplete()
{
    const QString subject = QStringLiteral("IP-Adresse: ") + QString(40, QChar(0x00FC)) +
                            QString::fromUcs4(U"\U0001F600") + QStringLiteral("Ende");
    const QByteArray header = encodeHeaderText(subject, AnsiCodec("UTF-8"));
    // Encoded words are separated by folds; trimming below drops the CR and the leading blank of
    // each continuation.
    const QList<QByteArray> words = header.split('\n');
    QVERIFY(words.size() > 1);
    QByteArray decoded;
    for (QByteArray word : words) {
        word = word.trimmed();
        // 75 is the limit for one encoded word, counting its "=?UTF-8?B?" prefix and "?=" end.
        QVERIFY2(word.size() <= 75, word.constData());
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // 10 is the length of "=?UTF-8?B?", and 12 is that plus the closing "?=".
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // Invalid UTF-8 decodes to replacement characters, so bytes that change in a round trip
        // mean a word was cut inside a multibyte sequence.
        QVERIFY2(QString::fromUtf8(bytes).toUtf8() == bytes, "a word ends inside a character");
        decoded += bytes;
    }
    // The words' bytes joined together must give back the whole subject.
    QCOMPARE(QString::fromUtf8(decoded), subject);
    // ASCII text is passed through unencoded; this call uses the codec's default argument.
    QCOMPARE(encodeHeaderText(QStringLiteral("IP-Adresse: 203.0.113.7")),
             QByteArray("IP-Adresse: 203.0.113.7"));
}

void TestMail::dateHeader_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("expected");
    // Each row gives a time with an explicit offset and the exact Date text expected for it.
    QTest::newRow("summer time") << QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9),
                                              Qt::OffsetFromUTC, 7200)
                                 << QByteArray("Tue, 13 Aug 2013 14:05:09 +0200");
    // The day is written with two digits, zero-padded.
    QTest::newRow("single-digit day")
        << QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0), Qt::OffsetFromUTC, 3600)
        << QByteArray("Fri, 01 Mar 2024 00:00:00 +0100");
    QTest::newRow("UTC") << QDateTime(QDate(2024, 12, 29), QTime(23, 59, 59), Qt::UTC)
                         << QByteArray("Sun, 29 Dec 2024 23:59:59 +0000");
    // -(3 * 3600 + 1800) = -12600 seconds, written as -0330.
    QTest::newRow("negative half hour")
        << QDateTime(QDate(2023, 1, 2), QTime(7, 8, 9), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
        << QByteArray("Mon, 02 Jan 2023 07:08:09 -0330");
}

void TestMail::dateHeader()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, expected);
    QCOMPARE(rfc5322Date(time), expected);
    // Parsing the text back must give an equal QDateTime, so fields and offset survive the round
    // trip.
    QCOMPARE(QDateTime::fromString(QString::fromLatin1(expected), Qt::RFC2822Date), time);
}

void TestMail::renderedMessage()
{
    MailMessage message;
    message.from = {QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org")};
    message.to = {{{}, QStringLiteral("a@example.org")},
                  {QStringLiteral("Doe, John"), QStringLiteral("john@example.net")}};
    message.subject = QStringLiteral("IP-Adresse: 203.0.113.7");
    message.body = {QStringLiteral("13.08.2013 14:05:09 Neue IP Adresse: 203.0.113.7")};
    message.date = QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9), Qt::OffsetFromUTC, 7200);
    // The expected headers run From, Subject, To, Content-Type, MIME-Version, Date, each ending in
    // CRLF. A recipient name with a comma is quoted and an unnamed one is shown as the bare
    // address; ASCII content declares us-ascii although the codec is UTF-8.
    QCOMPARE(renderMessage(message, AnsiCodec("UTF-8")),
             QByteArray("From: \"Max Mustermann\" <max@example.org>\r\n"
                        "Subject: IP-Adresse: 203.0.113.7\r\n"
                        "To: a@example.org, \"Doe, John\" <john@example.net>\r\n"
                        "Content-Type: text/plain; charset=us-ascii\r\n"
                        "MIME-Version: 1.0\r\n"
                        "Date: Tue, 13 Aug 2013 14:05:09 +0200\r\n"
                        "\r\n"
                        "13.08.2013 14:05:09 Neue IP Adresse: 203.0.113.7\r\n"));

    // A long recipient list is folded, never past 78 characters a line.
    for (int i = 0; i < 12; ++i)
        message.to.append({{}, QStringLiteral("empfaenger%1@example.org").arg(i)});
    // Twelve more addresses of about 25 characters each push the To value to several hundred
    // characters.
    const ParsedMessage parsed = parse(renderMessage(message, AnsiCodec("UTF-8")));
    // Splitting on LF keeps the CR, so 79 allows 78 characters plus CR; this render uses the
    // default codec.
    for (const QByteArray &line : renderMessage(message).split('\n'))
        QVERIFY2(line.size() <= 79, line.constData());
    // The last address is still there in the unfolded value, so folding lost nothing at the end.
    QVERIFY(parsed.headers.value(QStringLiteral("To")).contains("empfaenger11@example.org"));
}

// expected is checked as a prefix of the error text; in it, a line break shows as a blank and a
// NUL or control character as U+FFFD.
void TestMail::unsafeAddressIsRefused_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("expected");
    // Only the entry holding the line break is named, with its CRLF shown as one blank.
    QTest::newRow("recipient") << QStringLiteral("max@example.org")
                               << QStringLiteral("a@example.org; b@example.net\r\nc@example.com")
                               << QStringLiteral(
                                      "Die Empfängeradresse \"b@example.net c@example.com\" "
                                      "enthält einen Zeilenumbruch.");
    // A bare LF in the sender is refused like CRLF.
    QTest::newRow("sender") << QStringLiteral("max@example.org\nmax@example.net")
                            << QStringLiteral("a@example.org")
                            << QStringLiteral(
                                   "Die Absenderadresse \"max@example.org max@example.net\" "
                                   "enthält einen Zeilenumbruch.");
    // A NUL would end the address in RCPT TO early for a server that reads C strings.
    QTest::newRow("NUL in a recipient")
        << QStringLiteral("max@example.org")
        << QStringLiteral("a@example.org; b@example.net").append(QChar(u'\0')).append(u"c@x.test")
        << QStringLiteral("Die Empfängeradresse \"b@example.net\uFFFDc@x.test\" enthält ein "
                          "Nullzeichen.");
    // A NUL in the sender address is refused with the sender's wording of the message.
    QTest::newRow("NUL in the sender")
        << QStringLiteral("max").append(QChar(u'\0')).append(u"@example.org")
        << QStringLiteral("a@example.org")
        << QStringLiteral("Die Absenderadresse \"max\uFFFD@example.org\" enthält ein Nullzeichen.");
    // Any other control character would reach the To header raw.
    const struct
    {
        const char *name;
        QChar control;
    } controls[] = {{"tab", u'\t'}, {"ESC", u'\x1b'}, {"DEL", u'\x7f'}, {"C1 NEL", u'\x85'}};
    // Each control character gets its own row named after it; all must give the same message, with
    // U+FFFD in its place.
    for (const auto &[name, control] : controls) {
        QTest::addRow("%s in a recipient", name)
            << QStringLiteral("max@example.org")
            << QStringLiteral("a@example.org; b@exa%1mple.net").arg(control)
            << QStringLiteral("Die Empfängeradresse \"b@exa\uFFFDmple.net\" enthält ein "
                              "Steuerzeichen.");
    }
    // A control character in the sender gets the sender's wording.
    QTest::newRow("ESC in the sender")
        << QStringLiteral("max@exa\x1bmple.org") << QStringLiteral("a@example.org")
        << QStringLiteral("Die Absenderadresse \"max@exa\uFFFDmple.org\" enthält ein "
                          "Steuerzeichen.");
    // Nothing could fold it into a header line of 998 characters.
    const QString longAddress = QString(1000, u'a') + QStringLiteral("@example.org");
    // 1000 + 12 characters is far over the 254 the message names; the whole address is quoted back
    // in it.
    QTest::newRow("recipient address too long")
        << QStringLiteral("max@example.org") << longAddress
        << QStringLiteral("Die Empfängeradresse \"%1\" ist zu lang (höchstens 254 Zeichen).")
               .arg(longAddress);
}

void TestMail::unsafeAddressIsRefused()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipients);
    QFETCH(QString, expected);
    const MailMessage message = composeNotice(QStringLiteral("Max"), sender, recipients,
                                              QStringLiteral("203.0.113.7"), noticeTime);
    // checkAddresses refuses by throwing AppError; returning normally fails the row.
    try {
        checkAddresses(message);
        QFAIL("not refused");
    } catch (const AppError &error) {
        QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
    }
    // A line break right after a semicolon is only blank space between entries, so this message
    // must pass; an exception here fails the test.
    checkAddresses(composeNotice(QStringLiteral("Max"), QStringLiteral("max@example.org"),
                                 QStringLiteral("a@example.org;\r\nb@example.net"),
                                 QStringLiteral("203.0.113.7"), noticeTime));
}

namespace {

// An unfolded header value as a reader shows it: the blank of a fold right after the name
// dropped, encoded words (UTF-8, Base64) decoded.
QString decodedHeader(QByteArray value)
{
    value = value.trimmed();
    // Only a value that starts with a UTF-8 encoded word is decoded; anything else is read as
    // Latin-1, which is enough for the ASCII rows.
    if (!value.startsWith("=?UTF-8?B?"))
        return QString::fromLatin1(value);
    QByteArray bytes;
    // parse joins folded words with single blanks; the payloads are joined as bytes before UTF-8
    // decoding, so a character split across two words still decodes.
    for (const QByteArray &word : value.split(' '))
        bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    return QString::fromUtf8(bytes);
}

} // namespace

void TestMail::longHeadersAreFolded_data()
{
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("recipientName");

    // The replacement makes "Buero Nord " plain ASCII, so the many-words rows fold at blanks.
    const QString words = QStringLiteral("Büro Nord ").replace(u'ü', QStringLiteral("ue"));
    // 30 repeats of 11 characters, trimmed: 329 characters with blanks to fold at.
    const QString manyWords = words.repeated(30).trimmed();
    // 1200 characters with no blank, over the 998 limit, so they cannot stay on one line.
    const QString oneWord(1200, u'x');
    QTest::newRow("subject of many words") << "Max" << manyWords << "Anna";
    QTest::newRow("subject of one long word") << "Max" << oneWord << "Anna";
    QTest::newRow("sender name of many words") << manyWords << "IP-Adresse: 1.2.3.4"
                                               << "Anna";
    QTest::newRow("sender name of one long word") << oneWord << "IP-Adresse: 1.2.3.4"
                                                  << "Anna";
    QTest::newRow("recipient name of many words") << "Max"
                                                  << "IP-Adresse: 1.2.3.4" << manyWords;
}

// RFC 5322: no line over 998 characters, and over 78 only where nothing can be folded; the
// reader unfolds the same text again.
void TestMail::longHeadersAreFolded()
{
    QFETCH(QString, senderName);
    QFETCH(QString, subject);
    QFETCH(QString, recipientName);

    MailMessage message;
    message.from = {senderName, QStringLiteral("max@example.org")};
    message.to = {{recipientName, QStringLiteral("anna@example.org")}};
    message.subject = subject;
    message.body = {QStringLiteral("13.08.2013 14:05:09 Neue IP Adresse: 203.0.113.7")};
    message.date = noticeTime;
    const QByteArray rendered = renderMessage(message, AnsiCodec("UTF-8"));

    const QByteArray head = rendered.left(rendered.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.chopped(line.endsWith('\r') ? 1 : 0).size() <= 78, line.constData());
    const ParsedMessage parsed = parse(rendered);
    // Exactly six headers: a fold read as a header of its own would make more.
    QCOMPARE(parsed.headerNames.size(), 6);
    QCOMPARE(decodedHeader(parsed.headers.value(QStringLiteral("Subject"))), subject);
    QByteArray from = parsed.headers.value(QStringLiteral("From"));
    QVERIFY(from.endsWith(" <max@example.org>"));
    from.chop(18);
    // A quoted name loses its quotes before decoding; an encoded name comes unquoted.
    if (from.startsWith('"'))
        from = from.mid(1, from.size() - 2);
    QCOMPARE(decodedHeader(from), senderName);
    // The recipient name is compared raw: every row uses an ASCII name here, which stays quoted.
    QCOMPARE(parsed.headers.value(QStringLiteral("To")),
             '"' + recipientName.toLatin1() + "\" <anna@example.org>");
}

void TestMail::deliveredMessage()
{
    const QDateTime before = QDateTime::currentDateTime();
    // The recipient text mixes a semicolon, a comma, a quoted name with a comma, and a line break
    // after a separator.
    const MailMessage message = composeNotice(
        QStringLiteral("Max Mustermann"), QStringLiteral("max@example.org"),
        QStringLiteral("anna@example.org; \"Doe, John\" <john@example.net>,\r\nzoe@example.com"),
        QStringLiteral("203.0.113.7"), before);
    sendNotice(settingsFor(m_server.port()), message);

    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    const SmtpServer::Message &mail = received.first();
    QCOMPARE(mail.mailFrom, QStringLiteral("max@example.org"));
    // The envelope carries the bare addresses in the order typed.
    QCOMPARE(mail.rcptTos,
             (QStringList{QStringLiteral("anna@example.org"), QStringLiteral("john@example.net"),
                          QStringLiteral("zoe@example.com")}));
    // The client greets with the machine's host name, or with localhost when that name is empty.
    const QString helo = QSysInfo::machineHostName().isEmpty() ? QStringLiteral("localhost")
                                                               : QSysInfo::machineHostName();
    QCOMPARE(mail.hostName, helo);

    const ParsedMessage parsed = parse(mail.content);
    // The same six headers, in the same order, as renderedMessage expects.
    QCOMPARE(parsed.headerNames,
             (QStringList{QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("To"),
                          QStringLiteral("Content-Type"), QStringLiteral("MIME-Version"),
                          QStringLiteral("Date")}));
    QCOMPARE(parsed.headers.value(QStringLiteral("From")),
             QByteArray("\"Max Mustermann\" <max@example.org>"));
    QCOMPARE(parsed.headers.value(QStringLiteral("To")),
             QByteArray("anna@example.org, \"Doe, John\" <john@example.net>, zoe@example.com"));
    QCOMPARE(parsed.headers.value(QStringLiteral("Subject")),
             QByteArray("IP-Adresse: 203.0.113.7"));
    QCOMPARE(parsed.headers.value(QStringLiteral("Content-Type")),
             QByteArray("text/plain; charset=us-ascii"));
    QCOMPARE(parsed.headers.value(QStringLiteral("MIME-Version")), QByteArray("1.0"));
    const QByteArray dateText = parsed.headers.value(QStringLiteral("Date"));
    static const QRegularExpression dateForm(
        QStringLiteral("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                       "Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"));
    QVERIFY2(dateForm.match(QString::fromLatin1(dateText)).hasMatch(), dateText.constData());
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(dateText), Qt::RFC2822Date);
    QVERIFY(date.isValid());
    // Date must carry the machine's current UTC offset and lie within a minute of now.
    QCOMPARE(date.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 60);

    // The body is the composed line plus CRLF, stamped with the time given to composeNotice.
    QCOMPARE(parsed.body,
             (LogBook::timeStamp(before) + QStringLiteral(" Neue IP Adresse: 203.0.113.7\r\n"))
                 .toUtf8());

    // With authentication off, the session opens with EHLO, ends with QUIT, and never sends AUTH.
    const QStringList events = m_server.events();
    QCOMPARE(events.first(), QStringLiteral("EHLO ") + helo);
    QCOMPARE(events.last(), QStringLiteral("QUIT"));
    QVERIFY(!events.join(QLatin1Char('\n')).contains(QStringLiteral("AUTH")));
}

// One reading of the clock dates the message: the Date header is the body's time, not the time
// of sending.
void TestMail::bodyTimeAndDateHeaderAgree()
{
    // Long past, so that a header read from the machine's clock shows.
    const ManualClock clock(QDateTime(QDate(2013, 8, 13), QTime(23, 59, 59)));
    // This one reading feeds composeNotice; the Date header must parse back to exactly the same
    // time.
    const QDateTime composed = clock.now();
    sendNotice(settingsFor(m_server.port()),
               composeNotice(QStringLiteral("Max"), QStringLiteral("max@example.org"),
                             QStringLiteral("anna@example.org"), QStringLiteral("203.0.113.7"),
                             composed));

    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    const ParsedMessage parsed = parse(received.first().content);
    const QByteArray date = parsed.headers.value(QStringLiteral("Date"));
    QCOMPARE(QDateTime::fromString(QString::fromLatin1(date), Qt::RFC2822Date), composed);
    QCOMPARE(parsed.body,
             (LogBook::timeStamp(composed) + QStringLiteral(" Neue IP Adresse: 203.0.113.7\r\n"))
                 .toUtf8());
}

void TestMail::nonAsciiNameAndSubject()
{
    // The expected values are built from a default-constructed AnsiCodec, so the test holds for
    // whatever charset that codec picks.
    const AnsiCodec codec;
    MailMessage message = notice();
    message.from.name = QStringLiteral("Jürgen Müller");
    message.to = {{QStringLiteral("Zoë"), QStringLiteral("zoe@example.com")}};
    message.subject = QStringLiteral("IP-Adresse: ÄÖÜ");
    sendNotice(settingsFor(m_server.port()), message);

    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    const ParsedMessage parsed = parse(received.first().content);
    // Each non-ASCII field is one encoded word whose bytes are the codec's encoding of the whole
    // text.
    const QByteArray word = "=?" + codec.charset() + "?B?";
    QCOMPARE(parsed.headers.value(QStringLiteral("From")),
             word + codec.encode(QStringLiteral("Jürgen Müller")).toBase64() +
                 "?= <max@example.org>");
    QCOMPARE(parsed.headers.value(QStringLiteral("To")),
             word + codec.encode(QStringLiteral("Zoë")).toBase64() + "?= <zoe@example.com>");
    QCOMPARE(parsed.headers.value(QStringLiteral("Subject")),
             word + codec.encode(QStringLiteral("IP-Adresse: ÄÖÜ")).toBase64() + "?=");
}

void TestMail::authLoginWithCredentials()
{
    // The password has a character above U+007F: it goes out as one ISO 8859-1 byte.
    QVERIFY(m_server.configure({SmtpServer::Auth::Login,
                                QStringLiteral("max"),
                                QStringLiteral("gehe!m \u00e4"),
                                {},
                                false}));
    // The user and password must match the server's configuration for the message to be accepted.
    SmtpSettings settings = settingsFor(m_server.port());
    settings.authenticate = true;
    settings.user = QStringLiteral("max");
    settings.password = QStringLiteral("gehe!m \u00e4");
    sendNotice(settings, notice());

    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    // The server records the user it accepted; login stays empty when nobody authenticated (see
    // serverOffersOnlyPlain).
    QCOMPARE(received.first().login, QStringLiteral("max"));
    QVERIFY(m_server.events().contains(QStringLiteral("AUTH LOGIN")));
}

void TestMail::authLoginRefused()
{
    QVERIFY(m_server.configure(
        {SmtpServer::Auth::Login, QStringLiteral("max"), QStringLiteral("richtig"), {}, false}));
    SmtpSettings settings = settingsFor(m_server.port());
    settings.authenticate = true;
    settings.user = QStringLiteral("max");
    settings.password = QStringLiteral("falsch");
    try {
        sendNotice(settings, notice());
        QFAIL("not refused");
    } catch (const SmtpReplyError &error) {
        // A refused AUTH comes back as SmtpReplyError carrying the reply code and the full reply
        // line.
        QCOMPARE(error.code(), 535);
        QCOMPARE(error.message(), QStringLiteral("535 5.7.8 Authentication credentials invalid"));
    }
    QVERIFY(m_server.received().isEmpty());
    const QStringList events = m_server.events();
    // After the refusal no MAIL is sent, yet the session still ends with QUIT.
    QVERIFY(!events.join(QLatin1Char('\n')).contains(QStringLiteral("MAIL")));
    QCOMPARE(events.last(), QStringLiteral("QUIT"));
}

void TestMail::serverOffersOnlyPlain()
{
    QVERIFY(m_server.configure(
        {SmtpServer::Auth::PlainOnly, QStringLiteral("max"), QStringLiteral("geheim"), {}, false}));
    SmtpSettings settings = settingsFor(m_server.port());
    settings.authenticate = true;
    settings.user = QStringLiteral("max");
    settings.password = QStringLiteral("geheim");
    // With only PLAIN offered, the client sends the message without any AUTH rather than failing.
    sendNotice(settings, notice());

    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().login, QString());
    QVERIFY(!m_server.events().join(QLatin1Char('\n')).contains(QStringLiteral("AUTH")));
}

void TestMail::noAuthenticationAttempted_data()
{
    QTest::addColumn<bool>("authenticate");
    QTest::addColumn<QString>("user");
    // Authentication turned off, and authentication turned on with an empty user, must both skip
    // AUTH.
    QTest::newRow("CheckBox5 off") << false << QStringLiteral("max");
    QTest::newRow("CheckBox5 on, user empty") << true << QString();
}

void TestMail::noAuthenticationAttempted()
{
    QFETCH(bool, authenticate);
    QFETCH(QString, user);
    // The server offers LOGIN and refuses mail without it: the refusal shows that the client
    // offered the message unauthenticated.
    QVERIFY(m_server.configure(
        {SmtpServer::Auth::Login, QStringLiteral("max"), QStringLiteral("geheim"), {}, false}));
    SmtpSettings settings = settingsFor(m_server.port());
    settings.authenticate = authenticate;
    settings.user = user;
    settings.password = QStringLiteral("geheim");
    try {
        sendNotice(settings, notice());
        QFAIL("not refused");
    } catch (const SmtpReplyError &error) {
        // 530 is the server's refusal of MAIL without authentication, passed to the caller as it
        // came.
        QCOMPARE(error.code(), 530);
        QVERIFY2(error.message().contains(QStringLiteral("Authentication required")),
                 qPrintable(error.message()));
    }
    const QStringList events = m_server.events();
    QVERIFY(!events.join(QLatin1Char('\n')).contains(QStringLiteral("AUTH")));
    QCOMPARE(events.last(), QStringLiteral("QUIT"));
}

void TestMail::refusedRecipientStopsDelivery()
{
    QVERIFY(m_server.configure(
        {SmtpServer::Auth::None, {}, {}, {QStringLiteral("bert@example.net")}, false}));
    try {
        sendNotice(settingsFor(m_server.port()),
                   notice(QStringLiteral("anna@example.org; bert@example.net; carl@example.com")));
        QFAIL("not refused");
    } catch (const SmtpReplyError &error) {
        QCOMPARE(error.code(), 550);
        QCOMPARE(error.message(), QStringLiteral("550 5.1.1 <bert@example.net>: Recipient address "
                                                 "rejected: User unknown"));
    }
    QVERIFY(m_server.received().isEmpty());
    const QStringList events = m_server.events();
    // The commands after the greeting show that the client stops at the first refused RCPT, never
    // tries the third address, and sends QUIT without DATA.
    const QStringList commands = events.mid(1); // after EHLO
    QCOMPARE(commands,
             (QStringList{QStringLiteral("MAIL max@example.org"),
                          QStringLiteral("RCPT anna@example.org"),
                          QStringLiteral("RCPT bert@example.net"), QStringLiteral("QUIT")}));
}

void TestMail::emptyRecipientList()
{
    try {
        // " ; " parses to no recipients; the error is the server's 503 reply, not a check made
        // before connecting, and no RCPT was sent.
        sendNotice(settingsFor(m_server.port()), notice(QStringLiteral(" ; ")));
        QFAIL("not refused");
    } catch (const SmtpReplyError &error) {
        QCOMPARE(error.code(), 503);
        QVERIFY2(error.message().contains(QStringLiteral("need RCPT")),
                 qPrintable(error.message()));
    }
    QVERIFY(m_server.received().isEmpty());
    QVERIFY(!m_server.events().join(QLatin1Char('\n')).contains(QStringLiteral("RCPT")));
}

void TestMail::heloWhenEhloRefused()
{
    // LOGIN is configured, but a HELO session has no extensions: no authentication.
    QVERIFY(m_server.configure({SmtpServer::Auth::None, {}, {}, {}, true}));
    SmtpSettings settings = settingsFor(m_server.port());
    // A set heloName replaces the machine's host name in both greetings.
    settings.heloName = QStringLiteral("quilmip.test");
    sendNotice(settings, notice());
    QCOMPARE(m_server.received().size(), 1);
    QCOMPARE(m_server.received().first().hostName, QStringLiteral("quilmip.test"));
    // The last configuration field makes the server refuse EHLO, and the client tries again with
    // HELO under the same name.
    QCOMPARE(m_server.events().mid(0, 2), (QStringList{QStringLiteral("EHLO quilmip.test"),
                                                       QStringLiteral("HELO quilmip.test")}));
}

void TestMail::dotStuffing()
{
    // Unstuffed, the lone dot would end the data and ".." would lose a dot.
    const QByteArray content = "Subject: Punkte\r\n\r\n"
                               ".erste Zeile\r\n"
                               "..\r\n"
                               ".\r\n"
                               "mitte . punkt\r\n"
                               ".letzte";
    // sendMail takes raw content and an abort flag; false lets the session run to its end.
    std::atomic_bool abort{false};
    sendMail(settingsFor(m_server.port()), QStringLiteral("max@example.org"),
             {QStringLiteral("anna@example.org")}, content, abort);
    const QList<SmtpServer::Message> received = m_server.received();
    QCOMPARE(received.size(), 1);
    // The content ends without CRLF, so the received copy has one added; lines that begin with a
    // dot arrive unchanged.
    QCOMPARE(received.first().content, content + "\r\n");
}

void TestMail::emptyHost()
{
    SmtpSettings settings = settingsFor(m_server.port());
    settings.host.clear();
    try {
        sendNotice(settings, notice());
        QFAIL("not refused");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Es ist kein SMTP-Server eingetragen."));
    }
    // No events: the empty host is refused before any connection is made.
    QVERIFY(m_server.events().isEmpty());
}

void TestMail::lineBreakRefusedBeforeConnecting()
{
    // A plain listener only registers connections; the refusal must come before any connection is
    // opened.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    try {
        sendNotice(settingsFor(listener.serverPort()),
                   notice(QStringLiteral("anna@example.org\nbert@example.net")));
        QFAIL("not refused");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("\"anna@example.org bert@example.net\"")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("Zeilenumbruch")));
    }
    // Waiting 200 ms for a connection must time out, which shows none was attempted.
    QVERIFY(!listener.waitForNewConnection(200));
}

void TestMail::unreachableServer()
{
    // Nothing listens on this port, so the connection is refused at once.
    const quint16 closed = LocalServers::freePort();
    QElapsedTimer clock;
    clock.start();
    try {
        sendNotice(settingsFor(closed), notice());
        QFAIL("not refused");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Socket-Fehler # 111: Verbindung abgelehnt."));
    }
    // A refused connection must fail in under two seconds, not wait out the five-second connect
    // limit.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestMail::stalledServerKeepsEventLoopRunning()
{
    StallServer stall;
    QVERIFY(stall.start());
    SmtpSettings settings = settingsFor(stall.port());
    // The client can connect but gets no reply, so the failure is the reply limit of 400 ms.
    settings.replyTimeout = milliseconds(400);

    // Counts event loop iterations while sendNotice blocks; at least 10 in about 400 ms shows the
    // wait keeps the caller's event loop running.
    EventLoopTicks ticks;

    QElapsedTimer clock;
    clock.start();
    try {
        sendNotice(settings, notice());
        QFAIL("not refused");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Zeitüberschreitung beim Lesen."));
    }
    const qint64 elapsed = clock.elapsed();
    // 380 allows timer slack below 400, and 3000 catches a wait on the five-second default
    // instead.
    QVERIFY2(elapsed >= 380 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
}

void TestMail::connectTimeout()
{
    FullBacklogServer full;
    // Where start fails, no connection attempt can hang, and QUILMIP_SKIP_OR_FAIL handles the row
    // instead of running it.
    if (!full.start())
        QUILMIP_SKIP_OR_FAIL("the kernel completes every connection; no connect can hang here");
    SmtpSettings settings = settingsFor(full.port());
    settings.connectTimeout = milliseconds(500);
    QElapsedTimer clock;
    clock.start();
    try {
        sendNotice(settings, notice());
        QFAIL("not refused");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Zeitüberschreitung der Verbindung."));
    }
    const qint64 elapsed = clock.elapsed();
    // The lower bound shows the 500 ms limit was waited out; the upper bound shows it ended the
    // attempt.
    QVERIFY2(elapsed >= 480 && elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void TestMail::abortEndsWaitingSession_data()
{
    QTest::addColumn<bool>("whileConnecting");
    QTest::newRow("waiting for the greeting") << false;
    QTest::newRow("waiting for the connection") << true;
}

void TestMail::abortEndsWaitingSession()
{
    QFETCH(bool, whileConnecting);
    StallServer stall;
    FullBacklogServer full;
    quint16 port = 0;
    std::function<bool()> waiting;
    // whileConnecting picks a server whose connect hangs; otherwise one that accepts and then
    // stays silent. waiting reports when the session has reached that wait.
    if (whileConnecting) {
        if (!full.start())
            QUILMIP_SKIP_OR_FAIL("the kernel completes every connection; no connect can hang here");
        port = full.port();
        waiting = [&full] {
            return full.connectAttemptUnderway();
        };
    } else {
        QVERIFY(stall.start());
        port = stall.port();
        waiting = [&stall] {
            return stall.hasConnection();
        };
    }
    SmtpSettings settings = settingsFor(port);
    // Limits of two and five minutes leave the abort flag as the only thing that can end the
    // session within a second.
    settings.connectTimeout = milliseconds(120000);
    settings.replyTimeout = milliseconds(300000);

    std::exception_ptr ending;
    // The lambda passes the abort flag through to sendMail; ending receives how the send ended.
    if (!abortsWithinOneSecond(
            [&](const std::atomic_bool &abort) {
                sendMail(settings, QStringLiteral("max@example.org"),
                         {QStringLiteral("a@example.org")}, "x", abort);
            },
            waiting, &ending))
        return;
    // An aborted send must end with SilentAbort, not with a timeout or a socket error.
    QVERIFY(endedBy<SilentAbort>(ending));
}

void TestMail::hostNameIsLookedUp()
{
    // Through getaddrinfo on its own thread (/etc/hosts; ::1 may come first and be refused).
    SmtpSettings settings = settingsFor(m_server.port());
    // The blanks around the name must be trimmed before the lookup.
    settings.host = QStringLiteral(" localhost ");
    sendNotice(settings, notice());
    QCOMPARE(m_server.received().size(), 1);
}

void TestMail::sendDuration()
{
    // For the notes: one whole session (connect to QUIT) against the local aiosmtpd, blocking on
    // this thread and through the UI-thread wrapper.
    const MailMessage message = notice();
    // Rendered once, so sendMail is timed on the session alone, while sendNotice gets the message
    // itself.
    const QByteArray content = renderMessage(message);
    // Sorts a copy and takes the middle value; with 15 samples that is index 7.
    const auto median = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    std::atomic_bool abort{false};
    QList<qint64> direct;
    QList<qint64> wrapped;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer clock;
        clock.start();
        sendMail(settingsFor(m_server.port()), message.from.address,
                 {QStringLiteral("anna@example.org")}, content, abort);
        // nsecsElapsed / 1000 gives microseconds, matching the "us" in the report.
        direct.append(clock.nsecsElapsed() / 1000);
        clock.restart();
        sendNotice(settingsFor(m_server.port()), message);
        wrapped.append(clock.nsecsElapsed() / 1000);
    }
    qInfo("one send to the local aiosmtpd, median of %lld: sendMail %lld us, sendNotice %lld us",
          qlonglong(direct.size()), median(direct), median(wrapped));
    // 15 rounds of two sends each: 30 messages, counted from the clear in init.
    QCOMPARE(m_server.received().size(), 30);
}

QTEST_MAIN(TestMail)
#include "tst_mail.moc"
