#pragma once

#include "core/services/sync_service/connectivity_watcher.h"

#include <QStringList>

#include <optional>

namespace kordavel {

class BusService;
class ConnectivitySource;

// Fires ConnectivityRestoredEvent when a report comes online after one that was offline (the
// first report only sets the state), and SyncRequestedEvent when the application is resumed.
class ConnectivityWatcherImpl : public ConnectivityWatcher {
  public:
    ConnectivityWatcherImpl(ConnectivitySource& source, BusService& bus);

    void start() override;

    // Offline: every kind reported is "none" (an empty report counts as offline too).
    static bool isOffline(const QStringList& kinds);

  private:
    void report(const QStringList& kinds);

    ConnectivitySource& _source;
    BusService& _bus;
    // Whether the last report was offline; none before the first one.
    std::optional<bool> _wasOffline;
    bool _started = false;
};

}  // namespace kordavel
