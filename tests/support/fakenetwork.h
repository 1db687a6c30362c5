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
    ProxySettings lastProxy;
    QStringList lastServices;
    int calls = 0;
    std::function<void()> duringLookup;

    std::optional<LookupAnswer> lookup(const ProxySettings &proxy,
                                       const QStringList &furtherServices) override
    {
        ++calls;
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
