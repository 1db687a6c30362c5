#pragma once

#include "log/logphrases.h"
#include "net/httpget.h"
#include "notify/notificationchannel.h"
#include "notify/webcall.h"
#include "notify/webcallhold.h"

// Calls the address of the WEB group of the settings: a dynamic DNS update or a push message.
class WebCallChannel : public NotificationChannel
{
public:
    WebCallChannel(const Settings &settings, WebCallHold &hold, HttpLimits limits = {});

    QString name() const override { return QStringLiteral("Web-Aufruf"); }
    bool enabled() const override { return m_enabled; }
    // A failure names the host and the reason, never the path, query, body or credentials.
    void deliver(const Notice &notice) override;
    QString deliveredLine() const override { return LogPhrase::webCallDelivered.toString(); }
    bool retryAllowed(const QDateTime &now) const override;

private:
    HttpRequest request(const QUrl &url, const PlaceholderValues &values) const;

    WebCallHold &m_hold;
    QByteArray m_call; // its key for the hold
    bool m_enabled;
    WebCallTemplate m_template;
    QString m_url;
    QString m_body;
    QString m_contentType;
    QString m_user;
    QString m_password;
    ProxySettings m_proxy;
    HttpLimits m_limits;
};

// Whether both settings make the same web call; a hold ends when they do not.
bool sameWebCall(const Settings &a, const Settings &b);
// The web call's settings as a key of fixed length, for its hold: a digest, which holds none of
// them, the password least of all, in clear.
QByteArray webCallKey(const Settings &settings);
