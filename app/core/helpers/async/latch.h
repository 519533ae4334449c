#pragma once

#include "core/helpers/async/wait_list.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace kordavel {

// A one-time outcome that any number of coroutines wait for: the first finish() or fail()
// decides it; later ones are ignored. Waiters still waiting when the latch is destroyed are
// woken with an AbandonedWaitException.
class Latch {
  public:
    Latch() = default;
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    // A latch settled by the end of `task`, kept alive by the task until then.
    static std::shared_ptr<Latch> of(QCoro::Task<void> task);
    // Settles `latch` by the end of `task`, keeping it alive until then. Lets the latch be
    // published before the task starts, for a task that may look for it.
    static void settleWith(std::shared_ptr<Latch> latch, QCoro::Task<void> task);

    bool done() const { return _done; }
    bool failed() const { return _done && _failure; }
    void finish() { settle(nullptr); }
    void fail(std::exception_ptr failure) { settle(std::move(failure)); }

    // Completes when the latch is settled (at once when it is) and rethrows its failure.
    WaitList::Awaiter wait() {
        return _done ? WaitList::Awaiter::ready(_failure) : _waiters.wait();
    }

  private:
    void settle(std::exception_ptr failure);

    bool _done = false;
    std::exception_ptr _failure;
    WaitList _waiters;
};

}  // namespace kordavel
