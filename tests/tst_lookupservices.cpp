/*
 * Tests the public-address lookup and the HTTP transfer under it against servers on the loopback
 * address. initTestCase builds a CA with two certificates, makes it the trusted CA file for this
 * process and gives each server its fixed answers. init then restores the maker's page and clears
 * every recorded request, so each data row sees only its own traffic. Each test sets the answers
 * it needs, runs the lookup or a single GET, and checks the returned LookupAnswer or HttpResponse
 * against the paths and requests the servers recorded.
 */
#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "support/localservers.h"
#include "support/throwawayca.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Places the text after "IP-ADR" and before "</p>", the two markers between which the address is
// read. Rows use it to put any bytes in the address's place, including an empty text or 256
// characters.
QByteArray markedPage(const QByteArray &text)
{
    return "<html><body><p>IP-ADR" + text + "</p></body></html>";
}

// Used as the status column's value: it is not above zero, so no answer is set on the page server,
// and it makes makersPageFirst ask m_stall instead of m_page.
constexpr int stall = -1; // the maker's host accepts and never answers

} // namespace

// The maker's page (PHP), then further services (python's http.server over TLS with a CA made
// for the test) in turn.
class TestLookupServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void makersPageFirst_data();
    void makersPageFirst();
    void furtherServiceAnswers_data();
    void furtherServiceAnswers();
    void servicesInTurn_data();
    void servicesInTurn();
    void failureOfTheLastPageAsked_data();
    void failureOfTheLastPageAsked();
    void redirects_data();
    void redirects();
    void totalBoundEndsALongList();
    void proxyAppliesToFurtherServices();

private:
    // Always asks m_page's host first, with a fresh abort flag that is never raised; totalBound
    // caps the time spent on the whole list of further services.
    LookupAnswer lookUp(const QStringList &services, const ProxySettings &proxy = {},
                        std::chrono::milliseconds totalBound = furtherServicesBound);
    // A path of the good service as a full address; "wrong-name:" and "closed" name the others.
    QString serviceUrl(const QString &service) const;

    // Declared first, so it is constructed before and destroyed after every other member.
    CurlGlobal m_curl;
    ThrowawayCa m_ca;
    LookupPageServer m_page;
    LookupServiceServer m_service;   // certificate for 127.0.0.1
    LookupServiceServer m_wrongName; // certificate for another name
    LookupServiceServer m_plain;     // without TLS
    StallServer m_stall;
    // A port from freePort on which no server is started, so "closed" URLs are refused at connect
    // time and never reach a recorded path.
    QString m_closedPort;
};

void TestLookupServices::initTestCase()
{
    QVERIFY2(m_ca.create(), qPrintable(m_ca.errorString()));
    QVERIFY2(m_ca.issue(QStringLiteral("lokal"), QStringLiteral("IP:127.0.0.1")),
             qPrintable(m_ca.errorString()));
    QVERIFY2(m_ca.issue(QStringLiteral("andere"), QStringLiteral("DNS:andere.example")),
             qPrintable(m_ca.errorString()));
    // Set before any request, so the certificates issued above verify in every later transfer.
    qputenv("SSL_CERT_FILE", m_ca.caFile().toLocal8Bit());

    QVERIFY2(m_page.start(), qPrintable(m_page.errorString()));
    m_service.useTls(m_ca.certificateFile(QStringLiteral("lokal")),
                     m_ca.keyFile(QStringLiteral("lokal")));
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_wrongName.useTls(m_ca.certificateFile(QStringLiteral("andere")),
                       m_ca.keyFile(QStringLiteral("andere")));
    QVERIFY2(m_wrongName.start(), qPrintable(m_wrongName.errorString()));
    // Given an answer, yet every test expects its recorded paths to stay empty, since the name
    // check fails before a request is sent.
    m_wrongName.answer(QStringLiteral("ipv4"), "198.51.100.66\n");
    QVERIFY(m_stall.start());
    QVERIFY2(m_plain.start(), qPrintable(m_plain.errorString()));
    m_plain.answer(QStringLiteral("ipv4"), "198.51.100.31\n");
    // Kept as a string because it is only ever joined into a URL.
    m_closedPort = QString::number(LocalServers::freePort());

    m_service.answer(QStringLiteral("ipv4"), "198.51.100.23\n");
    m_service.answer(QStringLiteral("ipv6"), "2001:db8::17");
    m_service.answer(QStringLiteral("html"), "<html><body>Ihre IP: 198.51.100.9</body></html>");
    // Status 503 with an address in the body, so the status alone must make this service fail.
    m_service.answer(QStringLiteral("busy"), "198.51.100.24", 503);
}

void TestLookupServices::init()
{
    // Rows that call m_page.answer change the maker's page; this puts back the real page for the
    // next row.
    m_page.serveRealPage();
    m_page.clearReceived();
    m_service.clearReceived();
    m_wrongName.clearReceived();
    m_plain.clearReceived();
}

LookupAnswer TestLookupServices::lookUp(const QStringList &services, const ProxySettings &proxy,
                                        std::chrono::milliseconds totalBound)
{
    std::atomic_bool abort{false};
    return lookUpPublicIp(m_page.host(), services, proxy, abort, testLimits(), totalBound);
}

// "wrong-name:ipv4" becomes m_wrongName's URL for "ipv4", because section 1 takes the text after
// the colon; any other name is a path on m_service.
QString TestLookupServices::serviceUrl(const QString &service) const
{
    if (service == QStringLiteral("closed"))
        return QStringLiteral("https://127.0.0.1:") + m_closedPort + QStringLiteral("/ipv4");
    if (service.startsWith(QStringLiteral("wrong-name:")))
        return m_wrongName.url(service.section(QLatin1Char(':'), 1));
    return m_service.url(service);
}

void TestLookupServices::makersPageFirst_data()
{
    QTest::addColumn<int>("status"); // 0: the real page
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fromMaker"); // empty: the further service must answer

    // The 255-character row is accepted and the 256-character row is refused, which pins the
    // length limit between them.
    const QByteArray longest(255, 'x');
    // Status 0 leaves the real page set by init, which reports the client's address; the test
    // connects from 127.0.0.1.
    QTest::newRow("maker answers") << 0 << QByteArray() << "127.0.0.1";
    QTest::newRow("maker's 255 characters") << 200 << markedPage(longest) << QString(longest);
    // An address written another way is the same address: no change to report.
    QTest::newRow("maker's IPv4-mapped address")
        << 200 << markedPage("::FFFF:203.0.113.7") << "203.0.113.7";
    QTest::newRow("maker's IPv6 in long form")
        << 200 << markedPage("2001:0DB8:0:0:0:0:0:7") << "2001:db8::7";
    QTest::newRow("maker's text that is no address stays")
        << 200 << markedPage(" 203.0.113.7") << " 203.0.113.7";
    QTest::newRow("404") << 404 << markedPage("203.0.113.7") << "";
    QTest::newRow("no markers") << 200 << QByteArray("<html>203.0.113.7</html>") << "";
    QTest::newRow("empty text between markers") << 200 << markedPage("") << "";
    QTest::newRow("timing out") << stall << QByteArray() << "";
    // A line break would carry the rest into the log book and the settings file.
    QTest::newRow("CR LF injection")
        << 200 << markedPage("203.0.113.9\r\nBcc: x@example.test\r\n") << "";
    // The length is given explicitly because the two-argument constructor keeps the NUL: 11
    // address characters, the NUL and "x" make 13 bytes.
    QTest::newRow("NUL") << 200 << markedPage(QByteArray("203.0.113.9\0x", 13)) << "";
    QTest::newRow("tab") << 200 << markedPage("\t203.0.113.9") << "";
    QTest::newRow("DEL") << 200 << markedPage("203.0.113.9\x7f") << "";
    QTest::newRow("256 characters") << 200 << markedPage(longest + 'x') << "";
}

// Either the maker's page answers and no further service is asked, or the first service's address
// is returned with its URL.
void TestLookupServices::makersPageFirst()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, fromMaker);

    if (status > 0)
        m_page.answer(status, body);
    // Only the stall row asks a host that accepts the connection and never answers.
    const QString host = status == stall ? m_stall.host() : m_page.host();
    std::atomic_bool abort{false};
    const LookupAnswer answer =
        lookUpPublicIp(host, {serviceUrl(QStringLiteral("ipv4"))}, {}, abort, testLimits());

    if (fromMaker.isEmpty()) {
        QCOMPARE(answer,
                 (LookupAnswer{QStringLiteral("198.51.100.23"), m_service.url("ipv4"), {}}));
        QCOMPARE(m_service.receivedPaths(), QStringList{QStringLiteral("/ipv4")});
    } else {
        QCOMPARE(answer, (LookupAnswer{fromMaker, lookupPageUrl(host), {}}));
        QVERIFY(m_service.receivedPaths().isEmpty()); // one request per check
    }
    // The stall server is not m_page, so the stall row cannot be counted here.
    if (status != stall)
        QCOMPARE(m_page.receivedRequests().size(), 1);
}

void TestLookupServices::furtherServiceAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // empty: not an answer

    QTest::newRow("bare IPv4") << QByteArray("198.51.100.7") << "198.51.100.7";
    QTest::newRow("IPv4 and line break") << QByteArray("198.51.100.7\n") << "198.51.100.7";
    QTest::newRow("IPv4 and CR LF, blanks") << QByteArray(" 198.51.100.7 \r\n") << "198.51.100.7";
    QTest::newRow("bare IPv6") << QByteArray("2001:db8::7") << "2001:db8::7";
    QTest::newRow("IPv6 in capitals, canonical form")
        << QByteArray("2001:0DB8:0:0:0:0:0:7\n") << "2001:db8::7";
    QTest::newRow("IPv4-mapped IPv6") << QByteArray("::ffff:198.51.100.7") << "198.51.100.7";
    QTest::newRow("IPv4-mapped IPv6 in long form")
        << QByteArray("0:0:0:0:0:FFFF:C633:6407\n") << "198.51.100.7";
    QTest::newRow("maker's form") << markedPage("198.51.100.7") << "198.51.100.7";
    QTest::newRow("maker's form, IPv4-mapped")
        << markedPage("::ffff:198.51.100.7") << "198.51.100.7";
    QTest::newRow("maker's form, IPv6 in long form")
        << markedPage("2001:0DB8:0000::0007") << "2001:db8::7";
    QTest::newRow("maker's form, not an address") << markedPage("unbekannt") << "";
    QTest::newRow("maker's form with line break") << markedPage("198.51.100.7\r\nX: y") << "";
    QTest::newRow("HTML page") << QByteArray("<html><body>198.51.100.7</body></html>") << "";
    QTest::newRow("error text") << QByteArray("rate limit exceeded") << "";
    QTest::newRow("IPv4 with port") << QByteArray("198.51.100.7:8080") << "";
    QTest::newRow("IPv4 with prefix") << QByteArray("198.51.100.7/24") << "";
    QTest::newRow("IPv6 in brackets") << QByteArray("[2001:db8::7]") << "";
    QTest::newRow("IPv6 with zone") << QByteArray("fe80::7%eth0") << "";
    QTest::newRow("two addresses") << QByteArray("198.51.100.7 198.51.100.8") << "";
    // Twelve address characters plus the NUL that the explicit length of 13 keeps.
    QTest::newRow("NUL after the address") << QByteArray("198.51.100.7\0", 13) << "";
    QTest::newRow("octet out of range") << QByteArray("198.51.100.256") << "";
    QTest::newRow("three octets") << QByteArray("198.51.100") << "";
    QTest::newRow("leading zero") << QByteArray("198.051.100.7") << "";
    QTest::newRow("empty") << QByteArray() << "";
    // A mebibyte of digits also shows that an oversized body counts as a failure.
    QTest::newRow("1 MiB of text") << QByteArray(1024 * 1024, '7') << "";
}

// The maker's page is 404, so services[0] is asked first; when its body is refused, services[1]
// must give 2001:db8::17, the ipv6 answer set in initTestCase.
void TestLookupServices::furtherServiceAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    m_page.answer(404, {});
    m_service.answer(QStringLiteral("answer"), body);
    const QStringList services = {m_service.url(QStringLiteral("answer")),
                                  m_service.url(QStringLiteral("ipv6"))};
    const LookupAnswer answer = lookUp(services);
    // Anything but an address is that service's failure: the next one is asked.
    if (expected.isEmpty())
        QCOMPARE(answer, (LookupAnswer{QStringLiteral("2001:db8::17"), services[1], {}}));
    else
        QCOMPARE(answer, (LookupAnswer{expected, services[0], {}}));
}

void TestLookupServices::servicesInTurn_data()
{
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<int>("answering"); // index into services, -1: none
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("first answers, the rest is not asked")
        << QStringList{"ipv4", "ipv6"} << 0 << QStringList{"/ipv4"};
    // "closed" has no server and "missing" has no answer set, but m_service still records the
    // "/missing" path; "ipv4" comes after the one that answers and is never asked.
    QTest::newRow("failures skipped in order")
        << QStringList{"closed", "html", "busy", "missing", "ipv6", "ipv4"} << 4
        << QStringList{"/html", "/busy", "/missing", "/ipv6"};
    QTest::newRow("certificate for another name")
        << QStringList{"wrong-name:ipv4", "ipv6"} << 1 << QStringList{"/ipv6"};
    // Only "/html" is recorded: "closed" fails at connect time and the wrong name fails in the
    // handshake.
    QTest::newRow("all failing") << QStringList{"closed", "html", "wrong-name:ipv4"} << -1
                                 << QStringList{"/html"};
    // An empty list still makes exactly one request to the maker's page, then returns no address.
    QTest::newRow("empty list") << QStringList{} << -1 << QStringList{};
}

void TestLookupServices::servicesInTurn()
{
    QFETCH(QStringList, services);
    QFETCH(int, answering);
    QFETCH(QStringList, asked);

    // A page without markers fails, so every row goes on to the further services.
    m_page.answer(200, "<html>keine Marken</html>");
    QStringList urls;
    for (const QString &service : services)
        urls.append(serviceUrl(service));
    const LookupAnswer answer = lookUp(urls);

    if (answering < 0) {
        // The empty text, as without further services.
        QCOMPARE(answer.address, QString());
        QCOMPARE(answer.service, QString());
    } else {
        QCOMPARE(answer.service, urls[answering]);
        QVERIFY(!answer.address.isEmpty());
    }
    QCOMPARE(m_service.receivedPaths(), asked);
    // A wrong certificate ends the handshake before any request is made.
    QVERIFY(m_wrongName.receivedPaths().isEmpty());
    // The maker's page is asked exactly once per lookup, whatever the services do.
    QCOMPARE(m_page.receivedRequests().size(), 1);
}

void TestLookupServices::failureOfTheLastPageAsked_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("reason"); // of the last service, or the maker's page without one

    const QString notAnAddress = QStringLiteral("Die Antwort ist keine IP-Adresse.");
    QTest::newRow("maker's 404") << 404 << QByteArray() << QStringList()
                                 << "Der Server antwortet mit HTTP-Status 404.";
    QTest::newRow("maker's empty page")
        << 200 << QByteArray() << QStringList() << "Die Seite ist leer.";
    QTest::newRow("maker's page without markers")
        << 200 << QByteArray("<html>keine Marken</html>") << QStringList()
        << "Die Seite enthält keine IP-Adresse.";
    QTest::newRow("maker's text with a line break")
        << 200 << markedPage("203.0.113.9\r\nX: y") << QStringList()
        << "Der Text der Seite ist keine IP-Adresse (zu lang oder mit Steuerzeichen).";
    QTest::newRow("service not listening") << 404 << QByteArray() << QStringList{"closed"}
                                           << "Keine Verbindung zum Server möglich: Verbindung "
                                              "abgelehnt.";
    QTest::newRow("service busy") << 404 << QByteArray() << QStringList{"busy"}
                                  << "Der Server antwortet mit HTTP-Status 503.";
    QTest::newRow("service's HTML page")
        << 404 << QByteArray() << QStringList{"html"} << notAnAddress;
    QTest::newRow("service's certificate for another name")
        << 404 << QByteArray() << QStringList{"wrong-name:ipv4"}
        << "Das Zertifikat des Servers wurde nicht angenommen: es gilt nicht für den Namen "
           "\"127.0.0.1\".";
    QTest::newRow("the last of several")
        << 404 << QByteArray() << QStringList{"busy", "closed", "html"} << notAnAddress;
}

// When nobody gives an address, the answer says why the page asked last gave none.
void TestLookupServices::failureOfTheLastPageAsked()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, services);
    QFETCH(QString, reason);

    m_page.answer(status, body);
    QStringList urls;
    for (const QString &service : services)
        urls.append(serviceUrl(service));
    // With no services the maker's page is the last page asked; for {"busy", "closed", "html"} it
    // is html's URL, so notAnAddress is expected, not the 503.
    const QString lastPage = urls.isEmpty() ? lookupPageUrl(m_page.host()) : urls.constLast();
    QCOMPARE(lookUp(urls), (LookupAnswer{{}, {}, lastPage + QStringLiteral(": ") + reason}));
}

void TestLookupServices::redirects_data()
{
    QTest::addColumn<QString>("first");         // "tls" or "plain": the server of the first hop
    QTest::addColumn<QStringList>("locations"); // of the hops; "plain:" or "closed" lead elsewhere
    QTest::addColumn<QByteArray>("body");       // empty: the request fails
    QTest::addColumn<QString>("error");

    const QStringList three = {"r2", "r3", "ipv4"};
    QTest::newRow("three redirects followed")
        << "tls" << three << QByteArray("198.51.100.23\n") << "";
    QTest::newRow("a fourth is refused")
        << "tls" << QStringList{"r2", "r3", "r4", "ipv4"} << QByteArray()
        << "Der Server leitet zu oft weiter (mehr als 3 Weiterleitungen).";
    QTest::newRow("from http to https")
        << "plain" << QStringList{"tls:ipv4"} << QByteArray("198.51.100.23\n") << "";
    QTest::newRow("from https to http is refused")
        << "tls" << QStringList{"plain:ipv4"} << QByteArray()
        << "Der Server leitet von einer verschlüsselten Verbindung (HTTPS) auf eine "
           "unverschlüsselte um.";
    QTest::newRow("target not listening: its reason, not the 302")
        << "tls" << QStringList{"closed"} << QByteArray()
        << "Keine Verbindung zum Server möglich: Verbindung abgelehnt.";
}

void TestLookupServices::redirects()
{
    QFETCH(QString, first);
    QFETCH(QStringList, locations);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    // Hop i is /r(i+1) on the server its predecessor names; the last location is the target.
    LookupServiceServer *server = first == QStringLiteral("tls") ? &m_service : &m_plain;
    // The first request always goes to the r1 path of the first hop's server.
    const QString start = server->url(QStringLiteral("r1"));
    // For three = {"r2", "r3", "ipv4"} on tls, r1 leads to r2, r2 to r3 and r3 to ipv4: three
    // redirects. Four locations add r4, which is the fourth redirect and is refused.
    for (qsizetype i = 0; i < locations.size(); ++i) {
        const QString &location = locations.at(i);
        // A "plain:" or "tls:" prefix changes the server for this hop and the ones after it;
        // otherwise the hop stays on the current server.
        LookupServiceServer *next = location.startsWith(QStringLiteral("plain:")) ? &m_plain
                                    : location.startsWith(QStringLiteral("tls:")) ? &m_service
                                                                                  : server;
        // Takes the text after the last colon, so "plain:ipv4" gives "ipv4"; "closed" is returned
        // whole and handled on the next line.
        const QString path = location.section(QLatin1Char(':'), -1);
        const QString url =
            location == QStringLiteral("closed") ? serviceUrl(location) : next->url(path);
        server->redirect(QStringLiteral("r%1").arg(i + 1), url);
        // The next hop's redirect is registered on the server that this location points to.
        server = next;
    }

    HttpRequest request;
    request.url = start;
    request.limits = testLimits();
    std::atomic_bool abort{false};
    const HttpResponse response = httpGet(request, abort);
    QCOMPARE(response.error, error);
    // Transferred is true only when no error is reported.
    QCOMPARE(response.transferred, error.isEmpty());
    QCOMPARE(response.body, body);
    // A refused hop's status would hide the reason (an update check shows the status first).
    QCOMPARE(response.status, error.isEmpty() ? 200 : 0);
    // The refused https-to-http hop must not send even its request to the plain server.
    if (locations.constLast().startsWith(QStringLiteral("plain:")))
        QVERIFY(m_plain.receivedPaths().isEmpty()); // nothing went out unencrypted
    // The "/ipv4" target of the fourth hop is never asked.
    if (locations.size() > 3)                       // the fourth redirect's target is never asked
        QVERIFY(!m_service.receivedPaths().contains(QStringLiteral("/ipv4")));
}

// The list must end once the total bound is spent, even though services remain.
void TestLookupServices::totalBoundEndsALongList()
{
    // Each service holds its answer back past the stall bound; unbounded, the list would take
    // at least 8 × 1 s.
    m_page.answer(404, {});
    m_service.answer(QStringLiteral("slow"), "198.51.100.23", 200, 30);
    // Eight copies of the same URL, so the first and the last service are the same and the failure
    // names services.constFirst().
    const QStringList services(8, m_service.url(QStringLiteral("slow")));

    QElapsedTimer clock;
    clock.start();
    // A 2500 ms total bound means at least two services are asked but not all eight.
    const LookupAnswer answer = lookUp(services, {}, std::chrono::milliseconds(2500));
    QCOMPARE(answer.address, QString());
    QCOMPARE(answer.failure, services.constFirst() + QStringLiteral(": Der Server antwortet nicht "
                                                                    "(Zeitüberschreitung)."));
    // Well below the eight seconds an unbounded list would take, with room for slow machines.
    QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    const qsizetype asked = m_service.receivedPaths().size();
    // At least two requests show that the list went on after the first timeout; fewer than eight
    // show that the bound ended it.
    QVERIFY2(asked >= 2 && asked < services.size(), qPrintable(QString::number(asked)));
}

void TestLookupServices::proxyAppliesToFurtherServices()
{
    Tinyproxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    m_page.answer(404, {});
    // The proxy host followed by a user and a password, used for both the maker's page and the
    // further services.
    const ProxySettings settings{proxy.host(), QStringLiteral("anna"), QStringLiteral("geheim")};

    // The service is asked through the proxy and still gives the same address and URL as a direct
    // request.
    QCOMPARE(lookUp({m_service.url(QStringLiteral("ipv4"))}, settings),
             (LookupAnswer{QStringLiteral("198.51.100.23"), m_service.url("ipv4"), {}}));
    // TLS through the proxy, certificate checked end to end.
    QVERIFY2(proxy.log().contains(QStringLiteral("CONNECT ") + m_service.host()),
             qPrintable(proxy.log()));
    // The maker's page gets the proxy user in its address; a stranger's service never does.
    QVERIFY(m_page.receivedRequests().constFirst().hasCredentials);
    QCOMPARE(m_service.receivedRequests().size(), 1);
    // The further service receives exactly one request, and it carries no Authorization header.
    QVERIFY(!m_service.receivedRequests().constFirst().hasAuthorization);
}

QTEST_GUILESS_MAIN(TestLookupServices)
#include "tst_lookupservices.moc"
