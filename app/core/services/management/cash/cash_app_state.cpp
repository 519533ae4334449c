#include "core/services/management/cash/cash_app_state.h"

namespace kordavel {

int CashAppState::addListener(Listener listener) {
    const int id = _nextListener++;
    _listeners.insert(id, std::move(listener));
    return id;
}

void CashAppState::removeListener(int id) {
    _listeners.remove(id);
}

void CashAppState::notifyListeners() {
    // A listener may add or remove listeners: call the ones present now, from a copy.
    const QMap<int, Listener> listeners = _listeners;
    for (const Listener& listener : listeners)
        if (listener) listener();
}

}  // namespace kordavel
