#include "notify/notificationchannel.h"

#include "notify/ftpchannel.h"
#include "notify/mailchannel.h"
#include "notify/webcallchannel.h"

ChannelList standardChannels(const Settings &settings, WebCallHold &hold)
{
    ChannelList channels;
    channels.push_back(std::make_unique<FtpChannel>(settings));
    channels.push_back(std::make_unique<MailChannel>(settings));
    channels.push_back(std::make_unique<WebCallChannel>(settings, hold));
    return channels;
}
