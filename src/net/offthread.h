#pragma once

#include "core/apperror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <climits>
#include <exception>
#include <functional>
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
    QFuture<Result> future = QtConcurrent::run(
        &networkThreadPool(), [abort, work = std::move(work)]() mutable { return work(*abort); });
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

// The same for a step that reports its failure by throwing: the error is thrown again here with
// its own type, and SilentAbort when the application quit meanwhile.
template <typename Work> void runThrowingStepOffUiThread(Work work)
{
    const std::optional<std::exception_ptr> failure =
        runOffUiThread([work = std::move(work)](std::atomic_bool &abort) mutable {
            try {
                work(abort);
                return std::exception_ptr();
            } catch (...) {
                return std::current_exception();
            }
        });
    if (!failure)
        throw SilentAbort();
    if (*failure)
        std::rethrow_exception(*failure);
}

// Starts a network step on a worker thread and returns at once; done receives the step's result
// on the context's thread, unless the context is gone by then. The step's abort flag, returned
// here for a cancel button, is also set when the context is destroyed or the application quits,
// so that no step outlives the program by more than its poll interval.
template <typename Work, typename Done>
std::shared_ptr<std::atomic_bool> startOffUiThread(QObject *context, Work work, Done done)
{
    using Result = decltype(work(std::declval<std::atomic_bool &>()));
    auto abort = std::make_shared<std::atomic_bool>(false);
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QObject::destroyed, [abort] { abort->store(true); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, watcher,
                     [abort] { abort->store(true); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        &networkThreadPool(), [abort, work = std::move(work)]() mutable { return work(*abort); }));
    return abort;
}

// A step started by startOffUiThreadWithProgress: its abort flag and its future, which a caller
// that must not leave the step halfway can wait for.
template <typename Result> struct OffUiThreadStep
{
    std::shared_ptr<std::atomic_bool> abort;
    QFuture<Result> future;
};

// Called on the worker thread as often as the step likes; done and total fit in an int.
using ProgressReport = std::function<void(qint64 done, qint64 total)>;

// As startOffUiThread, for a step that reports its progress: work(abort, report) runs on a worker
// thread, progress(done, total) follows on the context's thread, thinned out to a few dozen a
// second by Qt (the first report and the one that reaches the total always come), and done
// receives the result after the last progress.
template <typename Work, typename Progress, typename Done>
auto startOffUiThreadWithProgress(QObject *context, Work work, Progress progress, Done done)
    -> OffUiThreadStep<decltype(work(std::declval<std::atomic_bool &>(), ProgressReport()))>
{
    using Result = decltype(work(std::declval<std::atomic_bool &>(), ProgressReport()));
    auto abort = std::make_shared<std::atomic_bool>(false);
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QObject::destroyed, [abort] { abort->store(true); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, watcher,
                     [abort] { abort->store(true); });
    QObject::connect(
        watcher, &QFutureWatcherBase::progressValueChanged, context,
        [watcher, progress](int value) { progress(value, watcher->progressMaximum()); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    QFuture<Result> future = QtConcurrent::run(
        &networkThreadPool(), [abort, work = std::move(work)](QPromise<Result> &promise) mutable {
            qint64 range = -1;
            const ProgressReport report = [&promise, &range](qint64 value, qint64 total) {
                if (total != range) {
                    range = total;
                    promise.setProgressRange(0, int(std::min<qint64>(total, INT_MAX)));
                }
                promise.setProgressValue(int(std::min<qint64>(value, INT_MAX)));
            };
            promise.addResult(work(*abort, report));
        });
    watcher->setFuture(future);
    return {abort, future};
}
