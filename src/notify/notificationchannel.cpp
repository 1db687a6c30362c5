#include "notify/notificationchannel.h"

#include "notify/ftpchannel.h"
#include "notify/mailchannel.h"

ChannelList standardChannels(const Settings &settings)
{
    ChannelList channels;
    channels.push_back(std::make_unique<FtpChannel>(settings));
    channels.push_back(std::make_unique<MailChannel>(settings));
    return channels;
}
