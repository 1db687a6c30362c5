#include "notify/ftpupload.h"
#include "notify/smtpclient.h"
#include "store/inifile.h"
#include "store/scrambler.h"
#include "store/settings.h"
#include "support/ftpserver.h"
#include "support/localservers.h"
#include "support/programrun.h"
#include "support/skiporfail.h"
#include "support/smtpserver.h"
#include "support/testcertificates.h"
#include "support/testfiles.h"
#include "support/webcallserver.h"

#include <QDir>
#include <QtTest>
#include <csignal>

// The real program with real servers on free ports: the notification at start of a changed
// address reaches the FTP and SMTP servers and the web call's receiver, in that order, in plain
// text or over STARTTLS, explicit FTPS and HTTPS.
class TestNotifyEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void notificationAtStartUploadsAndMails_data();
    void notificationAtStartUploadsAndMails();
    void refusedCertificateFailsTheRun();

private:
    TestCertificates m_certificates;
};

namespace {
void writeSettings(const QString &home, quint16 smtpPort, quint16 ftpPort, bool encrypted,
                   const QString &webUrl = {})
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
    ini.WriteInteger(QStringLiteral("EMAIL"), QStringLiteral("Port"), smtpPort);
    ini.WriteInteger(QStringLiteral("EMAIL"), QStringLiteral("Security"),
                     int(encrypted ? MailSecurity::StartTls : MailSecurity::None));
    ini.WriteBool(QStringLiteral("FTP"), QStringLiteral("active"), true);
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("User"), FtpServer::user());
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Password"),
                    IniFile::quotedWhereNeeded(myCoder(FtpServer::password(), CoderKey, false)));
    ini.WriteString(QStringLiteral("FTP"), QStringLiteral("Target"), QStringLiteral("/IP.txt"));
    ini.WriteInteger(QStringLiteral("FTP"), QStringLiteral("Port"), ftpPort);
    ini.WriteInteger(QStringLiteral("FTP"), QStringLiteral("Security"),
                     int(encrypted ? FtpSecurity::ExplicitTls : FtpSecurity::None));
    if (webUrl.isEmpty())
        return;
    ini.WriteBool(QStringLiteral("WEB"), QStringLiteral("active"), true);
    ini.WriteString(QStringLiteral("WEB"), QStringLiteral("URL"), webUrl);
    ini.WriteString(QStringLiteral("WEB"), QStringLiteral("Body"),
                    QStringLiteral("{\"ip\": \"{IP}\", \"vorher\": \"{ALTE_IP}\"}"));
    ini.WriteString(QStringLiteral("WEB"), QStringLiteral("ContentType"),
                    QStringLiteral("application/json"));
}
} // namespace

void TestNotifyEndToEnd::initTestCase()
{
    QVERIFY2(m_certificates.create(), qPrintable(m_certificates.errorString()));
    m_certificates.trust(); // the program inherits SSL_CERT_FILE
}

void TestNotifyEndToEnd::notificationAtStartUploadsAndMails_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    // The servers refuse the login and the message outside TLS.
    QTest::newRow("STARTTLS and FTPS") << true;
}

void TestNotifyEndToEnd::notificationAtStartUploadsAndMails()
{
    QFETCH(bool, encrypted);
    if (ProgramRun::lookupPort() == 0)
        QUILMIP_SKIP_OR_FAIL("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    SmtpServer smtp;
    QVERIFY(smtp.configure({}, {m_certificates.pemFile(TestCertificates::Kind::Valid), encrypted}));
    QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
    FtpServer ftp(encrypted ? FtpServer::Security::ExplicitTls : FtpServer::Security::Plain);
    ftp.useCertificate(m_certificates.pemFile(TestCertificates::Kind::Valid));
    QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));
    WebCallServer receiver;
    if (encrypted)
        receiver.useTls(m_certificates.pemFile(TestCertificates::Kind::Valid),
                        m_certificates.pemFile(TestCertificates::Kind::Valid));
    QVERIFY2(receiver.start(), qPrintable(receiver.errorString()));

    ProgramRun program;
    writeSettings(program.homeFolder(), smtp.port(), ftp.port(), encrypted,
                  receiver.url(QStringLiteral("push?ip={IP}")));
    QVERIFY(program.start());
    QTRY_VERIFY_WITH_TIMEOUT(!receiver.receivedRequests().isEmpty(), 15000);
    const WebCallServer::Request call = receiver.receivedRequests().constFirst();
    QCOMPARE(call.method, QStringLiteral("POST"));
    QCOMPARE(call.path, QStringLiteral("/push?ip=127.0.0.1"));
    QCOMPARE(call.body, QByteArray("{\"ip\": \"127.0.0.1\", \"vorher\": \"198.51.100.4\"}"));
    QVERIFY(!smtp.received().isEmpty());

    const SmtpServer::Message message = smtp.received().constFirst();
    QCOMPARE(message.mailFrom, QStringLiteral("quilmip@beispiel.example"));
    QCOMPARE(message.rcptTos, (QStringList{"anna@beispiel.example", "bernd@beispiel.example"}));
    QVERIFY(message.content.contains("Subject: IP-Adresse: 127.0.0.1\r\n"));
    QVERIFY(message.content.contains(" Neue IP Adresse: 127.0.0.1"));
    QCOMPARE(smtp.events().contains(QStringLiteral("STARTTLS")), encrypted);
    QCOMPARE(ftp.receivedCommands().contains(QStringLiteral("PROT P")), encrypted);
    // The upload came first and equals the program's IP.txt byte for byte.
    QCOMPARE(readBytes(ftp.homePath() + QStringLiteral("/IP.txt")), QByteArray("127.0.0.1\r\n"));
    QCOMPARE(readBytes(program.programFile(QStringLiteral("IP.txt"))), QByteArray("127.0.0.1\r\n"));

    // The run saved the log book at its end.
    QTRY_VERIFY(program.logLines().size() >= 6);
    const QStringList lines = program.logLines();
    const QStringList expectedEnds = {" Programmstart", " IP: 127.0.0.1",  " Startausführung",
                                      " FTP-Upload ok", " Email gesendet", " Web-Aufruf ok"};
    for (int i = 0; i < expectedEnds.size(); ++i)
        QVERIFY2(lines[i].endsWith(expectedEnds[i]), qPrintable(lines.join(QLatin1Char('\n'))));

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QStringList atExit = program.logLines();
    QVERIFY(atExit.contains(lines.last()));
    QVERIFY(atExit.filter(QStringLiteral(" Info bei Programmstart erledigt")).size() == 1);
}

// A certificate that is not accepted ends the run like any failed step: the reason in the log
// book and on the error display, nothing uploaded or mailed.
void TestNotifyEndToEnd::refusedCertificateFailsTheRun()
{
    if (ProgramRun::lookupPort() == 0)
        QUILMIP_SKIP_OR_FAIL("the test build needs -DQUILMIP_LOOKUP_HOST=127.0.0.1:PORT");
    LookupPageServer page;
    QVERIFY2(page.start(ProgramRun::lookupPort()), qPrintable(page.errorString()));
    SmtpServer smtp;
    QVERIFY(smtp.configure({}, {m_certificates.pemFile(TestCertificates::Kind::Valid), true}));
    QVERIFY2(smtp.start(), qPrintable(smtp.errorString()));
    FtpServer ftp(FtpServer::Security::ExplicitTls);
    ftp.useCertificate(m_certificates.pemFile(TestCertificates::Kind::Expired));
    QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));

    ProgramRun program;
    writeSettings(program.homeFolder(), smtp.port(), ftp.port(), true);
    QVERIFY(program.start());
    const QString reason =
        QStringLiteral("Das Zertifikat des Servers wurde nicht angenommen: es ist abgelaufen.");
    QTRY_VERIFY_WITH_TIMEOUT(program.standardError().contains(reason), 15000);

    program.sendSignal(SIGTERM);
    QVERIFY(program.waitForExit());
    const QStringList lines = program.logLines();
    QVERIFY2(lines.filter(QStringLiteral(" Benachrichtigung fehlgeschlagen: ") + reason).size() ==
                 1,
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.filter(QStringLiteral(" FTP-Upload ok")).isEmpty());
    QVERIFY(!QFile::exists(ftp.homePath() + QStringLiteral("/IP.txt")));
    QVERIFY(smtp.events().isEmpty());
}

QTEST_GUILESS_MAIN(TestNotifyEndToEnd)
#include "tst_notify_e2e.moc"
