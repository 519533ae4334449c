#include "core/helpers/async/keyed_mutex.h"

namespace kordavel {

KeyedMutex::Guard::Guard(Guard&& other) noexcept
    : _state(std::move(other._state)), _key(std::move(other._key)) {}

KeyedMutex::Guard& KeyedMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        unlock();
        _state = std::move(other._state);
        _key = std::move(other._key);
    }
    return *this;
}

void KeyedMutex::Guard::unlock() {
    const std::shared_ptr<State> state = std::move(_state);
    _state.reset();
    if (!state) return;
    const auto entry = state->held.find(_key);
    if (entry == state->held.end()) return;  // the mutex is gone
    // The key passes straight to the next waiter, so that nobody arriving meanwhile overtakes.
    if (!entry->second.waiters.resumeFirst()) state->held.erase(entry);
}

KeyedMutex::~KeyedMutex() {
    // Guards still held outlive the mutex harmlessly: their unlock finds no entry.
    std::map<QString, Entry> held = std::move(_state->held);
    _state->held.clear();
}

std::size_t KeyedMutex::waiterCount(const QString& key) const {
    const auto entry = _state->held.find(key);
    return entry == _state->held.end() ? 0 : entry->second.waiters.size();
}

QCoro::Task<KeyedMutex::Guard> KeyedMutex::lock(QString key) {
    return acquire(_state, std::move(key));
}

QCoro::Task<KeyedMutex::Guard> KeyedMutex::acquire(std::shared_ptr<State> state, QString key) {
    const auto [entry, free] = state->held.try_emplace(key);
    if (!free) co_await entry->second.waiters.wait();
    co_return Guard(std::move(state), std::move(key));
}

}  // namespace kordavel
