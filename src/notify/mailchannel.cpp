/*
 * Builds the mail channel from the EMAIL settings when a run starts. On delivery it composes the
 * notice from the stored sender, recipients and the notice's addresses and time, then hands it to
 * the SMTP sender.
 */
#include "notify/mailchannel.h"

#include "notify/mailmessage.h"

MailChannel::MailChannel(const Settings &settings)
    : m_enabled(settings.emailActive), m_security(settings.emailSecurity),
      m_senderName(settings.emailName), m_senderAddress(settings.emailAdresse),
      m_recipients(settings.emailRec)
{
    m_server.host = settings.emailServer;
    m_server.port = quint16(settings.emailPort);
    m_server.security = MailSecurity(settings.emailSecurity);
    m_server.user = settings.emailUser;
    m_server.password = settings.emailPassword;
    m_server.authenticate = settings.emailAuthent;
}

void MailChannel::deliver(const Notice &notice)
{
    // Checked at delivery rather than in the constructor, so building the channel list never
    // throws; an unknown security fails only this delivery, with AppError.
    requireKnownSecurity(m_security, QStringLiteral("EMAIL/Security"));
    sendNotice(m_server, composeNotice(m_senderName, m_senderAddress, m_recipients, notice.address,
                                       notice.time, notice.ipv6Address));
}
