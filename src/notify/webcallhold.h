#pragma once

#include <QDateTime>
#include <QString>

// What the DynDNS2 protocol asks of the calls after a refusal: none until the user has changed
// something, or none for a while. Outlives the runs: the session owns it, the channel of each
// run reads and sets it. Only automatic calls are held; the user's own request goes ahead.
class WebCallHold
{
public:
    // No automatic call until release().
    void holdUntilReleased(const QString &reason);
    // No automatic call before until.
    void holdUntil(const QDateTime &until, const QString &reason);
    // A setting of the web call changed, or the user asked for a call.
    void release();

    // Why no automatic call may go out at now, German; empty when one may.
    QString reasonAt(const QDateTime &now) const;

private:
    bool m_untilReleased = false;
    QDateTime m_until;
    QString m_reason;
};
