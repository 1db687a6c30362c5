#pragma once

#include "support/localservers.h"
#include "update/updatefile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away Ed25519 key, made at test time by the real signing tool.
class UpdateKey
{
public:
    bool create(QString &error);
    QByteArray publicKey() const { return m_publicKey; } // raw 32 bytes
    QString privateKeyFile() const { return m_dir.filePath(QStringLiteral("key.pem")); }

    // The update file text signed with this key by the signing tool; empty on failure.
    QByteArray sign(const QByteArray &unsigned_, QString &error,
                    const QString &folder = QString()) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_publicKey;
};

// An unsigned update file for version, with one download entry for platform (by default this
// one). Size and SHA256 are left out (the signing tool fills them in from the payload) unless
// given.
QByteArray updateFileText(const QString &version, const QString &file,
                          const QString &whatsNew = QStringLiteral("Neu: alles besser."),
                          const QString &license = QString(), const QString &extraDownload = {},
                          const QString &platform = currentPlatform());

// PHP's built-in server with an update folder as the maker's web host serves it:
// /secure/QuilmIP.INF and the payloads beside it. /secure/slow/NAME sends a payload's first
// bytes and then stalls.
class UpdateServer : public ServerProcess
{
public:
    QString fileUrl() const; // "http://127.0.0.1:PORT/secure/QuilmIP.INF"
    QString secureFolder() const { return filePath(QStringLiteral("docroot/secure")); }

    // Puts the payload into the update folder and an update file naming it, signed with key.
    bool publish(const UpdateKey &key, const QString &version, const QByteArray &payload,
                 QString &error, const QString &license = QString(),
                 const QString &platform = currentPlatform());
    // The update file exactly as given.
    bool publishRaw(const QByteArray &updateFile);
    // How often the update file was asked for.
    int updateFileRequests() const;
    // While held, a request for the update file is counted, but its answer waits.
    void setHeld(bool held);

protected:
    Command prepare(quint16 port) override;
};
