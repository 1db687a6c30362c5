#pragma once

#include <atomic>
#include <exception>
#include <functional>

// A blocking network step as the program runs it on a worker thread: it watches its abort flag.
using AbortableStep = std::function<void(const std::atomic_bool &abort)>;

// Runs step on a worker thread and sets its abort flag on the sign that it waits on a server that
// does not answer (stalled() turns true; asked on this thread, which handles its events
// meanwhile). The worker must then end within one second, the program's bound for quitting: when
// it does not, or when the sign never comes, the running test fails and the result is false.
// ending receives what the step threw (null when it returned).
[[nodiscard]] bool abortsWithinOneSecond(const AbortableStep &step,
                                         const std::function<bool()> &stalled,
                                         std::exception_ptr *ending = nullptr);

// Whether ending holds an Exception.
template <typename Exception> bool endedBy(const std::exception_ptr &ending)
{
    if (!ending)
        return false;
    try {
        std::rethrow_exception(ending);
    } catch (const Exception &) {
        return true;
    } catch (...) {
        return false;
    }
}
