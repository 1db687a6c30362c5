#pragma once

// Whether the computer is online, as the operating system sees it.
class ConnectionState
{
public:
    virtual ~ConnectionState() = default;
    // Asks the system to bring a connection up when there is none.
    virtual void requestConnection() = 0;
    virtual bool isConnected() = 0;
};

// Online when a non-loopback interface is up and running with an address. This is not a test
// that the lookup host can be reached: a network without Internet access counts as online.
class InterfaceConnectionState : public ConnectionState
{
public:
    // Dialling is the network manager's business on Linux.
    void requestConnection() override {}
    bool isConnected() override;
};
