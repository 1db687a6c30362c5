#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the DynDNS2 protocol asks of the calls after a refusal: none until the user has changed
// something, or none for a while. Outlives the runs: the session owns it, the channel of each
// run reads and sets it. Only automatic calls are held; the user's own request goes ahead.
// A hold is for one web call, named by its key (webCallKey): another call is never held by it,
// and each call of the list has its own.
class WebCallHold
{
public:
    // Kept in memory only.
    WebCallHold() = default;
    // Kept in the data folder (a path with its trailing separator) as well, so that a restart
    // does not call a provider that refused. A file that is damaged or not the program's counts
    // as no hold.
    explicit WebCallHold(const QString &dataPath);

    // No automatic call until release().
    void holdUntilReleased(const QByteArray &call, const QString &reason);
    // No automatic call before until.
    void holdUntil(const QByteArray &call, const QDateTime &until, const QString &reason);
    // The user asked for the calls: every hold ends.
    void release();
    // The user asked for this call.
    void release(const QByteArray &call);
    // The settings changed: the holds of calls that are no longer among these end.
    void keepOnly(const QList<QByteArray> &calls);

    // Why no automatic call may go out at now, German; empty when one may.
    QString reasonAt(const QByteArray &call, const QDateTime &now) const;

private:
    struct Entry
    {
        // The call's key is hashed with a salt of its own, so that the file gives no fixed hash
        // of the settings, the password among them, to try guesses against.
        QByteArray salt;
        QByteArray callHash;
        QDateTime until; // invalid: until released
        QString reason;

        bool isFor(const QByteArray &call) const;
    };

    void hold(const QByteArray &call, const QDateTime &until, const QString &reason);
    void load();
    void save() const;

    QString m_path; // empty: in memory only
    QList<Entry> m_entries;
};
