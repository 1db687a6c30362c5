#include "store/inifile.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/ftpserver.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/smtpserver.h"
#include "support/testfiles.h"

#include <QDir>
#include <QtTest>
#include <csignal>

// The real program with real servers: the notification at start reaches the FTP and SMTP
// servers on their standard ports.
class TestNotifyEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void notificationAtStartUploadsAndMails();
};

namespace {
void writeSettings(const QString &home)
{
    const QString dataPath = home + QStringLiteral("/.local/share/QuilmIP/");
    QDir().mkpath(dataPath);
    IniFile ini(settingsIniPath(dataPath));
    ini.WriteBool(QStringLiteral("Einstellungen"), QStringLiteral("InformOnStart"), true);
    ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("OldIP"),
                    QStringLiteral("198.51.100.4"));
    ini.WriteBool(QStringLiteral("EMAIL"), QStringLiteral("active"), true);
    ini.WriteString(QStringLiteral("EMAIL"), QStringLiteral("Adresse"),
                    QStringLiteral("quilmip@beispiel.example"));
    ini.WriteString(QStringLiteral("EMAIL"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    ini.WriteBool(QStringLiteral("EMAIL"), QStringLiteral("Authent"), false);
    ini.WriteString(QStringLiteral("EMAIL"), QStringLiteral("Rec"),
                    QStringLiteral("anna@beispiel.example; Bernd <bernd@beispiel.example>"));
    ini.WriteBool(QStringLiteral("FTP"), QStringLiteral("active"), true);
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("User"), FtpServer::user());
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Password"),
                    IniFile::quotedWhereNeeded(myCoder(FtpServer::password(), CoderKey, false)));
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Target"), QStringLiteral("/IP.txt"));
}
} // namespace

void TestNotifyEndToEnd::notificationAtStartUploadsAndMails()
{
    if (ProgramRun::lookupPort() == 0)
        QSKIP("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    // The program speaks to the standard ports; without the right to bind them there is no test.
    SmtpServer smtp;
    if (!smtp.start(25))
        QSKIP("port 25 on 127.0.0.1 is not free");
    FtpServer ftp;
    if (!ftp.start(21))
        QSKIP("port 21 on 127.0.0.1 is not free");

    ProgramRun program;
    writeSettings(program.homeFolder());
    QVERIFY(program.start());
    QTRY_VERIFY_WITH_TIMEOUT(!smtp.received().isEmpty(), 15000);

    const SmtpServer::Message message = smtp.received().constFirst();
    QCOMPARE(message.mailFrom, QStringLiteral("quilmip@beispiel.example"));
    QCOMPARE(message.rcptTos, (QStringList{"anna@beispiel.example", "bernd@beispiel.example"}));
    QVERIFY(message.content.contains("Subject: IP-Adresse: 127.0.0.1\r\n"));
    QVERIFY(message.content.contains(" Neue IP Adresse: 127.0.0.1"));
    // The upload came first and equals the program's IP.txt byte for byte.
    QCOMPARE(readBytes(ftp.homePath() + QStringLiteral("/IP.txt")), QByteArray("127.0.0.1\r\n"));
    QCOMPARE(readBytes(program.programFile(QStringLiteral("IP.txt"))), QByteArray("127.0.0.1\r\n"));

    // The run saved the log book at its end.
    QTRY_VERIFY(program.logLines().size() >= 5);
    const QStringList lines = program.logLines();
    const QStringList expectedEnds = {" Programmstart", " IP: 127.0.0.1", " Startausführung",
                                      " FTP-Upload ok", " Email gesendet"};
    for (int i = 0; i < expectedEnds.size(); ++i)
        QVERIFY2(lines[i].endsWith(expectedEnds[i]), qPrintable(lines.join(QLatin1Char('\n'))));

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QStringList atExit = program.logLines();
    QVERIFY(atExit.contains(lines.last()));
    QVERIFY(atExit.filter(QStringLiteral(" Info bei Programmstart erledigt")).size() == 1);
}

QTEST_GUILESS_MAIN(TestNotifyEndToEnd)
#include "tst_notify_e2e.moc"
