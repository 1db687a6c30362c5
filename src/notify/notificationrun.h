#pragma once

#include "core/ansicodec.h"
#include "core/clock.h"
#include "monitor/notifier.h"
#include "notify/notificationchannel.h"
#include "notify/pendingnotice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class AppError;
class LogBook;

// Fills in what the settings of a run leave to another place (the passwords in the desktop's
// keyring) before its channels are built; false with the reason when it cannot.
using SecretSource = std::function<bool(Settings &settings, QString *error)>;

// Who asked for a run: a check (a change, the notice at start, a retry) or the user.
enum class NotificationTrigger
{
    Check,
    User
};

// A notification run ("jetzt benachrichtigen", or a check that found a change): declares the
// current address notified, writes IP.txt, hands it to each enabled channel in turn and saves
// the log book. With IPv6 watched and an IPv6 address
// found, that one is declared notified too and goes into IPv6.txt beside IP.txt.
class NotificationRun : public QObject, public Notifier
{
    Q_OBJECT

public:
    // The run writes its lines into log and saves it once a notice is delivered. pendingPath is
    // the file that keeps a notice not every channel received across the program's runs.
    NotificationRun(LogBook &log, ChannelFactory channels, QString appPath, QString pendingPath,
                    const Clock &clock = Clock::system(), AnsiCodec codec = AnsiCodec());

    // Runs now, or right after the run in progress (at most one waits; it announces what the
    // last request named, with its settings). Throws SilentAbort for an address shorter than 8
    // characters, AppError when a step fails. onCompleted is called when the run that serves this
    // request has completed all its steps: before execute returns, or later for a request that
    // waited; never for a run that failed. A check's run for the notice of a failed run (both
    // addresses the same) delivers only what that run left undelivered, and leaves out a channel
    // that is held for now; any other notice goes to every channel.
    void execute(const Settings &settings, const QString &address, const QString &ipv6,
                 std::function<void()> onCompleted = {},
                 NotificationTrigger trigger = NotificationTrigger::Check);

    // Notifier, for the checks
    void notify(const Settings &settings, const QString &address, const QString &ipv6,
                std::function<void()> onCompleted) override
    {
        execute(settings, address, ipv6, std::move(onCompleted));
    }
    bool retryDue(const Settings &settings) const override;
    const NotifiedAddresses &notified() const override { return m_notified; }
    void countIpv6ChangesFrom(const QString &address) override;

    // Asked at the start of each run; that run fails with its reason and the next check retries.
    void setSecretSource(SecretSource secrets) { m_secrets = std::move(secrets); }

    // The addresses stored as notified at the last close.
    void setNotified(const NotifiedAddresses &notified);

    // Takes over the notice that an earlier run of the program left undelivered. Throws
    // AppError when its file cannot be read.
    void restorePending();
    // The program closes: a run in progress delivers no further channel and writes nothing, and
    // its notice is kept for the next start. Throws AppError when it cannot be kept.
    void close();

    // A run failed after its guard, left a held channel out or was closed, and no run has
    // completed since.
    bool hasPendingFailure() const { return m_pendingFailure; }
    // The notice of a run in progress or of a failed one; none when every run completed.
    std::optional<PendingNotice> unfinishedNotice() const;

    QString addressFilePath() const { return m_appPath + QStringLiteral("IP.txt"); }
    QString ipv6FilePath() const { return m_appPath + QStringLiteral("IPv6.txt"); }
    const QString &pendingFilePath() const { return m_pendingPath; }

signals:
    // Shows on the tile that a run is in progress.
    void runningChanged(bool running);
    // A run declared addresses notified.
    void notifiedChanged(const NotifiedAddresses &notified);

private:
    // What a request asks to announce, and with which channels.
    struct Request
    {
        Settings settings;
        QString address;
        QString ipv6;
    };

    void runOnce(const Request &request, NotificationTrigger trigger);
    void deliver(const Request &request, NotificationTrigger trigger);
    void writeAddressFile(const QString &path, const QString &address) const;
    void logFailure(const AppError &error);
    void keepPending();
    void finish();
    void runQueued();

    LogBook &m_log;
    ChannelFactory m_channels;
    SecretSource m_secrets;
    QString m_appPath;
    QString m_pendingPath;
    const Clock &m_clock;
    AnsiCodec m_codec;
    bool m_running = false;
    bool m_closed = false;
    bool m_queued = false;
    bool m_queuedByUser = false;
    Request m_queuedRequest;
    NotifiedAddresses m_notified;
    bool m_pendingFailure = false;
    // The notice of the run in progress or the last one; its undelivered channels are those a
    // failed run did not deliver.
    PendingNotice m_notice;
    std::vector<std::function<void()>> m_queuedCompletions;
    // Owns the queued run's pending call, so that it dies with this run.
    QObject m_queuedRunContext;
};
