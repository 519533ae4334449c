#pragma once

#include "core/services/bus_service/bus_service.h"
#include "core/services/sync_service/connectivity_watcher.h"

#include <QStringList>

#include <optional>

namespace kordavel {

class ConnectivitySource;
class TokenSource;

// Fires ConnectivityRestoredEvent when a report comes online after one that was offline (the
// first report only sets the state), and SyncRequestedEvent when the application is resumed.
// Both only ask for a sweep, which has nothing to do while nobody is signed in: it listens from
// the start when an account is signed in, else from the first sign-in (or restored account), so
// that a device used without an account never loads the network stack for it.
class ConnectivityWatcherImpl : public ConnectivityWatcher {
  public:
    ConnectivityWatcherImpl(ConnectivitySource& source, BusService& bus, TokenSource& account);

    void start() override;

    // Offline: every kind reported is "none" (an empty report counts as offline too).
    static bool isOffline(const QStringList& kinds);

  private:
    void listen();
    void report(const QStringList& kinds);

    ConnectivitySource& _source;
    BusService& _bus;
    TokenSource& _account;
    BusSubscription _signedIn;
    // Whether the last report was offline; none before the first one.
    std::optional<bool> _wasOffline;
    bool _started = false;
    bool _listening = false;
};

}  // namespace kordavel
