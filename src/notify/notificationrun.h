#pragma once

#include "core/ansicodec.h"
#include "core/clock.h"
#include "notify/notificationchannel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// The program's state and services that the notification run reads and writes.
class NotificationView
{
public:
    virtual ~NotificationView() = default;
    virtual QString currentAddress() const = 0;                  // lblIPAdresse
    virtual void setPreviousAddress(const QString &address) = 0; // lblvorherigeIP
    virtual void setSince(const QString &stamp) = 0;             // lblseit
    // The settings as they stand now; a run configures its channels from them when it starts.
    virtual Settings settings() const = 0;
    virtual void appendLog(const QString &text) = 0;
    virtual void saveLog() = 0;
    // Shows on the tile that a run is in progress.
    virtual void setNotificationRunning(bool running) = 0;
};

// ActBenachrichtigenExecute: declares the current address notified, writes IP.txt, hands it to
// each enabled channel in turn and saves the log book.
class NotificationRun
{
public:
    NotificationRun(NotificationView &view, ChannelFactory channels, QString appPath,
                    const Clock &clock = Clock::system(), AnsiCodec codec = AnsiCodec());

    // Runs now, or right after the run in progress (at most one waits). Throws SilentAbort for
    // an address shorter than 8 characters, AppError when a step fails. onCompleted is called
    // when the run that serves this request has completed all its steps: before execute returns,
    // or later for a request that waited; never for a run that failed.
    void execute(std::function<void()> onCompleted = {});

    // A run failed after its guard and no run has completed since: the next check must
    // notify even though the address did not change.
    bool hasPendingFailure() const { return m_pendingFailure; }

    QString addressFilePath() const { return m_appPath + QStringLiteral("IP.txt"); }

private:
    void runOnce();
    void deliver(const QString &address);
    void writeAddressFile(const QString &address) const;
    void finish();
    void runQueued();

    NotificationView &m_view;
    ChannelFactory m_channels;
    QString m_appPath;
    const Clock &m_clock;
    AnsiCodec m_codec;
    bool m_running = false;
    bool m_queued = false;
    bool m_pendingFailure = false;
    QString m_failedAddress;
    std::vector<std::function<void()>> m_queuedCompletions;
    // Owns the queued run's pending call, so that it dies with this run.
    QObject m_queuedRunContext;
};
