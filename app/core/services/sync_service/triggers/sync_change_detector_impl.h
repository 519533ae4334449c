#pragma once

#include "core/services/sync_service/sync_change_detector.h"

#include <QHash>
#include <QMetaObject>
#include <QString>

namespace kordavel {

class BusService;
class DatabaseService;

// Watches the writes the database announces and turns those of the pushed tables into
// LocalDataChangedEvent (one per table, which schedules its push) and one DataChangedEvent per
// batch (which reloads the screens). The cash tables, the integrations, the stock deltas and the
// company row are left to the next full sweep.
class SyncChangeDetectorImpl : public SyncChangeDetector {
  public:
    SyncChangeDetectorImpl(DatabaseService& database, BusService& bus);
    ~SyncChangeDetectorImpl() override;

    void start() override;

    // SQL table name -> sync key of the watched tables.
    static const QHash<QString, QString>& watchedTables();

  private:
    DatabaseService& _database;
    BusService& _bus;
    QMetaObject::Connection _subscription;
    bool _started = false;
};

}  // namespace kordavel
