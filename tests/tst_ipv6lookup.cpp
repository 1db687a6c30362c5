#include "monitor/iplookup.h"
#include "monitor/lookupservices.h"
#include "net/curltransfer.h"
#include "support/localservers.h"
#include "support/scopedenv.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {} // namespace

// The IPv6 services: python's http.server on ::1, beside one on 127.0.0.1.
class TestIpv6Lookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void globalAddresses_data();
    void globalAddresses();
    void serviceAnswers_data();
    void serviceAnswers();
    void onlyOverIpv6_data();
    void onlyOverIpv6();
    void testBuildAsksOnlyIpv6Loopback_data();
    void testBuildAsksOnlyIpv6Loopback();
    void stalledServiceThenNext();
    void bothFamiliesAtOnce();
    void neverThroughAProxy_data();
    void neverThroughAProxy();

private:
    CurlGlobal m_curl;
    LookupServiceServer m_ipv6;
    LookupServiceServer m_ipv4;
};

void TestIpv6Lookup::initTestCase()
{
    // Must come before start so that this server binds ::1 rather than the IPv4 loopback its twin
    // uses.
    m_ipv6.listenOnIpv6();
    QVERIFY2(m_ipv6.start(), qPrintable(m_ipv6.errorString()));
    QVERIFY2(m_ipv4.start(), qPrintable(m_ipv4.errorString()));
    QVERIFY(m_ipv6.url(QStringLiteral("x")).startsWith(QStringLiteral("http://[::1]:")));
}

// Runs before each test function and data row, so an earlier test's requests cannot satisfy or
// spoil a receivedPaths comparison.
void TestIpv6Lookup::init()
{
    m_ipv6.clearReceived();
    m_ipv4.clearReceived();
}

// An empty accepted column means the text is refused; only addresses inside 2000::/3 pass, and
// each row probes one edge of that rule or one malformed shape.
void TestIpv6Lookup::globalAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accepted");

    QTest::newRow("global") << "2001:db8::7"
                            << "2001:db8::7";
    // Shows the normalisation: the capitals are lowered, leading zeros are dropped and the six
    // zero groups fold into ::, so 2001:0DB8:0000:0000:0000:0000:0000:0007 becomes 2001:db8::7.
    QTest::newRow("long form in capitals") << "2001:0DB8:0000:0000:0000:0000:0000:0007"
                                           << "2001:db8::7";
    // 2000::/3 covers every first group from 2000 to 3fff, so 3fff:ffff::1 is the top edge and
    // 1fff::1 on the next row falls just below it.
    QTest::newRow("top of 2000::/3") << "3fff:ffff::1"
                                     << "3fff:ffff::1";
    QTest::newRow("below 2000::/3") << "1fff::1"
                                    << "";
    QTest::newRow("loopback") << "::1"
                              << "";
    QTest::newRow("unspecified") << "::"
                                 << "";
    QTest::newRow("link-local") << "fe80::1"
                                << "";
    QTest::newRow("unique-local") << "fd12:3456::1"
                                  << "";
    QTest::newRow("multicast") << "ff02::1"
                               << "";
    // The mapped form carries an IPv4 address and starts with zero groups, so it lies outside
    // 2000::/3 as well.
    QTest::newRow("IPv4-mapped") << "::ffff:198.51.100.7"
                                 << "";
    QTest::newRow("IPv4") << "198.51.100.7"
                          << "";
    QTest::newRow("prefix only") << "2001:db8::/64"
                                 << "";
    // A zone suffix, brackets or a prefix length make the text not a plain address, so it is
    // refused rather than trimmed.
    QTest::newRow("with zone") << "2001:db8::7%eth0"
                               << "";
    QTest::newRow("in brackets") << "[2001:db8::7]"
                                 << "";
}

void TestIpv6Lookup::globalAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, accepted);
    QCOMPARE(globalIpv6Address(text), accepted);
}

// Each body is served verbatim from /ip on the ::1 service; an empty address column means no
// usable address should come out of it.
void TestIpv6Lookup::serviceAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");

    QTest::newRow("global, line break") << QByteArray("2001:DB8::17\n") << "2001:db8::17";
    // The address follows the IP-ADR marker inside HTML and is still picked out of the markup.
    QTest::newRow("maker's form") << QByteArray(
                                         "<html><body><p>IP-ADR2001:db8::18</p></body></html>")
                                  << "2001:db8::18";
    QTest::newRow("IPv4 address over IPv6") << QByteArray("198.51.100.7") << "";
    QTest::newRow("link-local") << QByteArray("fe80::1\n") << "";
    QTest::newRow("IPv4-mapped") << QByteArray("::ffff:198.51.100.7") << "";
    QTest::newRow("prefix only") << QByteArray("2001:db8:1::/48") << "";
}

// Besides the address itself, this checks that the answer is consistent: service is filled exactly
// when an address was found, failure exactly when none was, and exactly one request for /ip went
// out, with no retry.
void TestIpv6Lookup::serviceAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    m_ipv6.answer(QStringLiteral("ip"), body);
    std::atomic_bool abort{false};
    const LookupAnswer answer =
        fetchIpv6FromService(m_ipv6.url(QStringLiteral("ip")), abort, testLimits());
    QCOMPARE(answer.address, address);
    QCOMPARE(answer.service.isEmpty(), address.isEmpty());
    QCOMPARE(answer.failure.isEmpty(), !address.isEmpty());
    QCOMPARE(m_ipv6.receivedPaths(), QStringList{QStringLiteral("/ip")});
}

void TestIpv6Lookup::onlyOverIpv6_data()
{
    QTest::addColumn<QString>("host"); // names the IPv4-only service
    // The name has both families: only ::1 may be tried, where nothing listens on that port.
    QTest::newRow("localhost") << QStringLiteral("localhost");
    // A literal IPv4 address has no IPv6 form at all, so an IPv6-only request has nothing it may
    // connect to.
    QTest::newRow("IPv4 literal") << QStringLiteral("127.0.0.1");
}

// A service reached only over IPv4 reports the IPv4 address, however it writes it: it is never
// asked.
void TestIpv6Lookup::onlyOverIpv6()
{
    QFETCH(QString, host);
    m_ipv4.answer(QStringLiteral("ip"), "2001:db8::19");
    HttpRequest request;
    request.url = QStringLiteral("http://%1:%2/ip").arg(host).arg(m_ipv4.port());
    request.ipv6Only = true;
    request.limits = testLimits();
    std::atomic_bool abort{false};
    // Nothing was transferred, because the only allowed family has no listener behind this URL.
    QVERIFY(!httpGet(request, abort).transferred);
    std::atomic_bool abortService{false};
    // The service lookup gets its own flag and is asked for the same URL, and it must come back
    // without an address too.
    QVERIFY(fetchIpv6FromService(request.url, abortService, testLimits()).address.isEmpty());
    // The IPv4 service saw no request at all, so its IPv6-looking answer can never be the source
    // of an address.
    QCOMPARE(m_ipv4.receivedPaths(), QStringList());
}

void TestIpv6Lookup::testBuildAsksOnlyIpv6Loopback_data()
{
    QTest::addColumn<QString>("path"); // asked on ::1; empty: localhost asked straight

    QTest::newRow("another name for this machine") << QString();
    QTest::newRow("a redirect to it") << QStringLiteral("weg");
}

// A test build asks only ::1, also where a redirect leads. localhost, over IPv6 only, would reach
// the service on ::1 all the same.
void TestIpv6Lookup::testBuildAsksOnlyIpv6Loopback()
{
    QFETCH(QString, path);
    // Same port and path as the ::1 service's /ip, with only the host swapped for localhost, so
    // over IPv6 it would reach that very server.
    QUrl elsewhere(m_ipv6.url(QStringLiteral("ip")));
    elsewhere.setHost(QStringLiteral("localhost"));
    m_ipv6.answer(QStringLiteral("ip"), "2001:db8::42");
    m_ipv6.redirect(QStringLiteral("weg"), elsewhere.toString());
    const QString url = path.isEmpty() ? elsewhere.toString() : m_ipv6.url(path);

    std::atomic_bool abort{false};
    // In both rows the failure names the URL passed in, and address and service stay empty; in the
    // redirect row that is the ::1 URL, even though the refused host is only the redirect's
    // target.
    QCOMPARE(fetchIpv6FromService(url, abort, testLimits()),
             (LookupAnswer{{},
                           {},
                           url + QStringLiteral(": verweigert, dieser Testaufbau fragt "
                                                "nur ::1.")}));
    // Checked with contains rather than equality, because in the redirect row /weg itself may have
    // been requested on ::1.
    QVERIFY(!m_ipv6.receivedPaths().contains(QStringLiteral("/ip")));
}

// A service that never answers costs its own bounds; the next one in the list is asked.
void TestIpv6Lookup::stalledServiceThenNext()
{
    m_ipv6.answer(QStringLiteral("stall"), "2001:db8::20", 200, 10);
    m_ipv6.answer(QStringLiteral("ip"), "2001:db8::21");
    std::atomic_bool abort{false};
    // lookUpPublicIpv6 asks the URLs in list order; the service field naming the second URL proves
    // the address came from it and not from the stalled one.
    const LookupAnswer answer =
        lookUpPublicIpv6({m_ipv6.url(QStringLiteral("stall")), m_ipv6.url(QStringLiteral("ip"))},
                         abort, testLimits());
    QCOMPARE(answer.address, QStringLiteral("2001:db8::21"));
    QCOMPARE(answer.service, m_ipv6.url(QStringLiteral("ip")));
}

// The IPv4 service answers only once the IPv6 service has been asked: asked one after the
// other, the IPv4 lookup would run into its bound and find nothing.
void TestIpv6Lookup::bothFamiliesAtOnce()
{
    // The marker path lives in a temporary folder that is removed with it at the end of the test.
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("ipv6-asked"));
    m_ipv4.answer(QStringLiteral("ip"), "198.51.100.40");
    // The same file path links the two servers: m_ipv6 takes it in the second slot and m_ipv4 in
    // the third, which is how the IPv4 answer is held back until the IPv6 service has been asked.
    m_ipv4.coordinate(QStringLiteral("ip"), {}, asked);
    m_ipv6.answer(QStringLiteral("ip"), "2001:db8::40");
    m_ipv6.coordinate(QStringLiteral("ip"), asked, {});
    // The maker's page: a port where nothing listens.
    const QString noPage = QStringLiteral("127.0.0.1:%1").arg(LocalServers::freePort());
    HttpLimits limits = testLimits();
    // The stall bound is raised to 20000 ms so that the held IPv4 request has room while the IPv6
    // request, running alongside it, releases it.
    limits.stallTimeout = std::chrono::milliseconds(20000);
    HttpIpLookup lookup(noPage, limits);

    const std::optional<DualLookupAnswer> answers = lookup.lookupBoth(
        {}, {m_ipv4.url(QStringLiteral("ip"))}, {m_ipv6.url(QStringLiteral("ip"))});
    // The coordination is cleared before any check, because a failing QVERIFY returns at once and
    // would otherwise leave the shared servers linked for later tests.
    m_ipv4.coordinate(QStringLiteral("ip"), {}, {});
    m_ipv6.coordinate(QStringLiteral("ip"), {}, {});
    QVERIFY(answers);
    QCOMPARE(answers->ipv4.address, QStringLiteral("198.51.100.40"));
    QCOMPARE(answers->ipv6.address, QStringLiteral("2001:db8::40"));
}

void TestIpv6Lookup::neverThroughAProxy_data()
{
    QTest::addColumn<QByteArray>("variable"); // the system's proxy setting, else a named proxy

    QTest::newRow("http_proxy") << QByteArray("http_proxy");
    QTest::newRow("all_proxy") << QByteArray("all_proxy");
    QTest::newRow("named proxy") << QByteArray();
}

// A proxy would report its own address: the ::1 service is asked straight, past a proxy where
// nothing listens.
void TestIpv6Lookup::neverThroughAProxy()
{
    QFETCH(QByteArray, variable);
    // A port where nothing listens: any request routed through this proxy would fail, so an
    // address arriving proves the proxy was bypassed.
    const QString deadProxy = QStringLiteral("127.0.0.1:%1").arg(LocalServers::freePort());
    // The environment rows point the variable at the dead proxy; the named-proxy row sets
    // http_proxy with an empty value instead.
    ScopedEnv systemProxy(variable.isEmpty() ? "http_proxy" : variable.constData(),
                          variable.isEmpty() ? QByteArray() : "http://" + deadProxy.toLatin1());
    // Only the named-proxy row puts the dead proxy into the settings passed to lookupBoth; the
    // other rows leave it empty, so only the environment names a proxy.
    const ProxySettings named{variable.isEmpty() ? deadProxy : QString(), {}, {}};
    m_ipv6.answer(QStringLiteral("ip"), "2001:db8::41");
    const QString noPage = QStringLiteral("127.0.0.1:%1").arg(LocalServers::freePort());
    HttpIpLookup lookup(noPage, testLimits());

    const std::optional<DualLookupAnswer> answers =
        lookup.lookupBoth(named, {}, {m_ipv6.url(QStringLiteral("ip"))});
    QVERIFY(answers);
    QCOMPARE(answers->ipv6.address, QStringLiteral("2001:db8::41"));
    // Exactly one request for /ip arrived, and it came straight to the ::1 service.
    QCOMPARE(m_ipv6.receivedPaths(), QStringList{QStringLiteral("/ip")});
}

QTEST_GUILESS_MAIN(TestIpv6Lookup)
#include "tst_ipv6lookup.moc"
