#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>

namespace kordavel {

// Runs `work` on the next turn of the application's event loop. The application object is the
// context, so that whoever is resumed may destroy the object that resumed it.
template <typename Work>
void postToEventLoop(Work work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Coroutines of one thread waiting, in arrival order, for their turn. A waiter is resumed from
// the event loop, never from inside the code that released it.
class AsyncWaitList {
  public:
    class Awaiter {
      public:
        explicit Awaiter(AsyncWaitList& list) : _list(list) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { _list._waiters.push_back(waiter); }
        void await_resume() const noexcept {}

      private:
        AsyncWaitList& _list;
    };

    Awaiter wait() { return Awaiter(*this); }
    bool isEmpty() const { return _waiters.empty(); }

    // Resumes the first waiter on the next turn of the event loop.
    bool resumeFirst() {
        if (_waiters.empty()) return false;
        const std::coroutine_handle<> waiter = _waiters.front();
        _waiters.pop_front();
        postToEventLoop([waiter] { waiter.resume(); });
        return true;
    }

    void resumeAll() {
        while (resumeFirst()) {
        }
    }

  private:
    std::deque<std::coroutine_handle<>> _waiters;
};

}  // namespace kordavel
