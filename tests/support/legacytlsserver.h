#pragma once

#include "support/localservers.h"

// A server on 127.0.0.1 that offers TLS 1.0 and 1.1 only (tests/support/legacytlsserver.py):
// at once, after SMTP's STARTTLS or after FTP's AUTH TLS. It takes no part beyond the handshake.
class LegacyTlsServer : public ServerProcess
{
public:
    enum class Start
    {
        Immediately,
        SmtpStartTls,
        FtpAuthTls
    };
    LegacyTlsServer(Start start, QString pemFile) : m_start(start), m_pemFile(std::move(pemFile)) {}

    // The versions of the handshakes that completed, one each.
    QStringList handshakes() const;

protected:
    Command prepare(quint16 port) override;

private:
    Start m_start;
    QString m_pemFile;
};
