#pragma once

#include "store/settings.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class WebCallHold;

// What a run hands every channel: the address to announce, the file IP.txt that holds it, the
// moment the run declared it notified, the address notified before it, and whether the user
// asked for the run ("jetzt benachrichtigen"). The IPv6 fields are empty unless the IPv6
// address is watched and one is known.
struct Notice
{
    QString address;
    QString addressFile;
    QDateTime time;
    QString previousAddress = {};
    bool requestedByUser = false;
    // Only while the IPv6 address is watched.
    QString ipv6Address = {};
    QString ipv6File = {}; // IPv6.txt, beside IP.txt
    QString previousIpv6Address = {};
};

// One way of telling the world about a new address. A channel is configured from the settings
// as they stand when a run starts, and lives for that run only.
class NotificationChannel
{
public:
    virtual ~NotificationChannel() = default;

    // A short name for messages and tests, e.g. "FTP".
    virtual QString name() const = 0;
    virtual bool enabled() const = 0;
    // Blocks the caller without freezing the window; throws AppError with the reason.
    virtual void deliver(const Notice &notice) = 0;
    // The log book's line after a delivery, with its leading blank.
    virtual QString deliveredLine() const = 0;
    // Whether a check may repeat this channel's failed delivery at now; a server may have asked
    // for a pause, or for no repetition at all.
    virtual bool retryAllowed(const QDateTime &now) const
    {
        Q_UNUSED(now);
        return true;
    }
    // Whether a failure here keeps the channels after it from delivering. A web call's does not:
    // each call of the list goes to a service of its own.
    virtual bool failureEndsRun() const { return true; }
};

using ChannelList = std::vector<std::unique_ptr<NotificationChannel>>;
// Builds the channels of a run, in the order they deliver, from the settings of that moment.
using ChannelFactory = std::function<ChannelList(const Settings &settings)>;

// A connection security the settings file holds but this version does not know must not become
// plain text, which would send the password in clear: throws AppError naming the key.
void requireKnownSecurity(qint32 security, const QString &key);

// The upload of IP.txt by FTP, then the e-mail, then each web call of the list, which keep what a
// server asked of later calls in hold.
ChannelList standardChannels(const Settings &settings, WebCallHold &hold);
