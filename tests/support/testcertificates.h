#pragma once

#include "support/throwawayca.h"

#include <QString>

// The server certificates of the TLS tables: one kind each for a server at 127.0.0.1, from a
// throw-away authority that trust() hands to OpenSSL through SSL_CERT_FILE (for this process and
// the programs it starts), or from a second one that nobody trusts.
class TestCertificates
{
public:
    enum class Kind
    {
        Valid,        // issued by the trusted authority for 127.0.0.1
        WrongName,    // issued by it for another name only
        Expired,      // issued by it for 127.0.0.1, no longer valid
        UnknownIssuer // for 127.0.0.1 from the authority nobody trusts
    };

    // Makes both authorities and every kind; false with errorString() on failure.
    bool create();
    void trust() const;
    // Hands the trusted authority to OpenSSL through SSL_CERT_DIR alone, SSL_CERT_FILE unset;
    // false with errorString() on failure.
    bool trustThroughFolder();
    // A PEM file with the certificate and its key, as the test servers load them.
    QString pemFile(Kind kind) const;
    QString errorString() const { return m_error; }

private:
    bool issue(ThrowawayCa &authority, Kind kind, const QString &subjectAltName, int days = 2);

    ThrowawayCa m_trusted;
    ThrowawayCa m_unknown;
    QTemporaryDir m_dir;
    QString m_error;
};
