// The lookup's cost: the extraction on a large page, and one whole lookup against the local page
// server next to the curl program fetching the same page (process start included). Then a
// check's whole lookup when the maker's page answers, against one that falls back past a failing
// further service to a second one over HTTPS.
#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "support/localservers.h"
#include "support/throwawayca.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

LookupPageServer *pageServer = nullptr;
LookupPageServer *failingPageServer = nullptr; // answers 404
LookupServiceServer *serviceServer = nullptr;

void extractFromLargePage(benchmark::State &state)
{
    QString page(1024 * 1024 - 32, QLatin1Char('x'));
    page += QStringLiteral("<p>IP-ADR203.0.113.7</p>");
    for (auto _ : state) {
        QString address =
            extractMarked(page, QStringLiteral("IP"), QStringLiteral("ADR"), QStringLiteral("</"));
        benchmark::DoNotOptimize(address);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * qint64(sizeof(QChar)));
}
BENCHMARK(extractFromLargePage)->Unit(benchmark::kMicrosecond);

void fetchPublicIpLocal(benchmark::State &state)
{
    const std::atomic_bool abort{false};
    for (auto _ : state) {
        const QString address = fetchPublicIp(pageServer->host(), {}, abort).address;
        if (address != QStringLiteral("127.0.0.1")) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}
BENCHMARK(fetchPublicIpLocal)->Unit(benchmark::kMillisecond);

void lookUpAndCheck(benchmark::State &state, const QString &host, const QStringList &services,
                    const QString &expected)
{
    const std::atomic_bool abort{false};
    for (auto _ : state) {
        if (lookUpPublicIp(host, services, {}, abort).address != expected) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}

void checkMakersPageAnswers(benchmark::State &state)
{
    const QStringList services = {serviceServer->url(QStringLiteral("html")),
                                  serviceServer->url(QStringLiteral("ipv4"))};
    lookUpAndCheck(state, pageServer->host(), services, QStringLiteral("127.0.0.1"));
}
BENCHMARK(checkMakersPageAnswers)->Unit(benchmark::kMillisecond);

void checkFallsBackToSecondService(benchmark::State &state)
{
    const QStringList services = {serviceServer->url(QStringLiteral("html")),
                                  serviceServer->url(QStringLiteral("ipv4"))};
    lookUpAndCheck(state, failingPageServer->host(), services, QStringLiteral("198.51.100.23"));
}
BENCHMARK(checkFallsBackToSecondService)->Unit(benchmark::kMillisecond);

void curlProgramLocal(benchmark::State &state)
{
    const QByteArray url = pageServer->pageUrl().toLatin1();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "/usr/bin/curl";
    char noConfig[] = "-q"; // no ~/.curlrc
    char silent[] = "-s";
    char *argv[] = {program, noConfig, silent, const_cast<char *>(url.constData()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(curlProgramLocal)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CurlGlobal curl;
    // Only local traffic, whatever the shell's proxy settings say.
    unsetenv("http_proxy");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");

    LookupPageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "lookup page server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    pageServer = &server;

    LookupPageServer failingServer;
    ThrowawayCa ca;
    LookupServiceServer service;
    if (!failingServer.start() || !ca.create() ||
        !ca.issue(QStringLiteral("lokal"), QStringLiteral("IP:127.0.0.1"))) {
        std::fprintf(stderr, "set-up: %s %s\n", qPrintable(failingServer.errorString()),
                     qPrintable(ca.errorString()));
        return 1;
    }
    failingServer.answer(404, "nicht gefunden");
    failingPageServer = &failingServer;
    setenv("SSL_CERT_FILE", QFile::encodeName(ca.caFile()).constData(), 1);
    service.useTls(ca.certificateFile(QStringLiteral("lokal")),
                   ca.keyFile(QStringLiteral("lokal")));
    if (!service.start()) {
        std::fprintf(stderr, "lookup service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    service.answer(QStringLiteral("html"), "<html><body>Ihre Adresse</body></html>");
    service.answer(QStringLiteral("ipv4"), "198.51.100.23\n");
    serviceServer = &service;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
