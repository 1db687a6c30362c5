#pragma once

#include "core/apperror.h"
#include "net/httpget.h"
#include "notify/notificationchannel.h"
#include "notify/webcall.h"
#include "notify/webcallhold.h"

#include <QUrl>

// What the user's test of a call brought back.
struct WebCallTestAnswer
{
    long status = 0;
    QString firstLine; // of the answer's body, for the user's eyes only
    WebCallVerdict verdict;
};

// One web call of the list: a dynamic DNS update or a push message. Its failure holds back no
// other call.
class WebCallChannel : public NotificationChannel
{
public:
    // position: the call's place in the list, 0 for the first; it names a call without a name.
    WebCallChannel(const WebCallSettings &call, qsizetype position, const ProxySettings &proxy,
                   WebCallHold &hold, HttpLimits limits = {});

    // "Web-Aufruf", or "Web-Aufruf <Name>" for a named call or one after the first.
    QString name() const override;
    bool enabled() const override { return m_call.active; }
    // A failure names the call, the host and the reason, never the path, query, headers, body or
    // credentials.
    void deliver(const Notice &notice) override;
    QString deliveredLine() const override;
    bool retryAllowed(const QDateTime &now) const override;
    bool failureEndsRun() const override { return false; }

    // "Jetzt testen": the call once, whatever its hold, which it leaves as it is. Throws AppError
    // as deliver when it cannot be sent or the transfer fails.
    WebCallTestAnswer test(const Notice &notice);

    // The name as the log book gives it; empty for the first call without a name.
    QString label() const;

private:
    struct Sent
    {
        HttpResponse response;
        QUrl url;
    };
    Sent send(const Notice &notice);
    HttpResponse transfer(HttpRequest request) const;
    HttpRequest request(const QUrl &url, const PlaceholderValues &values) const;
    AppError failure(const QUrl &url, const QString &reason) const;

    WebCallSettings m_call;
    qsizetype m_position;
    WebCallHold &m_hold;
    QByteArray m_key; // for the hold
    WebCallTemplate m_template;
    ProxySettings m_proxy;
    HttpLimits m_limits;
};

// The channels of every call of the list, in its order.
ChannelList webCallChannels(const Settings &settings, WebCallHold &hold);
// The keys of every call of the list, for the holds that may stay.
QList<QByteArray> webCallKeys(const Settings &settings);
// The call's settings as a key of fixed length, for its hold: a digest, which holds none of
// them, the password least of all, in clear.
QByteArray webCallKey(const WebCallSettings &call);
