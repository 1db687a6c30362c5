#include "monitor/connectionstate.h"
#include "store/inifile.h"
#include "store/settings.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/throwawayca.h"

#include <QDir>
#include <QTcpSocket>
#include <QtTest>
#include <csignal>

// The real program with nothing at the maker's lookup host: a further service of the user's
// list, over HTTPS with a certificate of a CA made here, gives the address.
class TestLookupEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void furtherServiceWhenMakersHostIsUnreachable_data();
    void furtherServiceWhenMakersHostIsUnreachable();
};

void TestLookupEndToEnd::furtherServiceWhenMakersHostIsUnreachable_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("IPv4") << QByteArray("203.0.113.45\n");
    // A dual-stack service's form of the same address is stored, shown and sent as IPv4.
    QTest::newRow("IPv4-mapped IPv6") << QByteArray("::ffff:203.0.113.45\n");
}

void TestLookupEndToEnd::furtherServiceWhenMakersHostIsUnreachable()
{
    QFETCH(QByteArray, body);
    if (ProgramRun::lookupPort() == 0)
        QSKIP("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    if (!InterfaceConnectionState().isConnected()) {
        if (qgetenv("CI") == "true")
            QFAIL("no network interface is up: the program would not look up");
        QSKIP("no network interface: the program does not look up");
    }
    // Nothing listens on the maker's port: the lookup page cannot be reached.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), ProgramRun::lookupPort());
    QVERIFY(!probe.waitForConnected(2000));

    ThrowawayCa ca;
    QVERIFY2(ca.create() && ca.issue(QStringLiteral("lokal"), QStringLiteral("IP:127.0.0.1")),
             qPrintable(ca.errorString()));
    qputenv("SSL_CERT_FILE", ca.caFile().toLocal8Bit()); // inherited by the program
    LookupServiceServer service;
    service.useTls(ca.certificateFile(QStringLiteral("lokal")),
                   ca.keyFile(QStringLiteral("lokal")));
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    service.answer(QStringLiteral("ip"), body);

    ProgramRun program;
    const QString dataPath = program.homeFolder() + QStringLiteral("/.local/share/QuilmIP/");
    QVERIFY(QDir().mkpath(dataPath));
    {
        IniFile ini(settingsIniPath(dataPath));
        ini.WriteBool(QStringLiteral("Einstellungen"), QStringLiteral("InformOnStart"), true);
        ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("OldIP"),
                        QStringLiteral("198.51.100.4"));
        ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("Lookup"),
                        service.url(QStringLiteral("ip")));
    }
    QVERIFY(program.start());

    // The notification of the changed address writes IP.txt and saves the log book.
    const QString addressFile = program.programFile(QStringLiteral("IP.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(addressFile), QByteArray("203.0.113.45\r\n"), 15000);
    QTRY_VERIFY(program.logLines().size() >= 3);
    const QStringList lines = program.logLines();
    QVERIFY2(lines[1].endsWith(QStringLiteral(" IP: 203.0.113.45")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(service.receivedPaths(), QStringList{QStringLiteral("/ip")});

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    QVERIFY(program.logLines().filter(QStringLiteral(" Info bei Programmstart erledigt")).size() ==
            1);
    const IniFile saved(settingsIniPath(dataPath));
    QCOMPARE(saved.ReadString(QStringLiteral("Einstellungen"), QStringLiteral("OldIP"), {}),
             QStringLiteral("203.0.113.45"));
    QCOMPARE(saved.ReadString(QStringLiteral("Einstellungen"), QStringLiteral("Lookup"), {}),
             service.url(QStringLiteral("ip")));
}

QTEST_GUILESS_MAIN(TestLookupEndToEnd)
#include "tst_lookup_e2e.moc"
