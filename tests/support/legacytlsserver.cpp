/*
 * Builds the python3 command line for the legacy TLS helper from the port, the certificate file
 * and a mode word, and reads back the handshake record it leaves in this server's own folder.
 */
#include "support/legacytlsserver.h"

#include "support/testpaths.h"

#include <QFile>

QStringList LegacyTlsServer::handshakes() const
{
    QFile file(filePath(QStringLiteral("handshakes.log")));
    // No log yet gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ServerProcess::Command LegacyTlsServer::prepare(quint16 port)
{
    const char *mode = m_start == Start::SmtpStartTls ? "smtp"
                       : m_start == Start::FtpAuthTls ? "ftp"
                                                      : "tls";
    return {QStringLiteral("/usr/bin/python3"),
            {TestPaths::sourceDir() + QStringLiteral("/tests/support/legacytlsserver.py"),
             QString::number(port), m_pemFile, QString::fromLatin1(mode)}};
}
