/*
 * Queues fired events and delivers them from a call posted to the Qt event loop. Firing notes the
 * ids of the listeners present, and delivery looks each id up again, so a late subscriber gets
 * nothing and a cancelled one is skipped. The queue and the listener map are shared without a
 * lock, so calls belong on the object's own thread.
 */
#include "core/services/bus_service/bus_service_impl.h"

#include "core/errors/app_exception.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QMetaObject>

namespace kordavel {

BusServiceImpl::BusServiceImpl() = default;

BusServiceImpl::~BusServiceImpl() {
    *_alive = false;
}

void BusServiceImpl::fireEvent(std::shared_ptr<const BusEvent> event) {
    if (!event) return;
    Pending pending{std::move(event), {}};
    pending.listeners.reserve(_listeners.size());
    for (const auto& [id, listener] : _listeners) pending.listeners.push_back(id);
    // Nobody listens: the event is dropped.
    if (pending.listeners.empty()) return;
    _pending.push_back(std::move(pending));
    // One posted call is enough for several events, because deliver drains the whole queue.
    if (!_scheduled) {
        _scheduled = true;
        QMetaObject::invokeMethod(this, &BusServiceImpl::deliver, Qt::QueuedConnection);
    }
}

void BusServiceImpl::deliver() {
    // Cleared before the loop, so an event fired by a handler posts another call; if this round
    // has already drained the queue, that call finds it empty.
    _scheduled = false;
    // Events fired by handlers during this round join the queue and are delivered after the
    // ones already waiting, in firing order.
    while (!_pending.empty()) {
        Pending pending = std::move(_pending.front());
        _pending.pop_front();
        for (quint64 id : pending.listeners) {
            auto it = _listeners.find(id);
            if (it == _listeners.end()) continue;  // cancelled meanwhile
            if (it->second.filter && !it->second.filter(*pending.event)) continue;
            // A copy: the handler may cancel its own subscription.
            Handler handler = it->second.handler;
            // A handler may destroy the bus. This local weak pointer then expires, and the loop
            // returns before touching a member again.
            std::weak_ptr<bool> alive = _alive;
            try {
                handler(*pending.event);
            } catch (const std::exception& error) {
                Logger::error(QStringLiteral("Event handler failed: %1").arg(messageOf(error)));
            } catch (...) {
                Logger::error(QStringLiteral("Event handler failed"));
            }
            if (alive.expired()) return;
        }
    }
}

BusSubscription BusServiceImpl::subscribe(Filter filter, Handler handler) {
    const quint64 id = _nextId++;
    _listeners.emplace(id, Listener{std::move(filter), std::move(handler)});
    std::weak_ptr<bool> alive = _alive;
    return BusSubscription([this, alive, id] {
        if (alive.expired()) return;
        _listeners.erase(id);
    });
}

}  // namespace kordavel
