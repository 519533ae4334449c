/*
 * Ties a latch to the end of a task, whose captured outcome goes to settle(), which wakes the
 * waiters.
 */
#include "core/helpers/async/latch.h"

#include "core/helpers/async/failure.h"

namespace kordavel {

namespace {

QCoro::Task<void> settleWhenDone(std::shared_ptr<Latch> latch, QCoro::Task<void> task) {
    const std::exception_ptr failure = (co_await capture(std::move(task))).failure();
    if (failure)
        latch->fail(failure);
    else
        latch->finish();
}

}  // namespace

std::shared_ptr<Latch> Latch::of(QCoro::Task<void> task) {
    auto latch = std::make_shared<Latch>();
    settleWith(latch, std::move(task));
    return latch;
}

void Latch::settleWith(std::shared_ptr<Latch> latch, QCoro::Task<void> task) {
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without being
    // awaited.
    settleWhenDone(std::move(latch), std::move(task));
}

void Latch::settle(std::exception_ptr failure) {
    if (_done) return;
    // Set before waking, so that a later wait() completes at once instead of joining a list
    // already emptied.
    _done = true;
    _failure = std::move(failure);
    _waiters.resumeAll(_failure);
}

}  // namespace kordavel
