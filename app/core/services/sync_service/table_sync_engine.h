#pragma once

#include "core/helpers/async/keyed_mutex.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace kordavel {

class DatabaseService;
class SyncService;

// Moves rows between the local tables and the back end: the push of the outbox, the first pull
// of a table and the change feed. Work on one table runs under that table's lock, the change
// feed and the push-only tables under kFeedLock, so a table is never pushed and pulled at once.
// Every chunk or page is one unit of work on the connection's thread.
class TableSyncEngine {
  public:
    // Entries settled (a push chunk), rows received (a pull page) or changes read (a feed page).
    using Progress = std::function<void(qint64)>;
    static inline const QString kFeedLock = QStringLiteral("#feed");
    // Reads of the feed a change may fail before it is skipped.
    static constexpr int kFeedChangeAttempts = 3;
    // The full downloads that feed reads sharing it may still make. It starts undecided: the
    // first read allows the one its missing cursor needs plus one fresh start after a "reset",
    // so a back end that keeps answering "reset" costs one more download per sweep, not one
    // per read.
    struct FeedBudget {
        int downloads = -1;
    };

    TableSyncEngine(DatabaseService& database, SyncService& transport);

    // Sends the table's pending outbox entries chunk by chunk; the entries settled. A failing
    // chunk is released with the error (one more attempt) and the error is thrown.
    QCoro::Task<qint64> pushOutbox(const SyncTableConfig& config, qint64 companyId,
                                   Progress onProgress = {});
    // Every outbox entry, claimed or not, of every key.
    QCoro::Task<qint64> pendingCount();
    // Entries claimed by a run that ended mid-push become pending again.
    QCoro::Task<void> releaseClaims();
    // The greatest outbox entry id, 0 for an empty outbox.
    QCoro::Task<qint64> greatestOutboxEntry();
    // The keys with unclaimed entries among `keys`, or newer than the entry `after`.
    QCoro::Task<QSet<QString>> waitingKeys(qint64 after, QSet<QString> keys);

    // The server's rows above the greatest server id held here; the rows written. 0 for a
    // push-only table.
    QCoro::Task<qint64> pullNew(const SyncTableConfig& config, qint64 companyId,
                                Progress onProgress = {});
    // Reads the change feed from the stored cursor (bootstrapping a device without one): the
    // rows written per sync key, keys with none left out.
    QCoro::Task<QMap<QString, qint64>> followFeed(qint64 companyId, Progress onProgress = {});
    // The same within a budget shared with other reads.
    QCoro::Task<QMap<QString, qint64>> followFeed(qint64 companyId, Progress onProgress,
                                                  FeedBudget& budget);

    // The feed changes skipped so far because they could not be written.
    QCoro::Task<qint64> skippedChanges();

    // The push order with "product_catalog" moved before "product".
    static QList<SyncTableConfig> pullOrder(QList<SyncTableConfig> configs);

    KeyedMutex& locks() { return _locks; }

  private:
    QCoro::Task<qint64> pushLocked(const SyncTableConfig& config, qint64 companyId,
                                   Progress onProgress);
    QCoro::Task<qint64> pullLocked(const SyncTableConfig& config, qint64 companyId,
                                   Progress onProgress);
    QCoro::Task<QMap<QString, qint64>> feedLocked(qint64 companyId, Progress onProgress,
                                                  FeedBudget& budget);
    QCoro::Task<void> bootstrap(qint64 companyId, const Progress& onProgress,
                                QMap<QString, qint64>& counts);

    DatabaseService& _database;
    SyncService& _transport;
    DeviceBinding _binding;
    KeyedMutex _locks;
};

}  // namespace kordavel
