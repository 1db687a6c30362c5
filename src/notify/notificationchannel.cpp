/*
 * Refuses unknown connection-security values and assembles a run's channels in delivery order:
 * FTP, then e-mail, then each web call.
 */
#include "notify/notificationchannel.h"

#include "core/apperror.h"
#include "notify/ftpchannel.h"
#include "notify/mailchannel.h"
#include "notify/webcallchannel.h"

#include <QCoreApplication>

void requireKnownSecurity(qint32 security, const QString &key)
{
    if (security == UnknownChoice)
        throw AppError(
            QCoreApplication::translate("NotificationChannel",
                                        "Die Verbindungssicherheit in \"%1\" ist unbekannt. Bitte "
                                        "wählen Sie sie in den Einstellungen aus.")
                .arg(key));
}

ChannelList standardChannels(const Settings &settings, WebCallHold &hold)
{
    ChannelList channels;
    channels.push_back(std::make_unique<FtpChannel>(settings));
    channels.push_back(std::make_unique<MailChannel>(settings));
    // Each web call is moved into the list because unique_ptr cannot be copied; all of them share
    // the same hold.
    for (std::unique_ptr<NotificationChannel> &call : webCallChannels(settings, hold))
        channels.push_back(std::move(call));
    return channels;
}
