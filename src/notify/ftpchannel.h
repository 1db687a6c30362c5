#pragma once

#include "log/logphrases.h"
#include "notify/ftpupload.h"
#include "notify/notificationchannel.h"

// Uploads IP.txt to the user's web space (FTP group of the settings).
class FtpChannel : public NotificationChannel
{
public:
    explicit FtpChannel(const Settings &settings);

    QString name() const override { return QStringLiteral("FTP"); }
    bool enabled() const override { return m_enabled; }
    void deliver(const Notice &notice) override;
    QString deliveredLine() const override { return LogPhrase::ftpDelivered.toString(); }

private:
    bool m_enabled;
    qint32 m_security;
    FtpSettings m_upload;
};
