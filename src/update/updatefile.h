#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

// The update file "QuilmIP.INF" (format: docs/update-file.md).

// Larger update files are refused unread, like any answer of the update server.
inline constexpr qsizetype maxUpdateFileBytes = 1024 * 1024;
// The payload is held in memory until it is checked; a larger one is not accepted.
inline constexpr qint64 maxPayloadBytes = 512LL * 1024 * 1024;

struct UpdateDownload
{
    QString file; // name or address, relative to the update file's address
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

struct UpdateInfo
{
    QString version;
    QList<quint32> versionParts;
    QDate date;
    QString whatsNew;
    QString license;                         // empty: no licence to accept
    QMap<QString, UpdateDownload> downloads; // by platform name, e.g. "linux-x86_64"
};

enum class UpdateFileProblem
{
    None,
    NoKey,      // this build was made without a key and takes no updates
    NotGenuine, // the signature is missing or does not hold
    Malformed   // signed, but not a valid update file
};

struct UpdateFileResult
{
    UpdateFileProblem problem = UpdateFileProblem::None;
    QString error; // German, empty when the file is good
    UpdateInfo info;
};

// Checks the signature with the raw Ed25519 public key (empty: no key), then reads the signed
// part. Pure: bytes in, record or German error out.
UpdateFileResult parseUpdateFile(const QByteArray &bytes, const QByteArray &publicKey);

// The platform name of this build's download entry, e.g. "linux-x86_64".
QString currentPlatform();

// A value of the update file as a message quotes it: at most 40 characters, the rest cut off
// with "…", so that no value is too long to be shown.
QString quotedValue(const QString &value);
