/*
 * Keeps the holds on web calls in memory and, when built with a data folder, in a file there. Each
 * call key has its own entry, stored as a SHA-256 of a fresh random salt followed by the key, plus
 * an optional end time and a German reason. The file is read once, in the constructor. After that,
 * each change (hold, release, keepOnly) first edits the list and then saves it. A save writes the
 * whole list in one go, or deletes the file once the list is empty. Because every entry has its
 * own salt, finding a call means hashing its key again for each entry.
 */
#include "notify/webcallhold.h"

#include "core/fileio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// load drops any salt of another length, so changing this makes the entries of existing files
// count as no hold. newSalt fills the salt in 32-bit words, so it must stay a multiple of 4: 16
// bytes are four words.
constexpr qsizetype saltBytes = 16;
// Far more than any hold needs: a larger file is not the program's, and is not read whole.
constexpr qsizetype largestFile = 16 * 1024;

const QString saltKey = QStringLiteral("salz");
const QString callKey = QStringLiteral("aufruf");
const QString untilKey = QStringLiteral("bis");
const QString reasonKey = QStringLiteral("grund");

// The salt comes first. Two entries for the same key give different hashes, so a match is only
// found by recomputing with the entry's own salt.
QByteArray saltedHash(const QByteArray &salt, const QByteArray &call)
{
    return QCryptographicHash::hash(salt + call, QCryptographicHash::Sha256);
}

QByteArray newSalt()
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    // fillRange writes all saltBytes / 4 words, which is why the buffer may start uninitialized.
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
    // When the descriptor opened but QFile could not take it, nobody owns it yet, so it is closed
    // here.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    // One byte over the limit is read, so a file of exactly 16384 bytes is kept. A 20000-byte file
    // yields 16385 bytes, is discarded, and counts as no hold.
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

// dataPath must end with its separator, since the file name is appended directly.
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

bool WebCallHold::Entry::isFor(const QByteArray &call) const
{
    return saltedHash(salt, call) == callHash;
}

// Any entry for the call is removed first, so a call keeps at most one entry from here on. The new
// salt changes its stored hash even when the same call is held again.
void WebCallHold::hold(const QByteArray &call, const QDateTime &until, const QString &reason)
{
    m_entries.removeIf([&call](const Entry &entry) { return entry.isFor(call); });
    const QByteArray salt = newSalt();
    m_entries.append({salt, saltedHash(salt, call), until, reason});
    save();
}

void WebCallHold::release()
{
    m_entries.clear();
    save();
}

void WebCallHold::release(const QByteArray &call)
{
    // The file is written only when something was removed, so releasing a call that had no hold
    // touches nothing on disk.
    if (m_entries.removeIf([&call](const Entry &entry) { return entry.isFor(call); }) > 0)
        save();
}

void WebCallHold::keepOnly(const QList<QByteArray> &calls)
{
    // An entry goes when none of the given keys matches it. With an empty list, every entry goes.
    const auto gone = [&calls](const Entry &entry) {
        return std::none_of(calls.begin(), calls.end(),
                            [&entry](const QByteArray &call) { return entry.isFor(call); });
    };
    if (m_entries.removeIf(gone) > 0)
        save();
}

QString WebCallHold::reasonAt(const QByteArray &call, const QDateTime &now) const
{
    // The first entry whose salted hash matches.
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&call](const Entry &each) { return each.isFor(call); });
    if (entry == m_entries.end())
        return {};
    if (!entry->until.isValid())
        return entry->reason +
               QCoreApplication::translate("WebCallHold",
                                           " Kein automatischer Aufruf mehr, bis die Einstellungen "
                                           "des Web-Aufrufs geändert werden oder „jetzt "
                                           "benachrichtigen“ gewählt wird.");
    // Before the end time, the reason gains the time, for example "… frühestens um 14:05." From
    // the end time on the answer is empty. The expired entry stays in the list until hold, release
    // or keepOnly removes it.
    if (now < entry->until)
        return entry->reason +
               QCoreApplication::translate("WebCallHold",
                                           " Nächster automatischer Aufruf frühestens um %1.")
                   .arg(entry->until.toString(QStringLiteral("HH:mm")));
    return {};
}

void WebCallHold::load()
{
    // One object: the file of the versions with a single web call.
    const QJsonDocument document = QJsonDocument::fromJson(readSmallFile(m_path));
    // A top-level object becomes a one-element array. An empty, unparsable or other document gives
    // an empty array, so no entries.
    const QJsonArray states =
        document.isObject() ? QJsonArray{document.object()} : document.array();
    for (const QJsonValue &value : states) {
        const QJsonObject state = value.toObject();
        const QByteArray salt = QByteArray::fromBase64(state.value(saltKey).toString().toLatin1());
        const QByteArray callHash =
            QByteArray::fromBase64(state.value(callKey).toString().toLatin1());
        const QString reason = state.value(reasonKey).toString();
        const QDateTime until =
            QDateTime::fromString(state.value(untilKey).toString(), Qt::ISODate);
        // The hash must be 32 bytes and the reason non-empty. An end time that is present but
        // unparsable drops the entry, while an absent one means the hold lasts until it is
        // released.
        if (salt.size() != saltBytes ||
            callHash.size() != QCryptographicHash::hashLength(QCryptographicHash::Sha256) ||
            reason.isEmpty() || (state.contains(untilKey) && !until.isValid()))
            continue;
        m_entries.append({salt, callHash, until, reason});
    }
}

void WebCallHold::save() const
{
    // No path: the holds live in memory only.
    if (m_path.isEmpty())
        return;
    if (m_entries.isEmpty()) {
        // A file that is already missing (ENOENT) is what an empty list wants, so only other
        // errors are reported.
        if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
            reportUnwritten(m_path, errno);
        return;
    }
    QJsonArray states;
    for (const Entry &entry : m_entries) {
        QJsonObject state{{saltKey, QString::fromLatin1(entry.salt.toBase64())},
                          {callKey, QString::fromLatin1(entry.callHash.toBase64())},
                          {reasonKey, entry.reason}};
        // The key is written only for a valid time, matching load, which reads a missing key as
        // until released.
        if (entry.until.isValid())
            state.insert(untilKey, entry.until.toString(Qt::ISODate));
        states.append(state);
    }
    int errnum = 0;
    if (!writeFileAtomically(m_path, QJsonDocument(states).toJson(), FileAccess::OwnerOnly, errnum))
        reportUnwritten(m_path, errnum);
}
