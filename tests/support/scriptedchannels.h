#pragma once

#include "notify/notificationchannel.h"
#include "notify/webcallhold.h"

#include <functional>
#include <memory>

// A channel as the settings configure it (enabled, name, log line), that delivers by a script
// instead of reaching a server.
class ScriptedChannel : public NotificationChannel
{
public:
    using Script = std::function<void(const QString &channelName, const Notice &notice)>;

    ScriptedChannel(std::unique_ptr<NotificationChannel> real, Script script)
        : m_real(std::move(real)), m_script(std::move(script))
    {}

    QString name() const override { return m_real->name(); }
    bool enabled() const override { return m_real->enabled(); }
    QString deliveredLine() const override { return m_real->deliveredLine(); }
    bool retryAllowed(const QDateTime &now) const override { return m_real->retryAllowed(now); }
    bool failureEndsRun() const override { return m_real->failureEndsRun(); }
    void deliver(const Notice &notice) override
    {
        if (m_script)
            m_script(name(), notice);
    }

private:
    std::unique_ptr<NotificationChannel> m_real;
    Script m_script;
};

// The standard channels delivering through the script; without one, silently: with the channel
// boxes ticked the program still reaches no server. The web call asks hold whether it may retry.
inline ChannelFactory
scriptedChannels(ScriptedChannel::Script script = {},
                 std::shared_ptr<WebCallHold> hold = std::make_shared<WebCallHold>())
{
    return [script, hold](const Settings &settings) {
        ChannelList channels;
        for (std::unique_ptr<NotificationChannel> &real : standardChannels(settings, *hold))
            channels.push_back(std::make_unique<ScriptedChannel>(std::move(real), script));
        return channels;
    };
}
