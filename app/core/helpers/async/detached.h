#pragma once

#include "core/helpers/async/failure.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <type_traits>
#include <utility>

namespace kordavel {

// How many detached tasks have started and not yet ended. Work that tears services down (a test,
// say) waits for none to be left, since a task still suspended then would reach what is gone.
int detachedTasksRunning();

namespace detail {

// Counts one running detached task for as long as it lives.
class DetachedScope {
  public:
    DetachedScope();
    ~DetachedScope();
    DetachedScope(const DetachedScope&) = delete;
    DetachedScope& operator=(const DetachedScope&) = delete;
};

// `work` is a task or a callable that returns one; the frame keeps the callable (and so a
// coroutine lambda's captures) alive until its task ends.
template <typename T, typename Work, typename Then>
QCoro::Task<void> runDetached(QPointer<QObject> owner, bool owned, Work work, QString context,
                              Then then) {
    const DetachedScope running;
    Outcome<T> outcome = co_await capture(std::move(work));
    logFailure(context, outcome.failure());
    if (owned && !owner) co_return;
    if constexpr (std::is_invocable_v<Then&, Outcome<T>&&>)
        then(std::move(outcome));
    else
        then();
}

struct NoContinuation {
    void operator()() const {}
};

template <typename Start>
using StartedType = typename std::invoke_result_t<Start&>::value_type;

}  // namespace detail

// Lets `task` run to its end with nobody awaiting it; its failure is logged under `context`.
inline void startDetached(QCoro::Task<void> task, QString context) {
    detail::runDetached<void>(QPointer<QObject>(), false, std::move(task), std::move(context),
                              detail::NoContinuation{});
}

// The same for a callable that starts the task: it is called inside, so that a failure of the
// call itself is logged too, and kept until its task ends.
template <typename Start>
requires std::is_invocable_v<Start&>
void startDetached(Start start, QString context) {
    detail::runDetached<detail::StartedType<Start>>(QPointer<QObject>(), false, std::move(start),
                                                    std::move(context), detail::NoContinuation{});
}

// The same for work of `owner`: when the task ends, `then` runs (with the task's Outcome when it
// takes one, whether the task succeeded or not), unless the owner has been destroyed meanwhile.
// The failure is logged in every case. The task's own body must not reach a destroyed owner: it
// keeps running to its end.
template <typename T, typename Then = detail::NoContinuation>
void startDetached(QObject* owner, QCoro::Task<T> task, QString context, Then then = Then{}) {
    detail::runDetached<T>(QPointer<QObject>(owner), true, std::move(task), std::move(context),
                           std::move(then));
}

template <typename Start, typename Then = detail::NoContinuation>
requires std::is_invocable_v<Start&>
void startDetached(QObject* owner, Start start, QString context, Then then = Then{}) {
    detail::runDetached<detail::StartedType<Start>>(
        QPointer<QObject>(owner), true, std::move(start), std::move(context), std::move(then));
}

}  // namespace kordavel
