#pragma once

#include "core/helpers/async/detached.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <coroutine>
#include <exception>
#include <utility>

namespace kordavel::test {

namespace detail {

// The one coroutine that every awaited task resumes at its end, whatever its result type: the
// task's own awaiter keeps the result, so that no coroutine is compiled per result type (each one
// costs the compiler much more than a test's own code).
struct TaskEnd {
    struct promise_type {
        TaskEnd get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Suspended until resumed; then notes the end and stops `loop`.
inline TaskEnd noteEnd(QEventLoop& loop, bool& ended) {
    ended = true;
    loop.quit();
    co_return;
}

}  // namespace detail

// Runs a task to its end on a local event loop and gives its result (or throws its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    const QCoro::Task<T> owned = std::move(task);  // keeps the result until it is read
    auto awaiter = owned.operator co_await();
    if (!awaiter.await_ready()) {
        QEventLoop loop;
        bool ended = false;
        awaiter.await_suspend(detail::noteEnd(loop, ended).handle);
        if (!ended) loop.exec();
    }
    return awaiter.await_resume();
}

// Runs the event loop until no detached task is left running, for at most `ms`; whether none is
// left. A test calls it before it tears down services that such tasks still use.
inline bool settleDetached(int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (detachedTasksRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return detachedTasksRunning() == 0;
}

}  // namespace kordavel::test
