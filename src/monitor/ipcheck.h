#pragma once

#include "monitor/iplookup.h"

#include <QString>
#include <functional>

class ConnectionState;

enum class AddressFamily
{
    IPv4,
    IPv6
};

// The window's fields and services that the check reads and writes. The window implements it;
// tests use a fake.
class IpCheckView
{
public:
    virtual ~IpCheckView() = default;
    virtual void setConnectionStatus(const QString &text) = 0; // lblinternetverbindung
    virtual QString currentAddress() const = 0;                // lblIPAdresse
    virtual void setCurrentAddress(const QString &address) = 0;
    virtual QString previousAddress() const = 0; // lblvorherigeIP
    virtual bool informOnStart() const = 0;      // CheckBox2
    virtual ProxySettings proxySettings() const = 0;
    // Asked in turn when the maker's page yields no address.
    virtual QStringList furtherLookupServices() const = 0;
    // The page that gave the current address; empty when none did, and then failure says why
    // the page asked last gave none.
    virtual void setAddressSource(const QString &service, const QString &failure) = 0;
    virtual void setTrayTip(const QString &tip) = 0;
    virtual void appendLog(const QString &text) = 0;
    // The notification run; its errors end the check and reach whoever started it. onCompleted
    // follows when the run has completed: at once, or later when it had to wait for another.
    virtual void runNotification(std::function<void()> onCompleted) = 0;
    // A notification failed and none has completed since.
    virtual bool notificationPending() const = 0;
    // Shows on the tile that a check is running.
    virtual void setCheckRunning(bool running) = 0;
    // A short desktop notice that the address of a family changed; it never waits for the user.
    virtual void showAddressNotice(AddressFamily family, const QString &address,
                                   const QString &previous) = 0;
    // chkIPv6: the IPv6 address is watched as well, asked of these services.
    virtual bool watchesIpv6() const = 0;
    virtual QStringList ipv6LookupServices() const = 0;
    virtual QString currentIpv6() const = 0;
    virtual void setCurrentIpv6(const QString &address) = 0;
    // The IPv6 address last notified, or the first one found.
    virtual QString previousIpv6() const = 0;
    virtual void setPreviousIpv6(const QString &address) = 0;
};

// The IP check (ActAktualisierenExecute): is the computer online, what is its public address,
// and does it differ from the one known before.
class IpCheck
{
public:
    IpCheck(IpCheckView &view, ConnectionState &connection, IpLookupService &lookup);

    // Runs one check. A check requested while one is running is skipped. Throws what the
    // notification run throws, and SilentAbort when the program quits during the lookup.
    void execute();
    bool isRunning() const { return m_running; }

    // StartRun: 1 from the deferred start until the first connected check completed its start
    // branch.
    int startRun() const { return m_startRun; }
    void setStartRun(int value) { m_startRun = value; }

private:
    void runConnected();
    void runStartBranch();
    void completeStartBranch();
    void runCompareBranch();
    void takeIpv6(const QString &address);
    void noticeChange(AddressFamily family, const QString &address, QString &known,
                      const QString &stored);

    IpCheckView &m_view;
    ConnectionState &m_connection;
    IpLookupService &m_lookup;
    int m_startRun = 0;
    bool m_running = false;
    QString m_knownAddress; // the last address a check found
    QString m_knownIpv6;    // the same for IPv6
    QString m_waitingIpv6;  // an IPv6 change logged as waiting for an IPv4 address
};
