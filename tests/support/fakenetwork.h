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
    ProxySettings lastProxy;
    int calls = 0;
    std::function<void()> duringLookup;

    std::optional<QString> lookup(const ProxySettings &proxy) override
    {
        ++calls;
        lastProxy = proxy;
        if (duringLookup)
            duringLookup();
        return result;
    }
};
