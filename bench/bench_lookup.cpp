// The lookup's cost: the extraction on a large page, and one whole lookup against the local page
// server next to the curl program fetching the same page (process start included).
#include "monitor/iplookup.h"
#include "net/curltransfer.h"
#include "support/localservers.h"

#include <QCoreApplication>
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
        const QString address = fetchPublicIp(pageServer->host(), {}, abort);
        if (address != QStringLiteral("127.0.0.1")) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}
BENCHMARK(fetchPublicIpLocal)->Unit(benchmark::kMillisecond);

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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
