#pragma once

#include "store/settings.h"

#include <QString>
#include <functional>

// The addresses last notified, which the checks compare with, and when the IPv4 one was.
struct NotifiedAddresses
{
    QString address; // lblvorherigeIP
    QString ipv6;
    QString since; // lblseit
    bool operator==(const NotifiedAddresses &) const = default;
};

// What the IP check asks of the notification run. NotificationRun is the one implementation;
// tests of the check stand in for it.
class Notifier
{
public:
    virtual ~Notifier() = default;

    // Notifies address and ipv6 (empty unless watched and found) with the channels that settings
    // name. Throws SilentAbort for an address too short to announce, AppError when a step fails.
    // onCompleted follows once the run that serves this request has completed: at once, or later
    // when it had to wait for another; never for a run that failed.
    virtual void notify(const Settings &settings, const QString &address, const QString &ipv6,
                        std::function<void()> onCompleted) = 0;
    // A failed run is pending and may be tried again now, for an unchanged address too.
    virtual bool retryDue(const Settings &settings) const = 0;
    virtual const NotifiedAddresses &notified() const = 0;
    // The first IPv6 address found after none is where changes are counted from.
    virtual void countIpv6ChangesFrom(const QString &address) = 0;
};
