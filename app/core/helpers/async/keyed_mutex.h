#pragma once

#include "core/helpers/async/wait_list.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>

namespace kordavel {

// One asynchronous lock per key: lock(key) completes with a guard that holds the key until it
// is destroyed or unlocked. Waiters of one key get it in arrival order; keys do not block each
// other; a key nobody holds or waits for takes no room. Waiters still waiting when the mutex is
// destroyed are woken with an AbandonedWaitException.
class KeyedMutex {
    struct Entry {
        WaitList waiters;
    };
    struct State {
        std::map<QString, Entry> held;
    };

  public:
    class Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        ~Guard() { unlock(); }
        // Gives the key to its next waiter, or frees it. Idempotent.
        void unlock();
        bool holds() const { return _state != nullptr; }
        const QString& key() const { return _key; }

      private:
        friend class KeyedMutex;
        Guard(std::shared_ptr<State> state, QString key)
            : _state(std::move(state)), _key(std::move(key)) {}
        std::shared_ptr<State> _state;
        QString _key;
    };

    KeyedMutex() = default;
    KeyedMutex(const KeyedMutex&) = delete;
    KeyedMutex& operator=(const KeyedMutex&) = delete;
    ~KeyedMutex();

    QCoro::Task<Guard> lock(QString key);
    bool isLocked(const QString& key) const { return _state->held.contains(key); }
    // Keys held or waited for.
    std::size_t keyCount() const { return _state->held.size(); }
    std::size_t waiterCount(const QString& key) const;

  private:
    static QCoro::Task<Guard> acquire(std::shared_ptr<State> state, QString key);
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace kordavel
