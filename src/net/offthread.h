#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <optional>

// Runs a blocking network step on a worker thread while the calling UI thread keeps processing
// events in a local loop, so the window never freezes. The step receives an abort flag that it
// must poll. When the application quits meanwhile (which ends every event loop), the step is
// aborted and awaited, and the result is empty: the step counts as failed.
// Network steps get a pool of their own: a stalled server must not hold up another step behind
// it, whatever the number of cores.
inline QThreadPool &networkThreadPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(8);
    return pool;
}

template <typename Work>
auto runOffUiThread(Work work) -> std::optional<decltype(work(std::declval<std::atomic_bool &>()))>
{
    using Result = decltype(work(std::declval<std::atomic_bool &>()));
    auto abort = std::make_shared<std::atomic_bool>(false);
    QFuture<Result> future =
        QtConcurrent::run([abort, work = std::move(work)]() mutable { return work(*abort); });
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    if (!future.isFinished()) {
        abort->store(true);
        future.waitForFinished();
        return std::nullopt;
    }
    return future.result();
}
