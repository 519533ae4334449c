#pragma once

#include "core/services/sync_service/coordinator/sync_progress.h"

#include <QCoro/QCoroTask>

namespace kordavel {

// Decides when the local database is synchronised with the back end: debounced pushes after
// local changes, change-feed reads after server notices, and one full sweep at a time.
class SyncCoordinator {
  public:
    virtual ~SyncCoordinator() = default;
    // Listens to the bus and starts the periodic sweep, once per process, and releases the
    // outbox claims of an earlier run; fails when they could not be released (every sync tries
    // first, and a later call tries again). Runs no sweep itself.
    virtual QCoro::Task<void> start() = 0;
    // Runs a full sweep, or joins the one already running. Never fails on sync errors: the
    // first one is the summary's error.
    virtual QCoro::Task<SyncSummary> syncNow() = 0;
    // Every outbox entry, claimed or not.
    virtual QCoro::Task<qint64> pendingCount() = 0;
    virtual SyncProgressNotifier& progress() = 0;
};

}  // namespace kordavel
