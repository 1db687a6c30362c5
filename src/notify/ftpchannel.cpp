/*
 * Publishes a notice's address file, and its IPv6 file when there is one, by FTP, using connection
 * data copied from the settings once at construction. deliver changes only the source and target
 * on a copy of that data for each upload.
 */
#include "notify/ftpchannel.h"

FtpChannel::FtpChannel(const Settings &settings)
    : m_enabled(settings.ftpActive), m_security(settings.ftpSecurity)
{
    m_upload.host = settings.ftpHost;
    m_upload.user = settings.ftpUser;
    m_upload.password = settings.ftpPassword;
    m_upload.target = settings.ftpTarget;
    m_upload.port = quint16(settings.ftpPort);
    m_upload.security = FtpSecurity(settings.ftpSecurity);
}

void FtpChannel::deliver(const Notice &notice)
{
    requireKnownSecurity(m_security, QStringLiteral("FTP/Security"));
    FtpSettings upload = m_upload;
    upload.sourcePath = notice.addressFile;
    publishFile(upload);
    // If the first upload throws, the IPv6 file is not attempted.
    if (notice.ipv6File.isEmpty())
        return;
    // Into the same folder as IP.txt, whatever that one is called there.
    upload.sourcePath = notice.ipv6File;
    // Everything up to the last '/' is kept: "web/IP.txt" becomes "web/IPv6.txt". With no slash,
    // lastIndexOf gives -1, so the name alone is used.
    upload.target =
        m_upload.target.left(m_upload.target.lastIndexOf(u'/') + 1) + QStringLiteral("IPv6.txt");
    publishFile(upload);
}
