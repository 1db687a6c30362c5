/*
 * Mail channel holding the sender, recipients and SMTP server read from the settings at run start;
 * deliver sends the notice's addresses and time with them.
 */
#pragma once

#include "log/logphrases.h"
#include "notify/notificationchannel.h"
#include "notify/smtpclient.h"

// Sends the one-line e-mail (EMAIL group of the settings).
class MailChannel : public NotificationChannel
{
public:
    explicit MailChannel(const Settings &settings);

    QString name() const override { return QStringLiteral("E-Mail"); }
    bool enabled() const override { return m_enabled; }
    void deliver(const Notice &notice) override;
    QString deliveredLine() const override { return LogPhrase::mailDelivered.toString(); }

private:
    bool m_enabled;
    // The raw settings value, kept so deliver can refuse an unknown one.
    qint32 m_security;
    QString m_senderName;
    QString m_senderAddress;
    QString m_recipients;
    SmtpSettings m_server;
};
