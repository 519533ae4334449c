#include "core/services/sync_service/triggers/connectivity_watcher_impl.h"

#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/sync_service/triggers/connectivity_source.h"

namespace kordavel {

ConnectivityWatcherImpl::ConnectivityWatcherImpl(ConnectivitySource& source, BusService& bus)
    : _source(source), _bus(bus) {}

bool ConnectivityWatcherImpl::isOffline(const QStringList& kinds) {
    for (const QString& kind : kinds)
        if (kind != QLatin1String("none")) return false;
    return true;
}

void ConnectivityWatcherImpl::start() {
    if (_started) return;
    _started = true;
    _source.listen([this](const QStringList& kinds) { report(kinds); },
                   [this] { _bus.fireEvent(SyncRequestedEvent()); });
}

void ConnectivityWatcherImpl::report(const QStringList& kinds) {
    const bool offline = isOffline(kinds);
    if (_wasOffline == true && !offline) _bus.fireEvent(ConnectivityRestoredEvent());
    _wasOffline = offline;
}

}  // namespace kordavel
