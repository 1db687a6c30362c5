#pragma once

#include "support/localservers.h"

// pyftpdlib with one user whose login folder is writable; records the commands it receives.
class FtpServer : public ServerProcess
{
public:
    enum class Security
    {
        Plain,
        ExplicitTls // offers AUTH TLS and requires it for the login and the data channel
    };
    explicit FtpServer(Security security = Security::Plain) : m_security(security) {}

    static QString user() { return QStringLiteral("anna"); }
    // A blank and an umlaut show that the password reaches the server as it stands.
    static QString password() { return QStringLiteral("geh eim-ä"); }

    QString homePath() const; // the login folder, "/" for the client
    // Empties the login folder and the record of commands, and answers normally again.
    void reset();
    // Connections made from now on get no answer from the first reply that starts with this
    // text ("220", or "1" for any preliminary reply) on.
    void stallFromReply(const QByteArray &replyStart);
    // Whether a connection has gone silent so: the sign that its client now waits in vain.
    bool hasStalled() const;
    // Connections answer the command ("PROT") with 534 from now on.
    void refuseCommand(const QByteArray &command);
    QStringList receivedCommands() const;
    // The PEM file (certificate and key) for connections made from now on; needed before start.
    void useCertificate(const QString &pemPath);
    // Connections made from now on get 234 to AUTH TLS and then no handshake.
    void stallHandshake() { stallFromReply("handshake"); }

protected:
    Command prepare(quint16 port) override;

private:
    Security m_security;
};
