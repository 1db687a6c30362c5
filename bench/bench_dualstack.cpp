// A check with IPv6 watched asks both families at once: it should take as long as the slower of
// the two lookups alone, not their sum. Both services hold their answers back (IPv4 0.2 s on
// 127.0.0.1, IPv6 0.3 s on ::1), so that the figures show the overlap, not the loopback's speed.
#include "monitor/iplookup.h"
#include "monitor/lookupservices.h"
#include "net/curltransfer.h"
#include "support/localservers.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

QString noPage; // the maker's page: a port where nothing listens, so the IPv4 service answers
QString ipv4Service;
QString ipv6Service;

void ipv4Alone(benchmark::State &state)
{
    const std::atomic_bool abort{false};
    for (auto _ : state) {
        if (lookUpPublicIp(noPage, {ipv4Service}, {}, abort).address.isEmpty()) {
            state.SkipWithError("IPv4 lookup failed");
            break;
        }
    }
}
BENCHMARK(ipv4Alone)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void ipv6Alone(benchmark::State &state)
{
    const std::atomic_bool abort{false};
    for (auto _ : state) {
        if (lookUpPublicIpv6({ipv6Service}, abort).address.isEmpty()) {
            state.SkipWithError("IPv6 lookup failed");
            break;
        }
    }
}
BENCHMARK(ipv6Alone)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void bothAtOnce(benchmark::State &state)
{
    HttpIpLookup lookup(noPage);
    for (auto _ : state) {
        const std::optional<DualLookupAnswer> answers =
            lookup.lookupBoth({}, {ipv4Service}, {ipv6Service});
        if (!answers || answers->ipv4.address.isEmpty() || answers->ipv6.address.isEmpty()) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}
BENCHMARK(bothAtOnce)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CurlGlobal curl;
    // Only local traffic, whatever the shell's proxy settings say.
    unsetenv("http_proxy");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");

    LookupServiceServer ipv4;
    LookupServiceServer ipv6;
    ipv6.listenOnIpv6();
    if (!ipv4.start() || !ipv6.start()) {
        std::fprintf(stderr, "lookup services: %s %s\n", qPrintable(ipv4.errorString()),
                     qPrintable(ipv6.errorString()));
        return 1;
    }
    ipv4.answer(QStringLiteral("ip"), "198.51.100.23\n", 200, 0.2);
    ipv6.answer(QStringLiteral("ip"), "2001:db8::23\n", 200, 0.3);
    noPage = QStringLiteral("127.0.0.1:%1").arg(LocalServers::freePort());
    ipv4Service = ipv4.url(QStringLiteral("ip"));
    ipv6Service = ipv6.url(QStringLiteral("ip"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
