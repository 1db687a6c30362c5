#include "support/stalledstep.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

bool abortsWithinOneSecond(const AbortableStep &step, const std::function<bool()> &stalled,
                           std::exception_ptr *ending)
{
    std::atomic_bool abort{false};
    std::atomic_bool ended{false};
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            step(abort);
        } catch (...) {
            thrown = std::current_exception();
        }
        ended = true;
    });
    // Generous: the sign comes as soon as the server has the connection.
    const bool settled = QTest::qWaitFor([&] { return ended || stalled(); }, 10000);
    const bool endedUnasked = ended;
    QElapsedTimer clock;
    clock.start();
    abort = true;
    worker.join();
    const qint64 elapsed = clock.elapsed();
    if (ending)
        *ending = thrown;

    if (endedUnasked) {
        QTest::qFail("the step ended before the abort", __FILE__, __LINE__);
        return false;
    }
    if (!settled) {
        QTest::qFail("no sign that the step waits on the server", __FILE__, __LINE__);
        return false;
    }
    if (elapsed >= 1000) {
        QTest::qFail(
            qPrintable(QStringLiteral("the step ended %1 ms after the abort").arg(elapsed)),
            __FILE__, __LINE__);
        return false;
    }
    return true;
}
