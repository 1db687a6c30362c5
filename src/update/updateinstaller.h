#pragma once

#include "net/httpget.h"
#include "update/updateinstall.h"

#include <QFuture>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

// The two blocking steps of an update; tests put in their own to hold one at a chosen moment.
struct UpdateSteps
{
    std::function<PayloadResult(
        const QString &url, const UpdateDownload &download, const ProxySettings &proxy,
        const std::function<void(qint64, qint64)> &onProgress, const std::atomic_bool &abort)>
        download = downloadPayload;
    std::function<QString(const QString &programFile, const QByteArray &payload)> install =
        installProgram;
};

// Downloads, checks and installs a new program file on a worker thread (docs/update-file.md).
// A cancel and the install cannot both happen: one state, changed only by compare-and-exchange,
// decides which came first.
class UpdateInstaller : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Idle,
        Downloading, // the folder test, the download and its checks: a cancel still wins
        Installing,  // the program file is being replaced: too late to cancel
        Cancelled    // the cancel won; nothing is installed
    };

    explicit UpdateInstaller(QObject *parent = nullptr, UpdateSteps steps = {});
    // Cancels a download; an install under way is awaited, so that no half of it is left.
    ~UpdateInstaller() override;

    // Starts the update of programFile with the download entry found at url and returns at once;
    // progress() and then finished() follow. Ignored while an update runs.
    void start(const QString &url, const UpdateDownload &download, const ProxySettings &proxy,
               const QString &programFile);

    // Cancels the running update. Empty when the cancel won: nothing is installed, and finished()
    // follows with the cancel's message. When the install has begun it is too late: the install
    // goes on and finished() reports it; the text returned says so, for the caller to
    // show while it waits.
    QString cancel();

    bool isRunning() const { return m_running; }
    State state() const { return m_state->load(); }

signals:
    void progress(qint64 received, qint64 total);
    // The error, empty when the new program file is in place.
    void finished(const QString &error);

private:
    UpdateSteps m_steps;
    std::shared_ptr<std::atomic<State>> m_state;
    std::shared_ptr<std::atomic_bool> m_abort;
    QFuture<QString> m_future;
    bool m_running = false;
};
