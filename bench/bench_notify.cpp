// One whole notification run (IP.txt, FTP upload, e-mail, log book save) against the local
// servers, in plain text and over STARTTLS and explicit FTPS, without and with the web call
// (a POST over HTTPS). Wall time is the run as the user
// waits for it; process CPU time is the program's own work in it (the rest is waiting for the
// servers, whose CPU time is not counted).
#include "log/logbook.h"
#include "net/curltransfer.h"
#include "notify/ftpchannel.h"
#include "notify/mailchannel.h"
#include "notify/notificationrun.h"
#include "notify/webcallchannel.h"
#include "notify/webcallhold.h"
#include "support/ftpserver.h"
#include "support/smtpserver.h"
#include "support/testcertificates.h"
#include "support/textmemo.h"
#include "support/webcallserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
SmtpServer *smtpServer = nullptr;
SmtpServer *startTlsServer = nullptr;
FtpServer *ftpServer = nullptr;
FtpServer *ftpsServer = nullptr;
WebCallServer *webServer = nullptr;

// The settings of a user whose FTP and mail servers and web call receiver are the local ones.
Settings localSettings(bool encrypted, int webCallCount = 0)
{
    Settings settings;
    settings.ftpActive = true;
    settings.ftpHost = QStringLiteral("127.0.0.1");
    settings.ftpPort = encrypted ? ftpsServer->port() : ftpServer->port();
    settings.ftpSecurity = int(encrypted ? FtpSecurity::ExplicitTls : FtpSecurity::None);
    settings.ftpUser = FtpServer::user();
    settings.ftpPassword = FtpServer::password();
    settings.ftpTarget = QStringLiteral("/IP.txt");
    settings.emailActive = true;
    settings.emailServer = QStringLiteral("127.0.0.1");
    settings.emailPort = encrypted ? startTlsServer->port() : smtpServer->port();
    settings.emailSecurity = int(encrypted ? MailSecurity::StartTls : MailSecurity::None);
    settings.emailAuthent = false;
    settings.emailName = QStringLiteral("Anna Beispiel");
    settings.emailAdresse = QStringLiteral("quilmip@beispiel.example");
    settings.emailRec = QStringLiteral("bernd@beispiel.example");
    WebCallSettings call;
    call.active = webCallCount > 0;
    call.url = webServer->url(QStringLiteral("push?ip={IP}"));
    call.headers = QStringLiteral("Authorization: Bearer Tk-4711");
    call.body = QStringLiteral("{\"ip\": \"{IP}\", \"vorher\": \"{ALTE_IP}\"}");
    call.contentType = QStringLiteral("application/json");
    QList<WebCallSettings> calls{call};
    for (int more = 1; more < webCallCount; ++more) {
        call.name = QStringLiteral("Dienst %1").arg(more + 1);
        calls << call;
    }
    setWebCalls(settings, calls);
    return settings;
}

Notice notice(const QString &addressFile = {})
{
    return {QStringLiteral("203.0.113.7"), addressFile, Clock::system().now()};
}

void notificationRun(benchmark::State &state)
{
    QTemporaryDir folder;
    TextMemo memo;
    LogBook log(memo, folder.filePath(QStringLiteral("QuilmIP.txt")));
    for (int i = 0; i < 1000; ++i)
        log.append(QStringLiteral(" IP: 203.0.113.7"));
    const Settings settings = localSettings(state.range(0) != 0, int(state.range(1)));
    WebCallHold hold;
    NotificationRun run(
        log, [&hold](const Settings &settings) { return standardChannels(settings, hold); },
        folder.path() + QLatin1Char('/'), folder.filePath(QStringLiteral("offen.ini")));
    run.setNotified({QStringLiteral("198.51.100.1"), {}, {}});
    for (auto _ : state)
        run.execute(settings, QStringLiteral("203.0.113.7"), {});
}
// tls 0: plain SMTP and FTP; 1: STARTTLS and explicit FTPS. web: that many web calls over HTTPS
// after them, one after another.
BENCHMARK(notificationRun)
    ->ArgNames({"tls", "web"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The two channels alone, to see where the time of the encrypted run goes.
void mailAlone(benchmark::State &state)
{
    MailChannel channel(localSettings(state.range(0) != 0));
    for (auto _ : state)
        channel.deliver(notice());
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
    FtpChannel channel(localSettings(state.range(0) != 0));
    for (auto _ : state)
        channel.deliver(notice(path));
}
BENCHMARK(uploadAlone)
    ->ArgName("tls")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void webCallAlone(benchmark::State &state)
{
    WebCallHold hold;
    WebCallChannel channel(webCalls(localSettings(true, 1)).first(), 0, {}, hold);
    for (auto _ : state)
        channel.deliver(notice());
}
BENCHMARK(webCallAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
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
    WebCallServer web;
    web.useTls(pem, pem);
    if (!startTls.configure({}, {pem, true}) || !smtp.start() || !startTls.start() ||
        !ftp.start() || !ftps.start() || !web.start())
        return 1;
    webServer = &web;
    smtpServer = &smtp;
    startTlsServer = &startTls;
    ftpServer = &ftp;
    ftpsServer = &ftps;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
