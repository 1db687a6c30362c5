// One whole notification run (IP.txt, FTP upload, e-mail, log book save) against the local
// servers, in plain text and over STARTTLS and explicit FTPS. Wall time is the run as the user
// waits for it; process CPU time is the program's own work in it (the rest is waiting for the
// servers, whose CPU time is not counted).
#include "log/logbook.h"
#include "net/curltransfer.h"
#include "notify/ftpupload.h"
#include "notify/mailmessage.h"
#include "notify/notificationrun.h"
#include "notify/smtpclient.h"
#include "support/ftpserver.h"
#include "support/smtpserver.h"
#include "support/testcertificates.h"
#include "support/textmemo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
SmtpServer *smtpServer = nullptr;
SmtpServer *startTlsServer = nullptr;
FtpServer *ftpServer = nullptr;
FtpServer *ftpsServer = nullptr;

class LocalChannels : public NotificationChannels
{
public:
    explicit LocalChannels(bool encrypted) : m_encrypted(encrypted) {}

    void uploadAddressFile(const QString &path) override
    {
        FtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_encrypted ? ftpsServer->port() : ftpServer->port();
        settings.security = m_encrypted ? FtpSecurity::ExplicitTls : FtpSecurity::None;
        settings.user = FtpServer::user();
        settings.password = FtpServer::password();
        settings.sourcePath = path;
        settings.target = QStringLiteral("/IP.txt");
        publishFile(settings);
    }
    void sendMail(const QString &address) override
    {
        SmtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_encrypted ? startTlsServer->port() : smtpServer->port();
        settings.security = m_encrypted ? MailSecurity::StartTls : MailSecurity::None;
        sendNotice(settings, composeNotice(QStringLiteral("Anna Beispiel"),
                                           QStringLiteral("quilmip@beispiel.example"),
                                           QStringLiteral("bernd@beispiel.example"), address,
                                           QDateTime::currentDateTime()));
    }

private:
    bool m_encrypted;
};

class View : public NotificationView
{
public:
    explicit View(LogBook &log) : m_log(log) {}
    QString currentAddress() const override { return QStringLiteral("203.0.113.7"); }
    void setPreviousAddress(const QString &) override {}
    void setSince(const QString &) override {}
    bool ftpEnabled() const override { return true; }
    bool mailEnabled() const override { return true; }
    void appendLog(const QString &text) override { m_log.append(text); }
    void saveLog() override { m_log.save(); }
    void setNotificationRunning(bool) override {}

private:
    LogBook &m_log;
};

void notificationRun(benchmark::State &state)
{
    QTemporaryDir folder;
    TextMemo memo;
    LogBook log(memo, folder.filePath(QStringLiteral("QuilmIP.txt")));
    for (int i = 0; i < 1000; ++i)
        log.append(QStringLiteral(" IP: 203.0.113.7"));
    View view(log);
    LocalChannels channels(state.range(0) != 0);
    NotificationRun run(view, channels, folder.path() + QLatin1Char('/'));
    for (auto _ : state)
        run.execute();
}
// 0: plain SMTP and FTP; 1: STARTTLS and explicit FTPS.
BENCHMARK(notificationRun)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The two channels alone, to see where the time of the encrypted run goes.
void mailAlone(benchmark::State &state)
{
    LocalChannels channels(state.range(0) != 0);
    for (auto _ : state)
        channels.sendMail(QStringLiteral("203.0.113.7"));
}
BENCHMARK(mailAlone)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void uploadAlone(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("IP.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("203.0.113.7\r\n") < 0) {
        state.SkipWithError("IP.txt cannot be written");
        return;
    }
    file.close();
    LocalChannels channels(state.range(0) != 0);
    for (auto _ : state)
        channels.uploadAddressFile(path);
}
BENCHMARK(uploadAlone)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    TestCertificates certificates;
    if (!certificates.create())
        return 1;
    certificates.trust();
    const QString pem = certificates.pemFile(TestCertificates::Kind::Valid);
    SmtpServer smtp;
    SmtpServer startTls;
    FtpServer ftp;
    FtpServer ftps(FtpServer::Security::ExplicitTls);
    ftps.useCertificate(pem);
    if (!startTls.configure({}, {pem, true}) || !smtp.start() || !startTls.start() ||
        !ftp.start() || !ftps.start())
        return 1;
    smtpServer = &smtp;
    startTlsServer = &startTls;
    ftpServer = &ftp;
    ftpsServer = &ftps;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
