#include "notify/webcallhold.h"

#include "core/fileio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr qsizetype saltBytes = 16;
// Far more than any hold needs: a larger file is not the program's, and is not read whole.
constexpr qsizetype largestFile = 16 * 1024;

const QString saltKey = QStringLiteral("salz");
const QString callKey = QStringLiteral("aufruf");
const QString untilKey = QStringLiteral("bis");
const QString reasonKey = QStringLiteral("grund");

QByteArray saltedHash(const QByteArray &salt, const QByteArray &call)
{
    return QCryptographicHash::hash(salt + call, QCryptographicHash::Sha256);
}

QByteArray newSalt()
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          saltBytes / sizeof(quint32));
    return salt;
}

// The file's bytes, empty when it is missing, not a regular file or too large to be a hold.
QByteArray readSmallFile(const QString &path)
{
    struct stat info;
    int errnum = 0;
    const int fd = openRegularFile(path, info, errnum);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const QByteArray bytes = file.read(largestFile + 1);
    return bytes.size() > largestFile ? QByteArray() : bytes;
}

void reportUnwritten(const QString &path, int errnum)
{
    // Only the next start is affected: it may call once more, or hold a call the user freed.
    qWarning().noquote() << QCoreApplication::translate(
                                "WebCallHold",
                                "QuilmIP: Die Sperre des Web-Aufrufs in %1 lässt sich "
                                "nicht ändern: %2")
                                .arg(path, systemErrorText(errnum));
}

} // namespace

WebCallHold::WebCallHold(const QString &dataPath)
    : m_path(dataPath + QStringLiteral("QuilmIP-Webaufruf.sperre"))
{
    // The session makes its hold at start, the only copy of the program for this user.
    removeStaleTempFiles(m_path);
    load();
}

void WebCallHold::holdUntilReleased(const QByteArray &call, const QString &reason)
{
    hold(call, {}, reason);
}

void WebCallHold::holdUntil(const QByteArray &call, const QDateTime &until, const QString &reason)
{
    hold(call, until, reason);
}

void WebCallHold::hold(const QByteArray &call, const QDateTime &until, const QString &reason)
{
    m_salt = newSalt();
    m_callHash = saltedHash(m_salt, call);
    m_until = until;
    m_reason = reason;
    save();
}

void WebCallHold::release()
{
    m_salt.clear();
    m_callHash.clear();
    m_until = {};
    m_reason.clear();
    if (!m_path.isEmpty() && ::unlink(QFile::encodeName(m_path).constData()) != 0 &&
        errno != ENOENT)
        reportUnwritten(m_path, errno);
}

QString WebCallHold::reasonAt(const QByteArray &call, const QDateTime &now) const
{
    if (m_reason.isEmpty() || saltedHash(m_salt, call) != m_callHash)
        return {};
    if (!m_until.isValid())
        return m_reason +
               QCoreApplication::translate("WebCallHold",
                                           " Kein automatischer Aufruf mehr, bis die Einstellungen "
                                           "des Web-Aufrufs geändert werden oder „jetzt "
                                           "benachrichtigen“ gewählt wird.");
    if (now < m_until)
        return m_reason + QCoreApplication::translate(
                              "WebCallHold", " Nächster automatischer Aufruf frühestens um %1.")
                              .arg(m_until.toString(QStringLiteral("HH:mm")));
    return {};
}

void WebCallHold::load()
{
    const QJsonObject state = QJsonDocument::fromJson(readSmallFile(m_path)).object();
    const QByteArray salt = QByteArray::fromBase64(state.value(saltKey).toString().toLatin1());
    const QByteArray callHash = QByteArray::fromBase64(state.value(callKey).toString().toLatin1());
    const QString reason = state.value(reasonKey).toString();
    const QDateTime until = QDateTime::fromString(state.value(untilKey).toString(), Qt::ISODate);
    if (salt.size() != saltBytes ||
        callHash.size() != QCryptographicHash::hashLength(QCryptographicHash::Sha256) ||
        reason.isEmpty() || (state.contains(untilKey) && !until.isValid()))
        return;
    m_salt = salt;
    m_callHash = callHash;
    m_until = until;
    m_reason = reason;
}

void WebCallHold::save() const
{
    if (m_path.isEmpty())
        return;
    QJsonObject state{{saltKey, QString::fromLatin1(m_salt.toBase64())},
                      {callKey, QString::fromLatin1(m_callHash.toBase64())},
                      {reasonKey, m_reason}};
    if (m_until.isValid())
        state.insert(untilKey, m_until.toString(Qt::ISODate));
    int errnum = 0;
    if (!writeFileAtomically(m_path, QJsonDocument(state).toJson(), FileAccess::OwnerOnly, errnum))
        reportUnwritten(m_path, errnum);
}
