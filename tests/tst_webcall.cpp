// The web call: its texts, and the channel against a DynDNS2 stand-in and a POST receiver
// (python's http.server, over TLS with a CA made for the test), all on 127.0.0.1.
#include "core/apperror.h"
#include "log/logbook.h"
#include "net/curltransfer.h"
#include "notify/mailchannel.h"
#include "notify/notificationrun.h"
#include "notify/webcall.h"
#include "notify/webcallchannel.h"
#include "support/localservers.h"
#include "support/scriptedchannels.h"
#include "support/stderrcapture.h"
#include "support/testfiles.h"
#include "support/textmemo.h"
#include "support/throwawayca.h"
#include "support/webcallserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <sys/stat.h>
#include <thread>

// How a test changes a file's bytes.
using FileEdit = std::function<QByteArray(const QByteArray &bytes)>;

// Registers these types with the meta-type system, so they can be data-table columns and QFETCH
// targets.
Q_DECLARE_METATYPE(WebCallTemplate)
Q_DECLARE_METATYPE(PlaceholderEscape)
Q_DECLARE_METATYPE(WebCallVerdict::Kind)
Q_DECLARE_METATYPE(FileEdit)

namespace {

// Must never show in a message: it stands for a DNS provider's token.
const QString token = QStringLiteral("Tk-4711-geheim");
// The user checked for on the servers as the Basic-authentication name.
const QString user = QStringLiteral("anna");
// Contains a colon and a non-ASCII letter. A Basic-authentication value split at the wrong colon,
// or encoded wrongly, would not compare equal on the server.
const QString password = QStringLiteral("pass:wört");

// The fixed time of every notice, at an offset of 7200 s from UTC. {ZEIT} therefore renders with
// "+02:00".
QDateTime runTime()
{
    return QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9), Qt::OffsetFromUTC, 7200);
}

// A notice with fixed new and previous addresses at the given time. byUser marks a notice the user
// asked for, which heldCallGoesAheadForTheUser uses to get past a hold.
Notice notice(const QDateTime &time = runTime(), bool byUser = false)
{
    return {QStringLiteral("203.0.113.7"), {}, time, QStringLiteral("198.51.100.1"), byUser};
}

// Settings with one active web call using the given template and URL. Everything else keeps its
// default.
Settings webSettings(const QString &url, WebCallTemplate choice = WebCallTemplate::Custom)
{
    Settings settings;
    settings.webActive = true;
    settings.webTemplate = int(choice);
    settings.webUrl = url;
    return settings;
}

// The first call of the list, as the run makes it.
WebCallChannel firstCall(const Settings &settings, WebCallHold &hold)
{
    // Index 0 and the proxy settings are taken from the settings, so a test sees the same channel
    // the run builds. testLimits sets the bounds the transfer keeps.
    return WebCallChannel(webCalls(settings).first(), 0,
                          {settings.proxyServer, settings.proxyUser, settings.proxyPassword}, hold,
                          testLimits());
}

// Delivers and returns the failure's text; empty when the call counted as done.
QString deliverTo(const Settings &settings, WebCallHold &hold, const Notice &given = notice())
{
    WebCallChannel channel = firstCall(settings, hold);
    // Only AppError is turned into text. Any other exception still reaches the test and fails it.
    try {
        channel.deliver(given);
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

// A new hold for each call, so nothing one call causes holds back the next.
QString deliverTo(const Settings &settings)
{
    WebCallHold hold;
    return deliverTo(settings, hold);
}

// The only file in folder.
QString onlyFile(const QTemporaryDir &folder)
{
    // Hidden files are counted too. Zero files or more than one give an empty string, which the
    // callers check.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    return files.size() == 1 ? folder.filePath(files[0]) : QString();
}

// A template's text with each marker for the user filled by a value of the test.
QString filledIn(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("DEINE?-[A-Z0-9-]*[A-Z0-9]")),
                        QStringLiteral("wert"));
}

// The call a template makes, sent to server instead of the provider: its address's path and
// query on the local server, its markers filled in.
WebCallSettings templateCall(WebCallTemplate choice, const WebCallServer &server)
{
    const WebCallPreset preset = webCallPreset(choice);
    const QUrl provider(filledIn(preset.url));
    WebCallSettings call;
    call.active = true;
    call.templateChoice = int(choice);
    // The provider's path without its leading slash, plus its query if any, on the local server.
    // For a provider path "/update" with a query, this gives "update?" and that query.
    call.url = server.url(provider.path().mid(1) +
                          (provider.hasQuery() ? u'?' + provider.query() : QString()));
    call.method = preset.method;
    call.headers = filledIn(preset.headers);
    call.body = filledIn(preset.body);
    call.contentType = preset.contentType;
    return call;
}

// A log book in memory for runs of the calls.
struct RunLog
{
    QTemporaryDir folder;
    TextMemo memo;
    LogBook log{memo, folder.filePath(QStringLiteral("QuilmIP.txt")), AnsiCodec("UTF-8")};
};

// A JSON object's bytes with one field set anew.
QByteArray withField(const QByteArray &json, const QString &name, const QJsonValue &value)
{
    // Parses the bytes, sets the field and writes the object back. Bytes that are not a JSON
    // object give an empty object here.
    QJsonObject object = QJsonDocument::fromJson(json).object();
    object.insert(name, value);
    return QJsonDocument(object).toJson();
}

} // namespace

class TestWebCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void placeholders_data();
    void placeholders();
    void ipv6Placeholders();
    void answers_data();
    void answers();
    void dynDns2Answers_data();
    void dynDns2Answers();
    void heldCallGoesAheadForTheUser();
    void holdOutlivesARestart_data();
    void holdOutlivesARestart();
    void damagedHoldFileHoldsNothing_data();
    void damagedHoldFileHoldsNothing();
    void onlyAddressesFillThePlaceholders_data();
    void onlyAddressesFillThePlaceholders();
    void postReceiver_data();
    void postReceiver();
    void redirects_data();
    void redirects();
    void credentialsStayWithTheirHost_data();
    void credentialsStayWithTheirHost();
    void boundsAndTrust_data();
    void boundsAndTrust();
    void testBuildCallsOnlyThisMachine_data();
    void testBuildCallsOnlyThisMachine();
    void proxyApplies();
    void templateRequests_data();
    void templateRequests();
    void cloudflare_data();
    void cloudflare();
    void headerAndMarkerRefusals_data();
    void headerAndMarkerRefusals();
    void eachCallOnItsOwn();
    void holdsArePerCallAndOutliveARestart();
    void testOfACallLeavesTheHold();
    void abortStopsAPost();

private:
    QString serverUrl(const QString &server, const QString &pathAndQuery) const;

    // Declared first, so it is built before and destroyed after the servers and transfers that use
    // libcurl.
    CurlGlobal m_curl;
    // Issues the two server certificates. Its CA file becomes the trust store through
    // SSL_CERT_FILE.
    ThrowawayCa m_ca;
    WebCallServer m_http;
    WebCallServer m_https;     // certificate for 127.0.0.1 and localhost
    WebCallServer m_wrongName; // certificate for another name
    // Used by the timeout and abort cases.
    StallServer m_stall;
};

void TestWebCall::initTestCase()
{
    QVERIFY2(m_ca.create(), qPrintable(m_ca.errorString()));
    QVERIFY2(m_ca.issue(QStringLiteral("lokal"), QStringLiteral("IP:127.0.0.1,DNS:localhost")),
             qPrintable(m_ca.errorString()));
    QVERIFY2(m_ca.issue(QStringLiteral("andere"), QStringLiteral("DNS:andere.example")),
             qPrintable(m_ca.errorString()));
    // Set before any transfer, so the TLS layer trusts the test CA and accepts m_https's
    // certificate.
    qputenv("SSL_CERT_FILE", m_ca.caFile().toLocal8Bit());

    QVERIFY2(m_http.start(), qPrintable(m_http.errorString()));
    m_https.useTls(m_ca.certificateFile(QStringLiteral("lokal")),
                   m_ca.keyFile(QStringLiteral("lokal")));
    QVERIFY2(m_https.start(), qPrintable(m_https.errorString()));
    m_wrongName.useTls(m_ca.certificateFile(QStringLiteral("andere")),
                       m_ca.keyFile(QStringLiteral("andere")));
    QVERIFY2(m_wrongName.start(), qPrintable(m_wrongName.errorString()));
    QVERIFY(m_stall.start());
    // m_https's own address under the name localhost. The redirect "weg" leads there, which
    // testBuildCallsOnlyThisMachine must refuse to follow.
    QUrl elsewhere(m_https.url(QStringLiteral("ziel")));
    elsewhere.setHost(QStringLiteral("localhost"));
    m_https.redirect(QStringLiteral("weg"), elsewhere.toString());
}

void TestWebCall::init()
{
    // Tests count received requests, so each starts from none. m_stall keeps no such list.
    for (WebCallServer *server : {&m_http, &m_https, &m_wrongName})
        server->clearReceived();
}

// Maps a row's server name to a URL. "closed" takes a free port where nothing listens, and any
// unknown name falls back to m_https.
QString TestWebCall::serverUrl(const QString &server, const QString &pathAndQuery) const
{
    if (server == u"http")
        return m_http.url(pathAndQuery);
    if (server == u"wrong-name")
        return m_wrongName.url(pathAndQuery);
    if (server == u"stall")
        return QStringLiteral("http://") + m_stall.host() + QLatin1Char('/') + pathAndQuery;
    if (server == u"closed")
        return QStringLiteral("https://127.0.0.1:%1/").arg(LocalServers::freePort()) + pathAndQuery;
    return m_https.url(pathAndQuery);
}

void TestWebCall::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PlaceholderEscape>("escape");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    // One string with a blank, &, =, ~, *, +, /, quotes, a backslash and ü, so each escape mode
    // shows what it encodes.
    const QString awkward = QStringLiteral("a b&c=d~e*f+g/\"h\"\\ü");
    // URL mode keeps "~" and encodes "*" as %2A and "ü" as its UTF-8 bytes. The time's colons and
    // plus sign are encoded as well.
    QTest::newRow("URL: each value percent-encoded")
        << QStringLiteral("https://h.example/u?ip={IP}&alt={ALTE_IP}&t={ZEIT}")
        << PlaceholderEscape::Url << awkward << runTime()
        << QStringLiteral("https://h.example/u?ip=203.0.113.7&alt=a%20b%26c%3Dd~e%2Af%2Bg%2F%22h%22"
                          "%5C%C3%BC&t=2013-08-13T14%3A05%3A09%2B02%3A00");
    QTest::newRow("JSON: quotes, backslash and control characters escaped")
        << QStringLiteral("{\"ip\": \"{IP}\", \"alt\": \"{ALTE_IP}\"}") << PlaceholderEscape::Json
        << QStringLiteral("\"x\"\\\t\n\x01") << runTime()
        << QStringLiteral("{\"ip\": \"203.0.113.7\", \"alt\": \"\\\"x\\\"\\\\\\t\\n\\u0001\"}");
    // Form mode differs from URL mode: a blank becomes "+", "~" becomes %7E, and "*" stays as it
    // is.
    QTest::newRow("form: blank as plus, the rest as a form sends it")
        << QStringLiteral("ip={IP}&alt={ALTE_IP}") << PlaceholderEscape::Form << awkward
        << runTime()
        << QStringLiteral("ip=203.0.113.7&alt=a+b%26c%3Dd%7Ee*f%2Bg%2F%22h%22%5C%C3%BC");
    QTest::newRow("plain text as it stands")
        << QStringLiteral("Neue IP-Adresse: {IP} (vorher {ALTE_IP})") << PlaceholderEscape::Plain
        << awkward << runTime()
        << QStringLiteral("Neue IP-Adresse: 203.0.113.7 (vorher ") + awkward + u')';
    // Only a known name in capitals with both braces is replaced. {FOO}, {ip}, an unclosed {IP and
    // an unclosed {ZEIT at the end all stay as text.
    QTest::newRow("unknown, lower-case and unclosed braces stay")
        << QStringLiteral("{FOO} {ip} {IP {} }{IP} {ZEIT") << PlaceholderEscape::Url << awkward
        << runTime() << QStringLiteral("{FOO} {ip} {IP {} }203.0.113.7 {ZEIT");
    // In {{IP}} the inner placeholder is replaced and the outer braces remain.
    QTest::newRow("doubled braces keep the outer ones")
        << QStringLiteral("{{IP}}") << PlaceholderEscape::Plain << awkward << runTime()
        << QStringLiteral("{203.0.113.7}");
    // The replacement is not scanned again, so a previous address of "{IP}" appears as that text.
    QTest::newRow("a value is never read as a placeholder")
        << QStringLiteral("{ALTE_IP}") << PlaceholderEscape::Plain << QStringLiteral("{IP}")
        << runTime() << QStringLiteral("{IP}");
    // An offset of -12600 s is -3.5 hours and is written as "-03:30".
    QTest::newRow("time west of UTC")
        << QStringLiteral("{ZEIT}") << PlaceholderEscape::Plain << awkward
        << QDateTime(QDate(2013, 8, 13), QTime(14, 5, 9), Qt::OffsetFromUTC, -12600)
        << QStringLiteral("2013-08-13T14:05:09-03:30");
    // UTC is written with the numeric offset "+00:00", never with the letter Z.
    QTest::newRow("time in UTC with its offset, not Z")
        << QStringLiteral("{ZEIT}") << PlaceholderEscape::Plain << awkward
        << QDateTime(QDate(2013, 8, 13), QTime(0, 0), Qt::UTC)
        << QStringLiteral("2013-08-13T00:00:00+00:00");
}

void TestWebCall::placeholders()
{
    QFETCH(QString, text);
    QFETCH(PlaceholderEscape, escape);
    QFETCH(QString, previous);
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // The IPv6 fields are left empty, which makes their placeholders empty.
    const PlaceholderValues values{
        .address = QStringLiteral("203.0.113.7"), .previous = previous, .time = time};
    QCOMPARE(fillPlaceholders(text, values, escape), expected);
}

// Both IPv6 placeholders; without a watched IPv6 address they are empty.
void TestWebCall::ipv6Placeholders()
{
    // With no IPv6 values both IPv6 placeholders are empty, which leaves the two slashes next to
    // each other.
    const QString text = QStringLiteral("{IP}/{IPV6}/{ALTE_IPV6}");
    PlaceholderValues values{QStringLiteral("203.0.113.7"), QString(), runTime()};
    QCOMPARE(fillPlaceholders(text, values, PlaceholderEscape::Plain),
             QStringLiteral("203.0.113.7//"));
    values.ipv6 = QStringLiteral("2001:db8::8");
    values.previousIpv6 = QStringLiteral("2001:db8::1");
    QCOMPARE(fillPlaceholders(text, values, PlaceholderEscape::Plain),
             QStringLiteral("203.0.113.7/2001:db8::8/2001:db8::1"));
}

void TestWebCall::answers_data()
{
    QTest::addColumn<WebCallTemplate>("choice");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<WebCallVerdict::Kind>("kind");
    QTest::addColumn<QString>("reason");

    using Kind = WebCallVerdict::Kind;
    // A custom call is judged by its status alone: any 2xx is done, whatever the body.
    const auto custom = WebCallTemplate::Custom;
    const QString status = QStringLiteral("Der Server antwortet mit dem HTTP-Status %1.");
    QTest::newRow("2xx is done") << custom << 204 << QByteArray() << Kind::Done << QString();
    QTest::newRow("299 is done") << custom << 299 << QByteArray("x") << Kind::Done << QString();
    QTest::newRow("300 fails") << custom << 300 << QByteArray() << Kind::Failed << status.arg(300);
    QTest::newRow("404 fails") << custom << 404 << QByteArray() << Kind::Failed << status.arg(404);
    // For a ntfy call a body of "KO" is just text and the call is done.
    QTest::newRow("KO is no word of its own elsewhere")
        << WebCallTemplate::Ntfy << 200 << QByteArray("KO") << Kind::Done << QString();
    QTest::newRow("DuckDNS: OK") << WebCallTemplate::DuckDns << 200 << QByteArray("OK")
                                 << Kind::Done << QString();
    QTest::newRow("DuckDNS: KO")
        << WebCallTemplate::DuckDns << 200 << QByteArray("KO\n") << Kind::Failed
        << QStringLiteral("DuckDNS antwortet mit KO: Domain oder Token stimmen nicht.");
    // An error status fails even when the DuckDNS body says OK.
    QTest::newRow("DuckDNS: error status")
        << WebCallTemplate::DuckDns << 500 << QByteArray("OK") << Kind::Failed << status.arg(500);
    const auto dyn = WebCallTemplate::DynDns2;
    // Blank lines and leading blanks before "good" are skipped.
    QTest::newRow("DynDNS2: good after blanks")
        << dyn << 200 << QByteArray(" \r\ngood 203.0.113.7\n") << Kind::Done << QString();
    const QString unexpected =
        QStringLiteral("Unerwartete Antwort des Servers (weder „good“ noch „nochg“).");
    const QString nohost = QStringLiteral("Den Hostnamen gibt es in diesem Konto nicht (nohost).");
    // One line per host name: each one counts, the gravest refusal first.
    QTest::newRow("DynDNS2: every line done")
        << dyn << 200 << QByteArray("good 203.0.113.7\r\n\r\nnochg 203.0.113.7\r\n") << Kind::Done
        << QString();
    QTest::newRow("DynDNS2: a refusal on a later line")
        << dyn << 200 << QByteArray("good 203.0.113.7\nnohost") << Kind::NoRetry << nohost;
    // A CR alone also ends a line.
    QTest::newRow("DynDNS2: lines ending with CR alone")
        << dyn << 200 << QByteArray("good 203.0.113.7\rnohost\r") << Kind::NoRetry << nohost;
    // "911" only asks for a pause, "nohost" forbids retries, so nohost wins.
    QTest::newRow("DynDNS2: a lasting hold outweighs a pause")
        << dyn << 200 << QByteArray("911\ngood 203.0.113.7\nnohost\n") << Kind::NoRetry << nohost;
    QTest::newRow("DynDNS2: a pause on a later line")
        << dyn << 200 << QByteArray("nochg 203.0.113.7\ndnserr\n") << Kind::RetryAfterWait
        << QStringLiteral("Fehler im DNS-System des Anbieters (dnserr).");
    QTest::newRow("DynDNS2: an unknown word on a later line")
        << dyn << 200 << QByteArray("good 203.0.113.7\n<html>") << Kind::Failed << unexpected;
    // The answer word must be exactly "good". "goodbye" is unexpected.
    QTest::newRow("DynDNS2: a word beginning with good")
        << dyn << 200 << QByteArray("goodbye") << Kind::Failed << unexpected;
    QTest::newRow("DynDNS2: empty body")
        << dyn << 200 << QByteArray() << Kind::Failed << unexpected;
    // An error status fails even when the body is good.
    QTest::newRow("DynDNS2: good with an error status")
        << dyn << 500 << QByteArray("good") << Kind::Failed << status.arg(500);
    // Unlike "good", a refusal in the body counts even under an error status, so badauth still
    // forbids retries.
    QTest::newRow("DynDNS2: badauth with 401 still forbids retries")
        << dyn << 401 << QByteArray("badauth") << Kind::NoRetry
        << QStringLiteral("Benutzername oder Passwort werden nicht angenommen (badauth).");
}

void TestWebCall::answers()
{
    QFETCH(WebCallTemplate, choice);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(WebCallVerdict::Kind, kind);
    QFETCH(QString, reason);
    // judgeAnswer needs no network: template, status and body alone give the verdict.
    const WebCallVerdict verdict = judgeAnswer(choice, status, body);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.reason, reason);
}

void TestWebCall::dynDns2Answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason"); // empty: done
    // 1 marks codes that hold until released. 2 marks codes that pause calls for 30 minutes.
    QTest::addColumn<int>("held");       // 0: not held, 1: until released, 2: for 30 minutes

    QTest::newRow("good") << QByteArray("good 203.0.113.7") << QString() << 0;
    QTest::newRow("nochg") << QByteArray("nochg 203.0.113.7") << QString() << 0;
    const struct
    {
        const char *code;
        const char16_t *reason;
        int held;
    } refusals[] = {
        {"badauth", u"Benutzername oder Passwort werden nicht angenommen (badauth).", 1},
        {"!donator",
         u"Die Funktion steht nur zahlenden Kunden des Anbieters zur Verfügung "
         u"(!donator).",
         1},
        {"notfqdn", u"Der Hostname ist kein vollständiger Domainname (notfqdn).", 1},
        {"nohost", u"Den Hostnamen gibt es in diesem Konto nicht (nohost).", 1},
        {"numhost", u"Zu viele Hostnamen in einer Anfrage (numhost).", 1},
        {"abuse", u"Der Hostname ist wegen Missbrauchs gesperrt (abuse).", 1},
        {"badagent", u"Der Anbieter lehnt dieses Programm ab (badagent).", 1},
        {"dnserr", u"Fehler im DNS-System des Anbieters (dnserr).", 2},
        {"911", u"Störung beim Anbieter (911).", 2},
    };
    // The row name is the code itself, e.g. "badauth".
    for (const auto &refusal : refusals)
        QTest::newRow(refusal.code)
            << QByteArray(refusal.code) << QString::fromUtf16(refusal.reason) << refusal.held;
    // A refusal on a second line holds the call just as one on the first line does.
    QTest::newRow("badauth on the second line")
        << QByteArray("good 203.0.113.7\nbadauth") << QString::fromUtf16(refusals[0].reason) << 1;
    // An unknown answer fails but sets no hold, so a retry may follow.
    QTest::newRow("anything else fails, may be retried")
        << QByteArray("<html>Wartung</html>")
        << QStringLiteral("Unerwartete Antwort des Servers (weder „good“ noch „nochg“).") << 0;
}

// The stand-in answers every code of the protocol; a refusal names its reason and holds back
// the automatic calls after it as the protocol asks.
void TestWebCall::dynDns2Answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    QFETCH(int, held);

    // Every row gets the same status 200. Only the body carries the protocol's code.
    m_https.answer(QStringLiteral("nic/update"), 200, body);
    Settings settings =
        webSettings(m_https.url(QStringLiteral("nic/update?hostname=heim.example&myip={IP}")),
                    WebCallTemplate::DynDns2);
    settings.webUser = user;
    settings.webPassword = password;
    WebCallHold hold;
    const QString failure = deliverTo(settings, hold);

    // Exactly one GET with the filled-in address and the user's credentials, whatever the answer.
    const QList<WebCallServer::Request> requests = m_https.receivedRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    QCOMPARE(requests[0].path,
             QStringLiteral("/nic/update?hostname=heim.example&myip=203.0.113.7"));
    QVERIFY(requests[0].hasCredentials);
    QCOMPARE(requests[0].user, user);
    QCOMPARE(requests[0].password, password);
    // The provider receives the program's name and version as User-Agent.
    QCOMPARE(requests[0].header(QStringLiteral("User-Agent")), QStringLiteral("QuilmIP/5.0.0.0"));
    if (reason.isEmpty()) {
        QCOMPARE(failure, QString());
    } else {
        // The failure names the host and the reason.
        QVERIFY2(failure.startsWith(QStringLiteral("Web-Aufruf an ") + m_https.host() +
                                    QStringLiteral(": ") + reason),
                 qPrintable(failure));
        // It never names the query, which carries the host name being updated.
        QVERIFY2(!failure.contains(QStringLiteral("heim.example")), qPrintable(failure));
    }

    // A new channel on the same hold sees what the refusal stored.
    const WebCallChannel channel = firstCall(settings, hold);
    // Worked example: with held 0 a retry is allowed after 29 and after 30 minutes. With held 1
    // neither is allowed. With held 2 the retry is refused at 29 minutes and allowed at 30.
    QCOMPARE(channel.retryAllowed(runTime().addSecs(29 * 60)), held == 0);
    QCOMPARE(channel.retryAllowed(runTime().addSecs(30 * 60)), held != 1);
    if (held) {
        // A check meanwhile, even for a new address, makes no call.
        const QString again = deliverTo(settings, hold, notice(runTime().addSecs(60)));
        // The refused call's message says the call is suspended and repeats the provider's reason.
        QVERIFY2(again.contains(QStringLiteral("ausgesetzt. ") + reason), qPrintable(again));
        // Still one request: the held call did not go out.
        QCOMPARE(m_https.receivedRequests().size(), 1);
    }
}

// "jetzt benachrichtigen" calls whatever the hold, and a call that then succeeds ends it.
void TestWebCall::heldCallGoesAheadForTheUser()
{
    m_https.answer(QStringLiteral("hold"), 200, "badauth");
    const Settings settings =
        webSettings(m_https.url(QStringLiteral("hold")), WebCallTemplate::DynDns2);
    WebCallHold hold;
    // badauth sets a hold that lasts until released.
    QVERIFY(!deliverTo(settings, hold).isEmpty());
    // An automatic notice an hour later is held and makes no request.
    QVERIFY(!deliverTo(settings, hold, notice(runTime().addSecs(3600))).isEmpty());
    QCOMPARE(m_https.receivedRequests().size(), 1);

    m_https.answer(QStringLiteral("hold"), 200, "good 203.0.113.7");
    // The same time but from the user: the call goes out and, with "good", succeeds.
    QCOMPARE(deliverTo(settings, hold, notice(runTime().addSecs(3600), true)), QString());
    QCOMPARE(m_https.receivedRequests().size(), 2);
    // The success has ended the hold, so the next automatic call goes out as well.
    QCOMPARE(deliverTo(settings, hold, notice(runTime().addSecs(3660))), QString());
    QCOMPARE(m_https.receivedRequests().size(), 3);
}

void TestWebCall::holdOutlivesARestart_data()
{
    QTest::addColumn<QByteArray>("refusal");
    // An empty value means that nothing happened between the two runs.
    QTest::addColumn<QString>("meanwhile"); // "password": changed, "release": the user's call
    QTest::addColumn<int>("minutes");       // from the refusal to the next change
    QTest::addColumn<bool>("called");

    QTest::newRow("badauth, a day later") << QByteArray("badauth") << QString() << 24 * 60 << false;
    // 911 pauses for 30 minutes: at 29 minutes after the refusal the call is still held, at 30 it
    // goes out.
    QTest::newRow("911, within the pause") << QByteArray("911") << QString() << 29 << false;
    QTest::newRow("911, after the pause") << QByteArray("911") << QString() << 30 << true;
    // Changing the password is enough for the stored hold not to apply to the call any more.
    QTest::newRow("badauth, password changed while closed")
        << QByteArray("badauth") << QStringLiteral("password") << 1 << true;
    QTest::newRow("badauth, released before closing")
        << QByteArray("badauth") << QStringLiteral("release") << 1 << true;
}

// A restart keeps what the provider asked, for the same web call only; the file holds no secret
// and is readable by its owner alone.
void TestWebCall::holdOutlivesARestart()
{
    QFETCH(QByteArray, refusal);
    QFETCH(QString, meanwhile);
    QFETCH(int, minutes);
    QFETCH(bool, called);

    QTemporaryDir data;
    const QString dataPath = data.path() + u'/';
    m_https.answer(QStringLiteral("update"), 200, refusal);
    Settings settings = webSettings(
        m_https.url(QStringLiteral("update?token=") + token + QStringLiteral("&myip={IP}")),
        WebCallTemplate::DynDns2);
    settings.webUser = user;
    settings.webPassword = password;
    {
        // A hold given a data path writes its state to a file there.
        WebCallHold hold(dataPath);
        QVERIFY(!deliverTo(settings, hold).isEmpty());
        const QString file = onlyFile(data);
        QVERIFY(!file.isEmpty());
        struct stat info = {};
        QCOMPARE(stat(QFile::encodeName(file).constData(), &info), 0);
        // Permission bits 0600: readable and writable by the owner alone.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        const QByteArray bytes = readBytes(file);
        // Neither the token in the URL nor the password appears in the file's bytes.
        for (const QString &secret : {token, password})
            QVERIFY2(!bytes.contains(secret.toUtf8()), bytes.constData());
        // Released while the hold still exists, so the release is what the restart reads.
        if (meanwhile == u"release")
            hold.release();
    }
    if (meanwhile == u"password")
        settings.webPassword = QStringLiteral("richtig");

    m_https.answer(QStringLiteral("update"), 200, "good 203.0.113.7");
    // A new hold on the same folder reads the stored state, as after a restart.
    WebCallHold restarted(dataPath);
    const QString failure = deliverTo(settings, restarted, notice(runTime().addSecs(minutes * 60)));
    // Worked example: for "911, within the pause" the second call is held, so there is one request
    // and a failure message.
    QCOMPARE(m_https.receivedRequests().size(), called ? 2 : 1);
    QVERIFY2(failure.isEmpty() == called, qPrintable(failure));
}

void TestWebCall::damagedHoldFileHoldsNothing_data()
{
    QTest::addColumn<FileEdit>("edit");
    QTest::addColumn<bool>("held");

    // An unchanged file still holds, which shows the setup has written a working hold.
    QTest::newRow("unchanged") << FileEdit([](const QByteArray &bytes) { return bytes; }) << true;
    QTest::newRow("empty") << FileEdit([](const QByteArray &) { return QByteArray(); }) << false;
    QTest::newRow("not JSON") << FileEdit([](const QByteArray &bytes) {
        return "\xff\xfe" + bytes.left(20);
    }) << false;
    QTest::newRow("JSON, but no object")
        << FileEdit([](const QByteArray &) { return QByteArray("[1, 2]"); }) << false;
    // Trailing spaces keep the JSON valid, but 1 MiB of them exceeds the size a hold file may
    // have.
    QTest::newRow("padded past any hold's size")
        << FileEdit([](const QByteArray &bytes) { return bytes + QByteArray(1024 * 1024, ' '); })
        << false;
    QTest::newRow("an end that is no time") << FileEdit([](const QByteArray &bytes) {
        // The fields "bis", "salz" and "grund" are replaced by values of the wrong form or type.
        return withField(bytes, QStringLiteral("bis"), QStringLiteral("morgen"));
    }) << false;
    QTest::newRow("salt cut short") << FileEdit([](const QByteArray &bytes) {
        return withField(bytes, QStringLiteral("salz"), QStringLiteral("AAAA"));
    }) << false;
    QTest::newRow("reason of another type") << FileEdit([](const QByteArray &bytes) {
        return withField(bytes, QStringLiteral("grund"), 7);
    }) << false;
}

// A file that is damaged, or not the program's, counts as no hold.
void TestWebCall::damagedHoldFileHoldsNothing()
{
    QFETCH(FileEdit, edit);
    QFETCH(bool, held);

    QTemporaryDir data;
    m_https.answer(QStringLiteral("pause"), 200, "911");
    const Settings settings =
        webSettings(m_https.url(QStringLiteral("pause")), WebCallTemplate::DynDns2);
    {
        // The hold is destroyed at the end of this block, before its file is edited.
        WebCallHold hold(data.path() + u'/');
        QVERIFY(!deliverTo(settings, hold).isEmpty());
    }
    const QString file = onlyFile(data);
    // The chosen edit is applied to the file's bytes in place.
    writeBytes(file, edit(readBytes(file)));

    WebCallHold restarted(data.path() + u'/');
    const WebCallChannel channel = firstCall(settings, restarted);
    // 60 s after a 911 lies within the 30-minute pause. A retry is refused only when the hold file
    // was read as valid.
    QCOMPARE(channel.retryAllowed(runTime().addSecs(60)), !held);
}

void TestWebCall::onlyAddressesFillThePlaceholders_data()
{
    // The other placeholders keep addresses taken from the notice.
    QTest::addColumn<QString>("placeholder"); // its value is set, the others are addresses
    QTest::addColumn<QString>("value");
    // named means the placeholder appears in the query. The body always contains {IP} in addition.
    QTest::addColumn<bool>("named"); // by the address
    QTest::addColumn<bool>("sent");

    QTest::newRow("IPv4") << "IP"
                          << "203.0.113.7" << true << true;
    QTest::newRow("IPv6") << "IP"
                          << "2001:db8::7" << true << true;
    // The lookup page's text, over plain HTTP: whoever is on the path would choose the DNS name.
    QTest::newRow("a host name") << "IP"
                                 << "evil.example" << true << false;
    QTest::newRow("an address and more") << "IP"
                                         << "203.0.113.7&hostname=evil.example" << true << false;
    QTest::newRow("a blank in front") << "IP"
                                      << " 203.0.113.7" << true << false;
    // Upper-case hex and a leading zero are not the form the lookup writes, so the call is
    // refused.
    QTest::newRow("not in canonical form") << "IP"
                                           << "2001:0DB8::7" << true << false;
    // An empty new address is refused, while an empty previous address is allowed, because the
    // first notice has none.
    QTest::newRow("no new address") << "IP"
                                    << "" << true << false;
    QTest::newRow("no previous address: the first notice") << "ALTE_IP"
                                                           << "" << true << true;
    QTest::newRow("previous text") << "ALTE_IP"
                                   << "unbekannt" << true << false;
    // A non-address value is ignored when no text of the call names its placeholder.
    QTest::newRow("previous text, not named") << "ALTE_IP"
                                              << "unbekannt" << false << true;
    // An empty IPv6 address means IPv6 is not watched, and is allowed.
    QTest::newRow("no IPv6 address: not watched") << "IPV6"
                                                  << "" << true << true;
    // An address with a zone index is refused.
    QTest::newRow("IPv6 with zone") << "IPV6"
                                    << "fe80::1%eth0" << true << false;
    QTest::newRow("previous IPv6 text") << "ALTE_IPV6"
                                        << "x" << true << false;
}

// Only an address as the lookup writes it fills a placeholder; any other text stops the call
// before it goes out.
void TestWebCall::onlyAddressesFillThePlaceholders()
{
    QFETCH(QString, placeholder);
    QFETCH(QString, value);
    QFETCH(bool, named);
    QFETCH(bool, sent);

    Notice given = notice();
    given.ipv6Address = QStringLiteral("2001:db8::8");
    given.previousIpv6Address = QStringLiteral("2001:db8::1");
    // Maps each placeholder name to the notice field it reads. Every row uses one of these four
    // names, so value() never returns null here.
    const QMap<QString, QString *> fields{
        {QStringLiteral("IP"), &given.address},
        {QStringLiteral("ALTE_IP"), &given.previousAddress},
        {QStringLiteral("IPV6"), &given.ipv6Address},
        {QStringLiteral("ALTE_IPV6"), &given.previousIpv6Address}};
    *fields.value(placeholder) = value;
    // For example "?v={IPV6}" when the row names IPV6.
    const QString query = named ? QStringLiteral("?v={%1}").arg(placeholder) : QString();
    Settings settings = webSettings(m_https.url(QStringLiteral("push") + query));
    // {IP} is in the body for every row, so a bad IP value is always named, whatever named says.
    settings.webBody = QStringLiteral("{\"ip\": \"{IP}\"}");
    settings.webContentType = QStringLiteral("application/json");
    WebCallHold hold;
    const QString failure = deliverTo(settings, hold, given);

    QCOMPARE(m_https.receivedRequests().size(), sent ? 1 : 0);
    // The refusal names the host and the placeholder, and no request reaches the server.
    QCOMPARE(failure, sent ? QString()
                           : QStringLiteral("Web-Aufruf an %1: Der Wert für {%2} ist keine "
                                            "IP-Adresse; der Aufruf unterbleibt.")
                                 .arg(m_https.host(), placeholder));
}

void TestWebCall::postReceiver_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("received");

    QTest::newRow("JSON with Basic authentication")
        << QStringLiteral("application/json")
        << QStringLiteral("{\"ip\": \"{IP}\", \"vorher\": \"{ALTE_IP}\", \"zeit\": \"{ZEIT}\"}")
        << user << QStringLiteral("POST")
        << QByteArray("{\"ip\": \"203.0.113.7\", \"vorher\": \"2001:db8::1\", "
                      "\"zeit\": \"2013-08-13T14:05:09+02:00\"}");
    // The form body encodes the IPv6 address's colons as %3A and the time's "+" as %2B.
    QTest::newRow("form")
        << QStringLiteral("application/x-www-form-urlencoded")
        << QStringLiteral("ip={IP}&vorher={ALTE_IP}&zeit={ZEIT}") << QString()
        << QStringLiteral("POST")
        << QByteArray("ip=203.0.113.7&vorher=2001%3Adb8%3A%3A1&zeit=2013-08-13T14%3A05%3A09"
                      "%2B02%3A00");
    QTest::newRow("plain text on two lines")
        << QStringLiteral("text/plain")
        << QStringLiteral("Neue IP-Adresse: {IP}\n(vorher {ALTE_IP})") << QString()
        << QStringLiteral("POST")
        << QByteArray("Neue IP-Adresse: 203.0.113.7\n(vorher 2001:db8::1)");
    // An empty body makes the call a GET, which sends no Content-Type.
    QTest::newRow("empty body is a GET") << QStringLiteral("application/json") << QString() << user
                                         << QStringLiteral("GET") << QByteArray();
}

// Method, content type, each placeholder escaped for its place, and Basic authentication only
// where a user is set.
void TestWebCall::postReceiver()
{
    QFETCH(QString, contentType);
    QFETCH(QString, body);
    QFETCH(QString, user);
    QFETCH(QString, method);
    QFETCH(QByteArray, received);

    Settings settings = webSettings(m_https.url(QStringLiteral("push?ip={IP}&alt={ALTE_IP}")));
    settings.webBody = body;
    settings.webContentType = contentType;
    settings.webUser = user;
    // A password is set only together with a user, so the rows without a user send no credentials.
    settings.webPassword = user.isEmpty() ? QString() : password;
    Notice given = notice();
    // An IPv6 previous address, so the query shows its colons encoded as %3A.
    given.previousAddress = QStringLiteral("2001:db8::1");
    WebCallHold hold;
    QCOMPARE(deliverTo(settings, hold, given), QString());

    const QList<WebCallServer::Request> requests = m_https.receivedRequests();
    QCOMPARE(requests.size(), 1);
    const WebCallServer::Request &request = requests[0];
    QCOMPARE(request.method, method);
    // The query's placeholders are URL-escaped, independent of the body's content type.
    QCOMPARE(request.path, QStringLiteral("/push?ip=203.0.113.7&alt=2001%3Adb8%3A%3A1"));
    QCOMPARE(request.body, received);
    // Content-Type is sent only with a POST.
    QCOMPARE(request.header(QStringLiteral("Content-Type")),
             method == u"POST" ? contentType : QString());
    QCOMPARE(request.hasCredentials, !user.isEmpty());
    if (!user.isEmpty()) {
        QCOMPARE(request.user, user);
        QCOMPARE(request.password, password);
    }
}

void TestWebCall::redirects_data()
{
    // Each hop names its server; every hop but the last redirects to the next, the last answers
    // 200 or, in a loop, redirects back to the first.
    QTest::addColumn<QStringList>("hops");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("reached"); // how many hops received a request

    QTest::newRow("http to https") << QStringList{"http", "https"} << false << true << 2;
    // Three redirects are followed, so all four hops receive a request.
    QTest::newRow("three redirects")
        << QStringList{"https", "https", "https", "https"} << false << true << 4;
    // A redirect from https to http is not followed, and neither is one from http to http. Only
    // the first hop receives a request.
    QTest::newRow("https to http refused") << QStringList{"https", "http"} << false << false << 1;
    QTest::newRow("http to http refused") << QStringList{"http", "http"} << false << false << 1;
    // The fourth redirect is refused, so the fifth hop is never asked.
    QTest::newRow("a fourth redirect refused")
        << QStringList{"https", "https", "https", "https", "https"} << false << false << 4;
    // Two hops pointing at each other: hop0, hop1, hop0, hop1, after which the fourth redirect is
    // refused.
    QTest::newRow("a loop") << QStringList{"https", "https"} << true << false << 4;
}

void TestWebCall::redirects()
{
    QFETCH(QStringList, hops);
    QFETCH(bool, loop);
    QFETCH(bool, done);
    QFETCH(int, reached);

    // The row tag, with blanks replaced by hyphens, becomes the path prefix. Each row's hops are
    // then distinct on the servers, which are shared by all rows.
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const auto hopPath = [&row](qsizetype i) {
        return row + QStringLiteral("/hop%1").arg(i);
    };
    for (qsizetype i = 0; i < hops.size(); ++i) {
        WebCallServer &server = hops[i] == u"http" ? m_http : m_https;
        // Each hop but the last redirects to the next hop's URL.
        if (i + 1 < hops.size())
            server.redirect(hopPath(i), serverUrl(hops[i + 1], hopPath(i + 1)));
        else if (loop)
            server.redirect(hopPath(i), serverUrl(hops[0], hopPath(0)));
        else
            server.answer(hopPath(i), 200, "ok");
    }
    // The token in the query and the credentials let the checks below see where they went.
    Settings settings = webSettings(serverUrl(hops[0], hopPath(0) + QStringLiteral("?t=") + token));
    settings.webUser = user;
    settings.webPassword = password;
    const QString failure = deliverTo(settings);

    QCOMPARE(m_http.receivedRequests().size() + m_https.receivedRequests().size(), reached);
    QCOMPARE(failure.isEmpty(), done);
    // A failure names neither the token nor the row's path.
    QVERIFY2(!failure.contains(token) && !failure.contains(row), qPrintable(failure));
    // The credentials stay with the first server; the other one is another host to libcurl.
    for (const WebCallServer *server : {&m_http, &m_https}) {
        for (const WebCallServer::Request &request : server->receivedRequests())
            QCOMPARE(request.hasCredentials, server == (hops[0] == u"http" ? &m_http : &m_https));
    }
}

void TestWebCall::credentialsStayWithTheirHost_data()
{
    QTest::addColumn<QString>("targetHost");
    QTest::addColumn<bool>("targetGetsThem");

    QTest::newRow("same host, another path") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("another name, same scheme and port") << QStringLiteral("localhost") << false;
}

// Scheme and port alike, only the host tells the servers apart.
void TestWebCall::credentialsStayWithTheirHost()
{
    QFETCH(QString, targetHost);
    QFETCH(bool, targetGetsThem);

    QUrl target(m_http.url(QStringLiteral("target")));
    target.setHost(targetHost);
    m_http.redirect(QStringLiteral("first"), target.toString());
    // Uses httpGet directly, without a web-call channel, to check libcurl's handling of
    // credentials across a redirect.
    HttpRequest request;
    request.url = m_http.url(QStringLiteral("first"));
    request.user = user;
    request.password = password;
    request.limits = testLimits();
    std::atomic_bool abort{false};
    // transferred must be true: the redirect was followed and answered.
    QVERIFY(httpGet(request, abort).transferred);

    const QList<WebCallServer::Request> requests = m_http.receivedRequests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests[0].hasCredentials);
    QCOMPARE(requests[1].path, QStringLiteral("/target"));
    // The same host on another path keeps the credentials. The name localhost, although it is the
    // same machine, gets none.
    QCOMPARE(requests[1].hasCredentials, targetGetsThem);
}

void TestWebCall::boundsAndTrust_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("bodyBytes");  // of the answer
    QTest::addColumn<QString>("reason"); // empty: done

    // An answer of exactly 1048576 bytes is taken. One byte more is refused.
    QTest::newRow("exactly 1 MiB is taken") << "https" << 1024 * 1024 << QString();
    QTest::newRow("a hostile 1 MiB and one byte")
        << "https" << 1024 * 1024 + 1
        << QStringLiteral("Die Antwort des Servers ist zu groß (mehr als 1048576 Bytes).");
    QTest::newRow("stalled server") << "stall" << 0
                                    << QStringLiteral("Der Server antwortet nicht "
                                                      "(Zeitüberschreitung).");
    // Nothing listens on the free port, so the connection is refused.
    QTest::newRow("closed port") << "closed" << 0
                                 << QStringLiteral("Keine Verbindung zum Server möglich: "
                                                   "Verbindung abgelehnt.");
    // The certificate is valid but issued for another name, so the TLS check rejects it.
    QTest::newRow("certificate for another name")
        << "wrong-name" << 0
        << QStringLiteral("Das Zertifikat des Servers wurde nicht angenommen: es gilt nicht für "
                          "den Namen \"127.0.0.1\".");
}

// The lookup's bounds and certificate check apply; a failure names the host and its reason,
// never the path, query, body, user or password.
void TestWebCall::boundsAndTrust()
{
    QFETCH(QString, server);
    QFETCH(int, bodyBytes);
    QFETCH(QString, reason);

    // The path itself contains the token, so a message naming the path would reveal it.
    const QString path = QStringLiteral("secret-path-") + token;
    // A body of bodyBytes bytes, each the letter x.
    m_https.answer(path, 200, QByteArray(bodyBytes, 'x'));
    m_wrongName.answer(path, 200, "ok");
    const QString url = serverUrl(server, path + QStringLiteral("?token=") + token);
    Settings settings = webSettings(url);
    settings.webBody = QStringLiteral("{\"token\": \"%1\"}").arg(token);
    settings.webUser = user;
    settings.webPassword = password;
    const QString failure = deliverTo(settings);

    if (reason.isEmpty()) {
        QCOMPARE(failure, QString());
        return;
    }
    // The authority is host and port. A failure begins with "Web-Aufruf an" followed by it.
    const QString host = QUrl(url).authority();
    QVERIFY2(failure.startsWith(QStringLiteral("Web-Aufruf an ") + host + QStringLiteral(": ")),
             qPrintable(failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // None of the token, user or password appears in the failure.
    for (const QString &secret : {token, user, password})
        QVERIFY2(!failure.contains(secret), qPrintable(failure));
}

void TestWebCall::testBuildCallsOnlyThisMachine_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");

    // Each template from DynDns2 up to webCallTemplateCount, with its URL's markers filled in.
    // Every one must be refused in a test build.
    for (int choice = int(WebCallTemplate::DynDns2); choice < webCallTemplateCount; ++choice) {
        const QString url = filledIn(webCallPreset(WebCallTemplate(choice)).url);
        QTest::newRow(qPrintable(url)) << url << true;
    }
    // A name for this machine is refused too. Only the numeric loopback addresses are allowed.
    QTest::newRow("a name for this machine") << QStringLiteral("http://localhost:1/") << true;
    // The first hop goes to m_https by address. Its redirect to localhost is refused.
    QTest::newRow("a redirect to a name for this machine")
        << m_https.url(QStringLiteral("weg")) << true;
    // The IPv6 loopback is allowed, but nothing listens on the free port, so the call still fails,
    // just for a different reason.
    QTest::newRow("IPv6 loopback")
        << QStringLiteral("http://[::1]:%1/").arg(LocalServers::freePort()) << false;
}

// A test build refuses a template's host, as it refuses public lookup services: no test reaches
// beyond 127.0.0.1 and ::1, nor does a redirect lead it there.
void TestWebCall::testBuildCallsOnlyThisMachine()
{
    QFETCH(QString, url);
    QFETCH(bool, refused);
    const QString failure = deliverTo(webSettings(url));
    QCOMPARE(failure.contains(QStringLiteral("verweigert, dieser Testaufbau ruft nur 127.0.0.1 "
                                             "und ::1 auf.")),
             refused);
    // Every row fails: the refused rows by the rule, the IPv6 row by the closed port.
    QVERIFY(!failure.isEmpty());
    // Only the "weg" request may reach m_https. Its redirect target never does.
    for (const WebCallServer::Request &request : m_https.receivedRequests())
        QCOMPARE(request.path, QStringLiteral("/weg"));
}

// Through the named proxy, TLS end to end; the proxy's user goes to the proxy only.
void TestWebCall::proxyApplies()
{
    Tinyproxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    Settings settings = webSettings(m_https.url(QStringLiteral("via-proxy")));
    settings.proxyServer = proxy.host();
    settings.proxyUser = QStringLiteral("proxy-nutzer");
    settings.proxyPassword = QStringLiteral("proxy-geheim");
    QCOMPARE(deliverTo(settings), QString());
    // The proxy's log shows a CONNECT to the server's host, so TLS runs through a tunnel.
    QVERIFY2(proxy.log().contains(QStringLiteral("CONNECT ") + m_https.host()),
             qPrintable(proxy.log()));
    QCOMPARE(m_https.receivedRequests().size(), 1);
    // The proxy's user and password are not passed on to the server.
    QVERIFY(!m_https.receivedRequests().constFirst().hasCredentials);
}

void TestWebCall::abortStopsAPost()
{
    HttpRequest request;
    // The stall server, so the POST is still running when the abort comes.
    request.url = serverUrl(QStringLiteral("stall"), QStringLiteral("push"));
    request.body = "Neue IP-Adresse: 203.0.113.7";
    request.contentType = "text/plain";
    std::atomic_bool abort{false};
    HttpResponse response;
    // httpGet runs on its own thread. response is written there and read only after join.
    std::thread worker([&] { response = httpGet(request, abort); });

    // 300 ms so the transfer is under way before the abort.
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    abort = true;
    worker.join();
    // The abort ends the transfer within a second.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(response.error, QStringLiteral("Die Übertragung wurde abgebrochen."));
}

void TestWebCall::templateRequests_data()
{
    QTest::addColumn<WebCallTemplate>("choice");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    // The header is split at the first ": " into name and value.
    QTest::addColumn<QString>("header"); // "name: value", or empty
    QTest::addColumn<QByteArray>("body");

    // The plain-text message built from the new and the previous address. The JSON templates embed
    // it.
    const QByteArray message = "Neue IP-Adresse: 203.0.113.7 (vorher 198.51.100.1)";
    QTest::newRow("ntfy") << WebCallTemplate::Ntfy << QStringLiteral("POST")
                          << QStringLiteral("/wert") << QString() << message;
    QTest::newRow("Gotify") << WebCallTemplate::Gotify << QStringLiteral("POST")
                            << QStringLiteral("/message") << QStringLiteral("x-gotify-key: wert")
                            << "{\"title\": \"QuilmIP\", \"message\": \"" + message +
                                   "\", \"priority\": 5}";
    QTest::newRow("Telegram") << WebCallTemplate::Telegram << QStringLiteral("POST")
                              << QStringLiteral("/botwert/sendMessage") << QString()
                              << "{\"chat_id\": \"wert\", \"text\": \"" + message + "\"}";
    QTest::newRow("Discord") << WebCallTemplate::Discord << QStringLiteral("POST")
                             << QStringLiteral("/api/webhooks/wert/wert") << QString()
                             << "{\"content\": \"" + message + "\"}";
    QTest::newRow("Slack") << WebCallTemplate::Slack << QStringLiteral("POST")
                           << QStringLiteral("/services/wert") << QString()
                           << "{\"text\": \"" + message + "\"}";
    // Matrix uses PUT, and its path ends with the run time, URL-encoded.
    QTest::newRow("Matrix") << WebCallTemplate::Matrix << QStringLiteral("PUT")
                            << QStringLiteral("/_matrix/client/v3/rooms/wert/send/m.room.message/"
                                              "2013-08-13T14%3A05%3A09%2B02%3A00")
                            << QStringLiteral("authorization: Bearer wert")
                            << "{\"msgtype\": \"m.text\", \"body\": \"" + message + "\"}";
    // The JSON webhook sends the IPv6 field empty, because the notice has no IPv6 address.
    QTest::newRow("JSON webhook") << WebCallTemplate::JsonWebhook << QStringLiteral("POST")
                                  << QStringLiteral("/wert") << QString()
                                  << QByteArray("{\"ip\": \"203.0.113.7\", \"vorher\": "
                                                "\"198.51.100.1\", \"ipv6\": \"\", \"zeit\": "
                                                "\"2013-08-13T14:05:09+02:00\"}");
    QTest::newRow("DuckDNS") << WebCallTemplate::DuckDns << QStringLiteral("GET")
                             << QStringLiteral("/update?domains=wert&token=wert&ip=203.0.113.7")
                             << QString() << QByteArray();
}

// Each template's call as the service receives it: method, path and query, its header, body.
void TestWebCall::templateRequests()
{
    QFETCH(WebCallTemplate, choice);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, header);
    QFETCH(QByteArray, body);

    WebCallHold hold;
    // Index 0, no proxy. deliver is not caught, so any failure throws and fails the test.
    WebCallChannel channel(templateCall(choice, m_https), 0, {}, hold, testLimits());
    channel.deliver(notice());

    const QList<WebCallServer::Request> requests = m_https.receivedRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, method);
    QCOMPARE(requests[0].path, path);
    QCOMPARE(requests[0].body, body);
    if (!header.isEmpty()) {
        // Split at the first ": ", e.g. "authorization: Bearer wert" gives the name
        // "authorization" and the value "Bearer wert".
        const QString name = header.section(QStringLiteral(": "), 0, 0);
        QCOMPARE(requests[0].header(name), header.section(QStringLiteral(": "), 1));
    }
}

void TestWebCall::cloudflare_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("lookupAnswer");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("failure"); // empty: updated

    // One record, whose id matches the PATCH path answered in the test.
    const QByteArray one = R"({"success": true, "result": [{"id": "3f9a2c", "type": "A"}]})";
    QTest::newRow("record found") << 200 << one << QStringLiteral("{\"content\": \"{IP}\"}")
                                  << QStringLiteral("A") << QString();
    QTest::newRow("AAAA record for the IPv6 address")
        << 200 << one << QStringLiteral("{\"content\": \"{IPV6}\"}") << QStringLiteral("AAAA")
        << QString();
    QTest::newRow("not found") << 200 << QByteArray(R"({"success": true, "result": []})")
                               << QStringLiteral("{\"content\": \"{IP}\"}") << QStringLiteral("A")
                               << QStringLiteral("gibt es in der Zone nicht");
    // Two records of the name are refused, and the message gives their number.
    QTest::newRow("two records of that name")
        << 200 << QByteArray(R"({"success": true, "result": [{"id": "a1"}, {"id": "b2"}]})")
        << QStringLiteral("{\"content\": \"{IP}\"}") << QStringLiteral("A")
        << QStringLiteral("Es gibt 2 DNS-Einträge");
    // With success false, the failure quotes the first error's message. The second error is not
    // named.
    QTest::newRow("success false with an error")
        << 400
        << QByteArray(R"({"success": false, "errors": [{"code": 7003, "message": "Could not )"
                      R"(route to /zones/x"}, {"code": 1, "message": "second"}]})")
        << QStringLiteral("{\"content\": \"{IP}\"}") << QStringLiteral("A")
        << QStringLiteral("Cloudflare meldet: Could not route to /zones/x");
    QTest::newRow("403") << 403 << QByteArray("forbidden")
                         << QStringLiteral("{\"content\": \"{IP}\"}") << QStringLiteral("A")
                         << QStringLiteral("HTTP-Status 403");
}

// The record is looked up by name and type with the token, then only its content changes; a lookup
// that does not give exactly one record changes nothing.
void TestWebCall::cloudflare()
{
    QFETCH(int, status);
    QFETCH(QByteArray, lookupAnswer);
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(QString, failure);

    // The lookup and the update share this path: the update appends the record's id.
    const QString records = QStringLiteral("client/v4/zones/zone1/dns_records");
    m_https.answer(records, status, lookupAnswer);
    m_https.answer(records + QStringLiteral("/3f9a2c"), 200,
                   R"({"success": true, "errors": [], "result": {"id": "3f9a2c"}})");
    WebCallSettings call = templateCall(WebCallTemplate::Cloudflare, m_https);
    // The URL gives only the name. The channel appends the type.
    call.url = m_https.url(records + QStringLiteral("?name=heim.example.org"));
    // The token travels in the Authorization header. Every failure is checked not to contain it.
    call.headers = QStringLiteral("Authorization: Bearer ") + token;
    call.body = body;
    WebCallHold hold;
    WebCallChannel channel(call, 0, {}, hold, testLimits());
    Notice given = notice();
    // An IPv6 address for the AAAA row.
    given.ipv6Address = QStringLiteral("2001:db8::7");
    QString failed;
    try {
        channel.deliver(given);
    } catch (const AppError &error) {
        failed = error.message();
    }
    QVERIFY2(failure.isEmpty() ? failed.isEmpty() : failed.contains(failure), qPrintable(failed));
    QVERIFY2(!failed.contains(token), qPrintable(failed));

    const QList<WebCallServer::Request> requests = m_https.receivedRequests();
    // Two requests when the lookup finds exactly one record, one when it does not.
    QCOMPARE(requests.size(), failure.isEmpty() ? 2 : 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    // The type follows from the body's placeholder: {IP} gives A, {IPV6} gives AAAA.
    QCOMPARE(requests[0].path,
             u'/' + records + QStringLiteral("?name=heim.example.org&type=") + type);
    QCOMPARE(requests[0].header(QStringLiteral("Authorization")),
             QStringLiteral("Bearer ") + token);
    if (failure.isEmpty()) {
        // The update is a PATCH on the record's id carrying the body with its placeholder filled.
        QCOMPARE(requests[1].method, QStringLiteral("PATCH"));
        QCOMPARE(requests[1].path, u'/' + records + QStringLiteral("/3f9a2c"));
        QCOMPARE(requests[1].header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer ") + token);
        QCOMPARE(requests[1].body, type == u"A" ? QByteArray("{\"content\": \"203.0.113.7\"}")
                                                : QByteArray("{\"content\": \"2001:db8::7\"}"));
    }
}

void TestWebCall::headerAndMarkerRefusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("reason");

    const QString bearer = QStringLiteral("Authorization: Bearer ") + token;
    // Lines are counted from 1 in the header text, and blank lines count too.
    QTest::newRow("line without colon")
        << QStringLiteral("push") << bearer + QStringLiteral("\nX-Titel ") + token
        << QStringLiteral("Die Kopfzeile 2 hat keinen Doppelpunkt");
    // Character 0x7f counts as a control character.
    QTest::newRow("control character")
        << QStringLiteral("push") << QStringLiteral("X-Key: ") + token + QChar(0x7f)
        << QStringLiteral("Die Kopfzeile 1 enthält ein Steuerzeichen");
    QTest::newRow("Host") << QStringLiteral("push") << QStringLiteral("host: andere.example")
                          << QStringLiteral("Die Kopfzeile „Host“ setzt das Programm selbst");
    QTest::newRow("Content-Length")
        << QStringLiteral("push") << bearer + QStringLiteral("\r\n\r\nContent-Length: 3")
        << QStringLiteral("Die Kopfzeile „Content-Length“ setzt das Programm selbst; bitte "
                          "entfernen Sie Zeile 3");
    QTest::newRow("Transfer-Encoding")
        << QStringLiteral("push") << QStringLiteral("Transfer-Encoding: chunked")
        << QStringLiteral("Die Kopfzeile „Transfer-Encoding“ setzt");
    // A template marker left in the address or in a header stops the call.
    QTest::newRow("marker in the address")
        << QStringLiteral("push?token=DEIN-TOKEN") << bearer
        << QStringLiteral("Im Feld „Adresse“ steht noch „DEIN-TOKEN“ aus der Vorlage");
    QTest::newRow("marker in a header")
        << QStringLiteral("push") << QStringLiteral("X-Gotify-Key: DEIN-APP-TOKEN")
        << QStringLiteral("Im Feld „Kopfzeilen“ steht noch „DEIN-APP-TOKEN“");
}

// A call whose header lines or address the service could not take is refused before it goes out,
// naming the line or field but never a header's value: it carries the token. Nothing of it reaches
// the log book or standard error either.
void TestWebCall::headerAndMarkerRefusals()
{
    QFETCH(QString, url);
    QFETCH(QString, headers);
    QFETCH(QString, reason);

    Settings settings = webSettings(m_https.url(url));
    settings.webHeaders = headers;
    // The name appears in the log line, in the form "Web-Aufruf Telefon an <host>".
    settings.webName = QStringLiteral("Telefon");
    RunLog run;
    WebCallHold hold;
    // The run builds its channels from the settings through this factory, here only the web calls
    // on hold. The last two arguments are the data folder and a file in it.
    NotificationRun notification(
        run.log, [&hold](const Settings &s) { return webCallChannels(s, hold); },
        run.folder.path() + u'/', run.folder.filePath(QStringLiteral("offen.ini")));
    StandardErrorCapture standardError;
    // The run throws after logging the failure.
    QVERIFY_THROWS_EXCEPTION(AppError, notification.execute(settings, notice().address, {}));

    QVERIFY2(
        run.memo.content.contains(QStringLiteral(" Benachrichtigung fehlgeschlagen: Web-Aufruf "
                                                 "Telefon an ") +
                                  m_https.host() + QStringLiteral(": ") + reason),
        qPrintable(run.memo.content));
    // The refusal comes before sending, so the server receives nothing.
    QVERIFY(m_https.receivedRequests().isEmpty());
    for (const QString &shown : {run.memo.content, standardError.text()})
        QVERIFY2(!shown.contains(token) && !shown.contains(u"Bearer"), qPrintable(shown));
}

// Two calls, the first failing: the e-mail and the second are delivered all the same, each call
// has its own line, and the check's retry repeats only the first.
void TestWebCall::eachCallOnItsOwn()
{
    // The first call is answered with 500.
    m_https.answer(QStringLiteral("heim"), 500, {});
    WebCallSettings home;
    home.active = true;
    home.name = QStringLiteral("Heimserver");
    home.url = m_https.url(QStringLiteral("heim?ip={IP}"));
    // A copy of home on another path with a token header. Its name is cleared, so the log names it
    // by its position, "2".
    WebCallSettings phone = home;
    phone.name.clear();
    phone.url = m_https.url(QStringLiteral("telefon"));
    phone.headers = QStringLiteral("Authorization: Bearer ") + token;
    Settings settings;
    settings.emailActive = true;
    setWebCalls(settings, {home, phone});

    RunLog run;
    WebCallHold hold;
    int mails = 0;
    NotificationRun notification(
        run.log,
        [&](const Settings &s) {
            ChannelList channels;
            // The mail channel is wrapped so that each delivery only counts in mails.
            channels.push_back(std::make_unique<ScriptedChannel>(
                std::make_unique<MailChannel>(s),
                [&mails](const QString &, const Notice &) { ++mails; }));
            for (std::unique_ptr<NotificationChannel> &call : webCallChannels(s, hold))
                channels.push_back(std::move(call));
            return channels;
        },
        run.folder.path() + u'/', run.folder.filePath(QStringLiteral("offen.ini")));
    // The run throws for the first call's failure after trying every channel.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             notification.execute(settings, QStringLiteral("203.0.113.7"), {}));
    QCOMPARE(mails, 1);
    QStringList paths;
    for (const WebCallServer::Request &request : m_https.receivedRequests())
        paths << request.path;
    // Both calls went out, in order, despite the first failing.
    QCOMPARE(paths,
             QStringList({QStringLiteral("/heim?ip=203.0.113.7"), QStringLiteral("/telefon")}));
    const QString failed = QStringLiteral(" Benachrichtigung fehlgeschlagen: Web-Aufruf Heimserver "
                                          "an %1: Der Server antwortet mit dem HTTP-Status 500.")
                               .arg(m_https.host());
    QVERIFY2(run.memo.content.contains(failed), qPrintable(run.memo.content));
    QVERIFY2(run.memo.content.contains(QStringLiteral(" Web-Aufruf 2 ok\n")),
             qPrintable(run.memo.content));
    // Exactly one line reports a failure.
    QCOMPARE(run.memo.content.count(QStringLiteral("fehlgeschlagen")), 1);

    m_https.clearReceived();
    m_https.answer(QStringLiteral("heim"), 200, {});
    // The first call's failure is still pending, so a retry is due.
    QVERIFY(notification.retryDue(settings));
    // The retry succeeds and throws nothing.
    notification.execute(settings, QStringLiteral("203.0.113.7"), {});
    // The mail, already delivered, is not sent again.
    QCOMPARE(mails, 1);
    // Only the failed call repeats. The second call is not repeated.
    QCOMPARE(m_https.receivedRequests().size(), 1);
    QCOMPARE(m_https.receivedRequests()[0].path, QStringLiteral("/heim?ip=203.0.113.7"));
    QVERIFY2(run.memo.content.endsWith(QStringLiteral(" Web-Aufruf Heimserver ok\n")),
             qPrintable(run.memo.content));
    QVERIFY(!notification.hasPendingFailure());
}

// A provider's refusal holds its own call only, also after a restart; the other call goes on.
void TestWebCall::holdsArePerCallAndOutliveARestart()
{
    m_https.answer(QStringLiteral("nic/update"), 200, "badauth");
    WebCallSettings dynDns;
    dynDns.active = true;
    dynDns.templateChoice = int(WebCallTemplate::DynDns2);
    dynDns.url = m_https.url(QStringLiteral("nic/update?myip={IP}"));
    WebCallSettings push;
    push.active = true;
    push.name = QStringLiteral("Telefon");
    push.url = m_https.url(QStringLiteral("push"));
    QTemporaryDir data;
    const QString dataPath = data.path() + u'/';
    {
        WebCallHold hold(dataPath);
        // Indexes 0 and 1 tell the two calls apart within the run.
        WebCallChannel held(dynDns, 0, {}, hold, testLimits());
        QVERIFY_THROWS_EXCEPTION(AppError, held.deliver(notice()));
        WebCallChannel other(push, 1, {}, hold, testLimits());
        other.deliver(notice());
        // The refused call is held, while the other may go on.
        QVERIFY(!held.retryAllowed(runTime()));
        QVERIFY(other.retryAllowed(runTime()));
    }
    WebCallHold restarted(dataPath);
    WebCallChannel held(dynDns, 0, {}, restarted, testLimits());
    WebCallChannel other(push, 1, {}, restarted, testLimits());
    // badauth holds until released, so even a day later after the restart it is held.
    QVERIFY(!held.retryAllowed(runTime().addDays(1)));
    QVERIFY(other.retryAllowed(runTime()));

    m_https.clearReceived();
    // The held call throws without a request, and only the other call reaches the server.
    QVERIFY_THROWS_EXCEPTION(AppError, held.deliver(notice(runTime().addSecs(60))));
    other.deliver(notice(runTime().addSecs(60)));
    QCOMPARE(m_https.receivedRequests().size(), 1);
    QCOMPARE(m_https.receivedRequests()[0].path, QStringLiteral("/push"));

    // Changed settings end the hold of the call that changed.
    WebCallSettings changed = dynDns;
    // Changing the user changes the call's key.
    changed.user = user;
    Settings settings;
    setWebCalls(settings, {changed, push});
    // keepOnly keeps only the holds whose keys are among the current calls, so the changed call's
    // old hold is dropped.
    restarted.keepOnly(webCallKeys(settings));
    // A fresh hold reading the folder finds no reason, so the drop has reached the file.
    QVERIFY(WebCallHold(dataPath).reasonAt(webCallKey(dynDns), runTime()).isEmpty());
}

// "Jetzt testen" goes out past a hold and brings back the status and the answer's first line.
void TestWebCall::testOfACallLeavesTheHold()
{
    m_https.answer(QStringLiteral("nic/update"), 401, "badauth\nzweite Zeile");
    WebCallSettings call;
    call.active = true;
    call.templateChoice = int(WebCallTemplate::DynDns2);
    call.url = m_https.url(QStringLiteral("nic/update?myip={IP}"));
    WebCallHold hold;
    // The call is held before the test.
    hold.holdUntilReleased(webCallKey(call), QStringLiteral("Gesperrt."));
    WebCallChannel channel(call, 0, {}, hold, testLimits());
    // test() sends the call despite the hold and returns the answer instead of throwing.
    const WebCallTestAnswer answer = channel.test(notice());
    QCOMPARE(answer.status, 401L);
    // Only the first line of the body comes back.
    QCOMPARE(answer.firstLine, QStringLiteral("badauth"));
    QCOMPARE(answer.verdict.kind, WebCallVerdict::Kind::NoRetry);
    QCOMPARE(m_https.receivedRequests().size(), 1);
    // The test leaves the hold in place, so automatic calls stay held.
    QVERIFY(!channel.retryAllowed(runTime()));
}

QTEST_GUILESS_MAIN(TestWebCall)
#include "tst_webcall.moc"
