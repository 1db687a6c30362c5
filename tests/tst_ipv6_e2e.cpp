#include "store/inifile.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/ftpserver.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/skiporfail.h"
#include "support/testfiles.h"

#include <QDir>
#include <QtTest>
#include <csignal>

// The real program watching both families: the maker's page on 127.0.0.1, an IPv6 service on
// ::1 and an FTP server. The IPv6 address changes, then the IPv4 one, each found by a periodic
// check (one a minute): one upload run per change, each with both files.
class TestIpv6EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void bothFamiliesChangingInTurn();
};

namespace {

void writeSettings(const ProgramRun &program, const QString &ipv6Service, quint16 ftpPort)
{
    QDir().mkpath(program.dataFolder());
    IniFile ini(settingsIniPath(program.dataFolder() + u'/'));
    const QString general = QStringLiteral("Einstellungen");
    ini.WriteInteger(general, QStringLiteral("Interval"), 1);
    // The real page reports the address the request came from.
    ini.WriteString(general, QStringLiteral("OldIP"), QStringLiteral("127.0.0.1"));
    ini.WriteBool(general, QStringLiteral("IPv6"), true);
    ini.WriteString(general, QStringLiteral("LookupV6"), ipv6Service);
    ini.WriteString(general, QStringLiteral("OldIPv6"), QStringLiteral("2001:db8::1"));
    const QString ftp = QStringLiteral("FTP");
    ini.WriteBool(ftp, QStringLiteral("active"), true);
    ini.WriteString(ftp, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.WriteString(ftp, QStringLiteral("User"), FtpServer::user());
    ini.WriteString(ftp, QStringLiteral("Password"),
                    IniFile::quotedWhereNeeded(myCoder(FtpServer::password(), CoderKey, false)));
    ini.WriteString(ftp, QStringLiteral("Target"), QStringLiteral("/IP.txt"));
    ini.WriteInteger(ftp, QStringLiteral("Port"), ftpPort);
}

int uploadsOf(const FtpServer &ftp, const QString &file)
{
    return ftp.receivedCommands().filter(QStringLiteral("STOR /") + file).size();
}

} // namespace

void TestIpv6EndToEnd::bothFamiliesChangingInTurn()
{
    if (ProgramRun::lookupPort() == 0)
        QUILMIP_SKIP_OR_FAIL("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    LookupServiceServer ipv6;
    ipv6.listenOnIpv6();
    QVERIFY2(ipv6.start(), qPrintable(ipv6.errorString()));
    ipv6.answer(QStringLiteral("ip"), "2001:db8::2\n");
    FtpServer ftp;
    QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));

    ProgramRun program;
    writeSettings(program, ipv6.url(QStringLiteral("ip")), ftp.port());
    QVERIFY(program.start());
    // The first check at start announces nothing; the first periodic one finds the IPv6 change.
    constexpr int minuteAndMore = 90000;
    QTRY_VERIFY_WITH_TIMEOUT(uploadsOf(ftp, QStringLiteral("IPv6.txt")) == 1, minuteAndMore);
    QTRY_COMPARE(readBytes(ftp.homePath() + QStringLiteral("/IPv6.txt")),
                 QByteArray("2001:db8::2\r\n"));
    QCOMPARE(readBytes(ftp.homePath() + QStringLiteral("/IP.txt")), QByteArray("127.0.0.1\r\n"));

    page.answer(200, "<html><body><p>IP-ADR198.51.100.9</p></body></html>");
    QTRY_VERIFY_WITH_TIMEOUT(uploadsOf(ftp, QStringLiteral("IP.txt")) == 2, minuteAndMore);
    QTRY_COMPARE(readBytes(ftp.homePath() + QStringLiteral("/IP.txt")),
                 QByteArray("198.51.100.9\r\n"));
    QCOMPARE(readBytes(program.programFile(QStringLiteral("IPv6.txt"))),
             QByteArray("2001:db8::2\r\n"));

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QStringList lines = program.logLines();
    const QString all = lines.join(u'\n');
    QCOMPARE(lines.filter(QStringLiteral(" FTP-Upload ok")).size(), 2);
    QCOMPARE(uploadsOf(ftp, QStringLiteral("IPv6.txt")), 2);
    // Every check names both addresses, the IPv6 line right after the IPv4 one.
    const qsizetype checks = lines.filter(QStringLiteral(" IP: ")).size();
    QVERIFY2(checks >= 3, qPrintable(all));
    QCOMPARE(lines.filter(QStringLiteral(" IPv6: 2001:db8::2")).size(), checks);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral(" IP: ")))
            QVERIFY2(i + 1 < lines.size() && lines[i + 1].endsWith(" IPv6: 2001:db8::2"),
                     qPrintable(all));
    const QByteArray settings = readBytes(settingsIniPath(program.dataFolder() + u'/'));
    QVERIFY2(settings.contains("aktuelleIPv6=2001:db8::2\r\n"), settings.constData());
}

QTEST_GUILESS_MAIN(TestIpv6EndToEnd)
#include "tst_ipv6_e2e.moc"
