#pragma once

#include "monitor/connectionstate.h"
#include "monitor/iplookup.h"

#include <functional>
#include <optional>

// Stand-ins for the network, for tests of the program's own logic.
class FakeConnection : public ConnectionState
{
public:
    bool connected = true;
    int requests = 0;
    void requestConnection() override { ++requests; }
    bool isConnected() override { return connected; }
};

class FakeLookup : public IpLookupService
{
public:
    // Nothing stands for "the program quit while waiting".
    std::optional<QString> result = QStringLiteral("203.0.113.7");
    QString service = QStringLiteral("http://ip.example/myip.php"); // named when result isn't empty
    QString failure;                                                // given when result is empty
    // The IPv6 services' answer, empty when none gave one.
    QString resultIpv6 = QStringLiteral("2001:db8::7");
    ProxySettings lastProxy;
    QStringList lastServices;
    QStringList lastIpv6Services;
    int calls = 0;
    int callsBoth = 0;
    std::function<void()> duringLookup;

    std::optional<LookupAnswer> lookup(const ProxySettings &proxy,
                                       const QStringList &furtherServices) override
    {
        ++calls;
        return answer(proxy, furtherServices);
    }

    std::optional<DualLookupAnswer> lookupBoth(const ProxySettings &proxy,
                                               const QStringList &furtherServices,
                                               const QStringList &ipv6Services) override
    {
        ++callsBoth;
        lastIpv6Services = ipv6Services;
        const std::optional<LookupAnswer> ipv4 = answer(proxy, furtherServices);
        if (!ipv4)
            return std::nullopt;
        if (resultIpv6.isEmpty())
            return DualLookupAnswer{*ipv4, LookupAnswer{{}, {}, failure}};
        return DualLookupAnswer{*ipv4, LookupAnswer{resultIpv6, service, {}}};
    }

private:
    std::optional<LookupAnswer> answer(const ProxySettings &proxy,
                                       const QStringList &furtherServices)
    {
        lastProxy = proxy;
        lastServices = furtherServices;
        if (duringLookup)
            duringLookup();
        if (!result)
            return std::nullopt;
        if (result->isEmpty())
            return LookupAnswer{{}, {}, failure};
        return LookupAnswer{*result, service, {}};
    }
};
