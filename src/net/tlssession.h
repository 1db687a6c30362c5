#pragma once

#include <QString>
#include <memory>

// The reason, in the run's language, why a server's certificate was not accepted, from OpenSSL's
// verify result (X509_V_ERR_*); host is the name the certificate had to match.
QString certificateErrorText(long verifyResult, const QString &host);

// The reason, in the run's language, for a failed handshake from OpenSSL's text (a reason string,
// or a message that holds one, as libcurl's): lower case, ending in a full stop, for the end of a
// sentence.
QString tlsReasonText(const QString &openSslText);

// TLS as a client over a connected non-blocking socket, through OpenSSL. The server's
// certificate must chain to the system's trusted certificates (or those named by SSL_CERT_FILE)
// and match the host name. The caller owns the socket and does all waiting: every step returns
// the poll events it needs before it can go on.
class TlsSession
{
public:
    // Throws AppError when OpenSSL cannot be set up.
    TlsSession(int fd, const QString &host);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // One step of the handshake: 0 once it is complete, else the events to wait for. Throws
    // AppError with the reason when the handshake fails.
    short handshake();

    struct Step
    {
        qsizetype bytes = 0; // moved; 0 with wait == 0: the server closed the connection
        short wait = 0;      // events to wait for before the next try
    };
    Step send(const char *data, qsizetype size);
    Step receive(char *buffer, qsizetype size);
    // Decrypted or received bytes that OpenSSL holds, which the socket no longer shows.
    bool hasPending() const;

private:
    Step step(int rc);
    static QString failureText(int rc, int error);

    struct Handles;
    std::unique_ptr<Handles> m_handles;
    QString m_host;
};
