#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "support/eventlooptick.h"
#include "support/localservers.h"
#include "support/scopedenv.h"
#include "support/stalledstep.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray markedPage(const QByteArray &address)
{
    return "<html><body><p>IP-ADR" + address + "</p></body></html>";
}

// A marked page filled up with blanks to exactly size bytes.
QByteArray pageOfSize(qint64 size)
{
    QByteArray page = markedPage("203.0.113.7");
    page.append(QByteArray(size - page.size(), ' '));
    return page;
}

} // namespace

class TestIpLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void extractMarkedRule_data();
    void extractMarkedRule();
    void requestAddressCredentials_data();
    void requestAddressCredentials();

    void pageAnswers_data();
    void pageAnswers();
    void requestHeaders();
    void credentialsReachServer_data();
    void credentialsReachServer();
    void refusedConnection();
    void throughProxy_data();
    void throughProxy();
    void stalledServerKeepsEventLoopRunning();
    void tricklingServerIsCutByTotalBound();
    void abortStopsStalledLookup();

private:
    QString fetch(const QString &host, const ProxySettings &proxy = {});

    CurlGlobal m_curl;
    LookupPageServer m_page;
};

QString TestIpLookup::fetch(const QString &host, const ProxySettings &proxy)
{
    std::atomic_bool abort{false};
    return fetchPublicIp(host, proxy, abort).address;
}

void TestIpLookup::initTestCase()
{
    QVERIFY2(m_page.start(), qPrintable(m_page.errorString()));
}

void TestIpLookup::init()
{
    m_page.serveRealPage();
    m_page.clearReceived();
}

void TestIpLookup::extractMarkedRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("scanFirst");
    QTest::addColumn<QString>("expected");

    const QString ip = QStringLiteral("IP");
    QTest::newRow("address") << "<p>IP ADR203.0.113.7</p>" << ip << "203.0.113.7";
    QTest::newRow("blank kept") << "IP ADR 203.0.113.7</p>" << ip << " 203.0.113.7";
    QTest::newRow("ADR only before IP") << "ADR203.0.113.7</p> IP" << ip << "";
    QTest::newRow("first ADR after IP") << "ADR1.1.1.1</ IP ADR2.2.2.2</" << ip << "2.2.2.2";
    QTest::newRow("first IP counts") << "IP ADR1.1.1.1</ IP ADR2.2.2.2</" << ip << "1.1.1.1";
    QTest::newRow("</ before ADR ignored") << "</ IP </ ADR203.0.113.7</" << ip << "203.0.113.7";
    QTest::newRow("small letters") << "ip adr203.0.113.7</p>" << ip << "";
    QTest::newRow("mixed case") << "Ip Adr203.0.113.7</p>" << ip << "";
    QTest::newRow("markup in between")
        << "IP ADR203.0.113.7<br>\n<b>x</b>" << ip << "203.0.113.7<br>\n<b>x";
    QTest::newRow("</ right after ADR") << "IP ADR</p>203.0.113.7</p>" << ip << "";
    QTest::newRow("no </") << "IP ADR203.0.113.7" << ip << "";
    QTest::newRow("no ADR") << "IP 203.0.113.7</p>" << ip << "";
    QTest::newRow("markers touching") << "IPADR5</" << ip << "5";
    QTest::newRow("empty scanFirst") << "ADR203.0.113.7</" << QString() << "203.0.113.7";
    QTest::newRow("empty text") << "" << ip << "";
}

void TestIpLookup::extractMarkedRule()
{
    QFETCH(QString, text);
    QFETCH(QString, scanFirst);
    QFETCH(QString, expected);
    QCOMPARE(extractMarked(text, scanFirst, QStringLiteral("ADR"), QStringLiteral("</")), expected);
}

void TestIpLookup::requestAddressCredentials_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    const QString url = QStringLiteral("http://ip.example:8080/myip.php");
    QTest::newRow("no user") << url << ""
                             << "geheim" << url;
    QTest::newRow("plain") << url << "anna"
                           << "geheim"
                           << "http://anna:geheim@ip.example:8080/myip.php";
    QTest::newRow("reserved characters")
        << url << "an@na"
        << "p@ss:w/rd?#%"
        << "http://an%40na:p%40ss%3Aw%2Frd%3F%23%25@ip.example:8080/myip.php";
    QTest::newRow("non-ASCII") << url << "jörg"
                               << ""
                               << "http://j%C3%B6rg:@ip.example:8080/myip.php";
    QTest::newRow("scheme in capitals") << "HTTP://ip.example/myip.php"
                                        << "anna"
                                        << "geheim"
                                        << "http://anna:geheim@ip.example/myip.php";
    QTest::newRow("other scheme") << "https://ip.example/myip.php"
                                  << "anna"
                                  << "geheim"
                                  << "https://ip.example/myip.php";
}

void TestIpLookup::requestAddressCredentials()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    for (const QString &server : {QString(), QStringLiteral("127.0.0.1:3128")})
        QCOMPARE(requestAddress(url, ProxySettings{server, user, password}), expected);
}

void TestIpLookup::pageAnswers_data()
{
    QTest::addColumn<int>("status"); // 0: the real page
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("expected");

    const QByteArray marked = markedPage("203.0.113.7");
    const QString address = QStringLiteral("203.0.113.7");
    const qint64 limit = HttpLimits{}.maxBodyBytes;

    QTest::newRow("real page") << 0 << QByteArray() << QByteArray() << "127.0.0.1";
    QTest::newRow("299 taken") << 299 << marked << QByteArray() << address;
    QTest::newRow("300 refused") << 300 << marked << QByteArray() << "";
    QTest::newRow("404 refused") << 404 << marked << QByteArray() << "";
    QTest::newRow("500 taken") << 500 << marked << QByteArray() << address;
    QTest::newRow("501 refused") << 501 << marked << QByteArray() << "";
    QTest::newRow("redirect followed")
        << 302 << QByteArray() << QByteArray("/real/myip.php") << "127.0.0.1";
    QTest::newRow("redirect loop") << 302 << QByteArray() << QByteArray("/myip.php") << "";
    QTest::newRow("bytes above 127 are Latin-1")
        << 200 << markedPage("\x80\xa0\xe4\xff") << QByteArray()
        << QString::fromUtf16(u"\u0080\u00a0\u00e4\u00ff");
    QTest::newRow("body of the limit") << 200 << pageOfSize(limit) << QByteArray() << address;
    QTest::newRow("body over the limit") << 200 << pageOfSize(limit + 1) << QByteArray() << "";
}

void TestIpLookup::pageAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, location);
    QFETCH(QString, expected);

    if (status != 0) {
        LookupPageServer::Headers headers;
        if (!location.isEmpty())
            headers.append({"Location", location});
        m_page.answer(status, body, headers);
    }
    QCOMPARE(fetch(m_page.host()), expected);
}

void TestIpLookup::requestHeaders()
{
    QCOMPARE(fetch(m_page.host()), QStringLiteral("127.0.0.1"));
    const QList<ReceivedRequest> received = m_page.receivedRequests();
    QCOMPARE(received.size(), 1);
    const ReceivedRequest &request = received.constFirst();
    QCOMPARE(request.method, QStringLiteral("GET"));
    QCOMPARE(request.uri, QStringLiteral("/myip.php"));
    QCOMPARE(request.header(QStringLiteral("User-Agent")), QStringLiteral("WebData"));
    QCOMPARE(request.header(QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    QCOMPARE(request.header(QStringLiteral("Pragma")), QStringLiteral("no-cache"));
    QVERIFY(!request.hasCredentials);
}

void TestIpLookup::credentialsReachServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("plain") << "anna"
                           << "geheim";
    // Inserted unescaped, this password would send the request to 127.0.0.1:1.
    QTest::newRow("reserved characters") << "an@na"
                                         << "p@127.0.0.1:1/x";
    QTest::newRow("percent, blank, umlaut") << "jörg m"
                                            << "100%#?ü";
    QTest::newRow("empty password") << "anna"
                                    << "";
}

void TestIpLookup::credentialsReachServer()
{
    QFETCH(QString, user);
    QFETCH(QString, password);

    // The real page answering proves the request reached this server.
    QCOMPARE(fetch(m_page.host(), ProxySettings{QString(), user, password}),
             QStringLiteral("127.0.0.1"));
    const QList<ReceivedRequest> received = m_page.receivedRequests();
    QCOMPARE(received.size(), 1);
    QVERIFY(received.constFirst().hasCredentials);
    QCOMPARE(received.constFirst().user, user);
    QCOMPARE(received.constFirst().password, password);
}

void TestIpLookup::refusedConnection()
{
    const quint16 closedPort = LocalServers::freePort();
    QCOMPARE(fetch(QStringLiteral("127.0.0.1:") + QString::number(closedPort)), QString());
}

void TestIpLookup::throughProxy_data()
{
    QTest::addColumn<bool>("named"); // else the environment's proxy, as the system's setting

    QTest::newRow("named proxy") << true;
    QTest::newRow("environment proxy") << false;
}

void TestIpLookup::throughProxy()
{
    QFETCH(bool, named);

    Tinyproxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    // A no_proxy entry must not route around a named proxy.
    ScopedEnv noProxy("no_proxy", named ? QByteArray("127.0.0.1") : QByteArray());
    ScopedEnv noProxyUpper("NO_PROXY", QByteArray());
    ScopedEnv httpProxy("http_proxy", named ? QByteArray() : ("http://" + proxy.host().toLatin1()));

    QCOMPARE(fetch(m_page.host(), ProxySettings{named ? proxy.host() : QString(), {}, {}}),
             QStringLiteral("127.0.0.1"));
    const QString request = QStringLiteral("GET ") + m_page.pageUrl();
    QVERIFY2(proxy.log().contains(request), qPrintable(proxy.log()));
}

void TestIpLookup::stalledServerKeepsEventLoopRunning()
{
    StallServer stall;
    QVERIFY(stall.start());
    HttpIpLookup lookup(stall.host(),
                        HttpLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(400),
                                   HttpLimits{}.maxBodyBytes});
    EventLoopTicks ticks;

    QElapsedTimer clock;
    clock.start();
    const std::optional<LookupAnswer> result = lookup.lookup({}, {});
    const qint64 elapsed = clock.elapsed();

    QVERIFY(result);
    QCOMPARE(*result,
             lookupFailure(lookupPageUrl(stall.host()), QStringLiteral("Der Server antwortet nicht "
                                                                       "(Zeitüberschreitung).")));
    QVERIFY2(elapsed >= 350 && elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
}

void TestIpLookup::tricklingServerIsCutByTotalBound()
{
    // One byte every 100 ms never trips the stall bound.
    QTcpServer trickle;
    QVERIFY(trickle.listen(QHostAddress::LocalHost));
    QTimer drip;
    connect(&trickle, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = trickle.nextPendingConnection();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nIP");
        connect(&drip, &QTimer::timeout, socket, [socket] { socket->write("A"); });
        drip.start(100);
    });
    HttpLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    limits.stallTimeout = std::chrono::milliseconds(400);
    limits.totalTimeout = std::chrono::milliseconds(1200);
    HttpIpLookup lookup(QStringLiteral("127.0.0.1:%1").arg(trickle.serverPort()), limits);

    QElapsedTimer clock;
    clock.start();
    const std::optional<LookupAnswer> result = lookup.lookup({}, {});
    QVERIFY(result);
    QCOMPARE(result->address, QString());
    QVERIFY2(result->failure.endsWith(QStringLiteral(": Der Server antwortet nicht "
                                                     "(Zeitüberschreitung).")),
             qPrintable(result->failure));
    QVERIFY2(clock.elapsed() >= 1100 && clock.elapsed() < 3000,
             qPrintable(QString::number(clock.elapsed())));
}

void TestIpLookup::abortStopsStalledLookup()
{
    StallServer stall;
    QVERIFY(stall.start());
    QString result = QStringLiteral("unset");
    std::exception_ptr ending;
    if (!abortsWithinOneSecond(
            [&](const std::atomic_bool &abort) {
                result = fetchPublicIp(stall.host(), {}, abort).address;
            },
            [&stall] { return stall.hasConnection(); }, &ending))
        return;
    QVERIFY(!ending);
    QCOMPARE(result, QString());
}

QTEST_MAIN(TestIpLookup)
#include "tst_iplookup.moc"
