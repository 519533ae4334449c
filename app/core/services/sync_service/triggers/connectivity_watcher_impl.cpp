/*
 * Turns raw connection reports and resumes into bus events. Listening to the source starts at most
 * once, either straight from start() or from the sign-in handler, and each report is then compared
 * with the one before it.
 */
#include "core/services/sync_service/triggers/connectivity_watcher_impl.h"

#include "core/services/api/token_source.h"
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/signed_in_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/sync_service/triggers/connectivity_source.h"

namespace kordavel {

ConnectivityWatcherImpl::ConnectivityWatcherImpl(ConnectivitySource& source, BusService& bus,
                                                 TokenSource& account)
    : _source(source), _bus(bus), _account(account) {}

bool ConnectivityWatcherImpl::isOffline(const QStringList& kinds) {
    for (const QString& kind : kinds)
        if (kind != QLatin1String("none")) return false;
    return true;
}

void ConnectivityWatcherImpl::start() {
    if (_started) return;
    _started = true;
    if (_account.isLoggedIn()) {
        listen();
        return;
    }
    // The subscription stays after the first sign-in; later ones reach listen() again and stop at
    // its _listening check.
    _signedIn = _bus.on<SignedInEvent>([this](const SignedInEvent&) { listen(); });
}

void ConnectivityWatcherImpl::listen() {
    if (_listening) return;
    _listening = true;
    _source.listen([this](const QStringList& kinds) { report(kinds); },
                   [this] { _bus.fireEvent(SyncRequestedEvent()); });
}

void ConnectivityWatcherImpl::report(const QStringList& kinds) {
    const bool offline = isOffline(kinds);
    // An empty _wasOffline does not equal true, so a first report of "wifi" fires nothing, while
    // "none" followed by "wifi" fires once.
    if (_wasOffline == true && !offline) _bus.fireEvent(ConnectivityRestoredEvent());
    _wasOffline = offline;
}

}  // namespace kordavel
