#pragma once

#include "core/errors/app_exception.h"
#include "core/helpers/async/event_loop.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <utility>
#include <variant>

namespace kordavel {

// What a waiter receives when the object it waited on is destroyed before waking it.
class AbandonedWaitException : public AppException {
  public:
    AbandonedWaitException()
        : AppException(QStringLiteral("The awaited object was destroyed before it answered.")) {}
};

// Coroutines of one thread waiting, in arrival order, for their turn; each carries a tag its
// owner reads before waking it. A waiter is resumed from the event loop, never from inside the
// code that woke it, and may be handed a failure to throw. Destroying the list wakes every waiter
// with an AbandonedWaitException, so none stays suspended for ever.
template <typename Tag>
class TaggedWaitList {
  public:
    class Awaiter {
      public:
        Awaiter(TaggedWaitList* list, Tag tag) : _list(list), _tag(std::move(tag)) {}
        Awaiter(Awaiter&&) noexcept = default;
        Awaiter& operator=(Awaiter&&) = delete;
        // A frame destroyed while it waits leaves the list.
        ~Awaiter() {
            if (_list && _waiter) std::erase(_list->_waiters, this);
        }
        // Completes at once with the given failure (none: success).
        static Awaiter ready(std::exception_ptr failure) {
            Awaiter awaiter(nullptr, Tag{});
            awaiter._failure = std::move(failure);
            return awaiter;
        }
        bool await_ready() const noexcept { return _list == nullptr; }
        void await_suspend(std::coroutine_handle<> waiter) {
            _waiter = waiter;
            _list->_waiters.push_back(this);
        }
        void await_resume() const {
            if (_failure) std::rethrow_exception(_failure);
        }

      private:
        friend class TaggedWaitList;
        TaggedWaitList* _list;
        Tag _tag;
        std::coroutine_handle<> _waiter;
        std::exception_ptr _failure;
    };

    TaggedWaitList() = default;
    TaggedWaitList(const TaggedWaitList&) = delete;
    TaggedWaitList& operator=(const TaggedWaitList&) = delete;
    ~TaggedWaitList() { resumeAll(std::make_exception_ptr(AbandonedWaitException())); }

    Awaiter wait(Tag tag = Tag{}) { return Awaiter(this, std::move(tag)); }
    bool isEmpty() const { return _waiters.empty(); }
    std::size_t size() const { return _waiters.size(); }
    // The tag of the first waiter; the list must not be empty.
    const Tag& firstTag() const { return _waiters.front()->_tag; }

    // Wakes the first waiter on the next turn of the event loop; it throws `failure` when one is
    // given. False when nobody waits.
    bool resumeFirst(std::exception_ptr failure = nullptr) {
        if (_waiters.empty()) return false;
        Awaiter* awaiter = _waiters.front();
        _waiters.pop_front();
        // The awaiter lives in the suspended frame until it resumes: it holds what it needs.
        awaiter->_list = nullptr;
        awaiter->_failure = std::move(failure);
        postToEventLoop([waiter = awaiter->_waiter] { waiter.resume(); });
        return true;
    }

    void resumeAll(const std::exception_ptr& failure = nullptr) {
        while (resumeFirst(failure)) {
        }
    }

    // Wakes, in their order, the waiters whose tag `select` accepts; the others keep their places.
    template <typename Select>
    void resumeWhere(Select select, const std::exception_ptr& failure = nullptr) {
        for (auto it = _waiters.begin(); it != _waiters.end();) {
            Awaiter* awaiter = *it;
            if (!select(std::as_const(awaiter->_tag))) {
                ++it;
                continue;
            }
            it = _waiters.erase(it);
            awaiter->_list = nullptr;
            awaiter->_failure = failure;
            postToEventLoop([waiter = awaiter->_waiter] { waiter.resume(); });
        }
    }

    // Visits the tags of the waiters in their order; the visitor may change them.
    template <typename Visit>
    void forEachTag(Visit visit) {
        for (Awaiter* awaiter : _waiters) visit(awaiter->_tag);
    }

  private:
    std::deque<Awaiter*> _waiters;
};

using WaitList = TaggedWaitList<std::monostate>;

}  // namespace kordavel
