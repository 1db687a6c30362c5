#pragma once

#include "core/ansicodec.h"
#include "core/clock.h"
#include "notify/notificationchannel.h"
#include "notify/pendingnotice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The program's state and services that the notification run reads and writes.
class NotificationView
{
public:
    virtual ~NotificationView() = default;
    virtual QString currentAddress() const = 0;                  // lblIPAdresse
    virtual QString previousAddress() const = 0;                 // lblvorherigeIP
    virtual void setPreviousAddress(const QString &address) = 0; // lblvorherigeIP
    virtual void setSince(const QString &stamp) = 0;             // lblseit
    // What the last check found over IPv6, and the IPv6 address last notified.
    virtual QString currentIpv6() const = 0;
    virtual QString previousIpv6() const = 0;
    virtual void setPreviousIpv6(const QString &address) = 0;
    // The settings as they stand now; a run configures its channels from them when it starts.
    virtual Settings settings() const = 0;
    virtual void appendLog(const QString &text) = 0;
    virtual void saveLog() = 0;
    // Shows on the tile that a run is in progress.
    virtual void setNotificationRunning(bool running) = 0;
};

// Who asked for a run: a check (a change, the notice at start, a retry) or the user.
enum class NotificationTrigger
{
    Check,
    User
};

// ActBenachrichtigenExecute: declares the current address notified, writes IP.txt, hands it to
// each enabled channel in turn and saves the log book. With IPv6 watched and an IPv6 address
// found, that one is declared notified too and goes into IPv6.txt beside IP.txt.
class NotificationRun
{
public:
    // pendingPath is the file that keeps a notice not every channel received across the
    // program's runs.
    NotificationRun(NotificationView &view, ChannelFactory channels, QString appPath,
                    QString pendingPath, const Clock &clock = Clock::system(),
                    AnsiCodec codec = AnsiCodec());

    // Runs now, or right after the run in progress (at most one waits). Throws SilentAbort for
    // an address shorter than 8 characters, AppError when a step fails. onCompleted is called
    // when the run that serves this request has completed all its steps: before execute returns,
    // or later for a request that waited; never for a run that failed. A check's run for the
    // notice of a failed run (both addresses the same) delivers only what that run left
    // undelivered, and leaves out a channel that is held for now; any other notice goes to every
    // channel.
    void execute(std::function<void()> onCompleted = {},
                 NotificationTrigger trigger = NotificationTrigger::Check);

    // Takes over the notice that an earlier run of the program left undelivered. Throws
    // AppError when its file cannot be read.
    void restorePending();
    // The program closes: a run in progress delivers no further channel and writes nothing, and
    // its notice is kept for the next start. Throws AppError when it cannot be kept.
    void close();

    // A run failed after its guard, left a held channel out or was closed, and no run has
    // completed since.
    bool hasPendingFailure() const { return m_pendingFailure; }
    // A failed run is pending and one of the channels it left undelivered may be tried again
    // now: the next check must notify even though the address did not change.
    bool retryDue() const;
    // The notice of a run in progress or of a failed one; none when every run completed.
    std::optional<PendingNotice> unfinishedNotice() const;

    QString addressFilePath() const { return m_appPath + QStringLiteral("IP.txt"); }
    QString ipv6FilePath() const { return m_appPath + QStringLiteral("IPv6.txt"); }
    const QString &pendingFilePath() const { return m_pendingPath; }

private:
    void runOnce(NotificationTrigger trigger);
    void deliver(const QString &address, NotificationTrigger trigger);
    void writeAddressFile(const QString &path, const QString &address) const;
    void keepPending();
    void finish();
    void runQueued();

    NotificationView &m_view;
    ChannelFactory m_channels;
    QString m_appPath;
    QString m_pendingPath;
    const Clock &m_clock;
    AnsiCodec m_codec;
    bool m_running = false;
    bool m_closed = false;
    bool m_queued = false;
    bool m_queuedByUser = false;
    bool m_pendingFailure = false;
    // The notice of the run in progress or the last one; its undelivered channels are those a
    // failed run did not deliver.
    PendingNotice m_notice;
    std::vector<std::function<void()>> m_queuedCompletions;
    // Owns the queued run's pending call, so that it dies with this run.
    QObject m_queuedRunContext;
};
