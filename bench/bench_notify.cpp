// One whole notification run (IP.txt, FTP upload, e-mail, log book save) against the local
// servers. Wall time is the run as the user waits for it; process CPU time is the program's own
// work in it (the rest is waiting for the servers).
#include "log/logbook.h"
#include "net/curltransfer.h"
#include "notify/ftpupload.h"
#include "notify/mailmessage.h"
#include "notify/notificationrun.h"
#include "notify/smtpclient.h"
#include "support/ftpserver.h"
#include "support/smtpserver.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {
SmtpServer *smtpServer = nullptr;
FtpServer *ftpServer = nullptr;

class LocalChannels : public NotificationChannels
{
public:
    void uploadAddressFile(const QString &path) override
    {
        FtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = ftpServer->port();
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
        settings.port = smtpServer->port();
        sendNotice(settings, composeNotice(QStringLiteral("Anna Beispiel"),
                                           QStringLiteral("quilmip@beispiel.example"),
                                           QStringLiteral("bernd@beispiel.example"), address,
                                           QDateTime::currentDateTime()));
    }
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
    QTextDocument memo;
    LogBook log(memo, folder.filePath(QStringLiteral("QuilmIP.txt")));
    for (int i = 0; i < 1000; ++i)
        log.append(QStringLiteral(" IP: 203.0.113.7"));
    View view(log);
    LocalChannels channels;
    NotificationRun run(view, channels, folder.path() + QLatin1Char('/'));
    for (auto _ : state)
        run.execute();
}
BENCHMARK(notificationRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CurlGlobal curl;
    QGuiApplication app(argc, argv);
    SmtpServer smtp;
    FtpServer ftp;
    if (!smtp.start() || !ftp.start())
        return 1;
    smtpServer = &smtp;
    ftpServer = &ftp;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
