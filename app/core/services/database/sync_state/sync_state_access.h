#pragma once

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/sync_state.g.h"

#include <optional>

namespace kordavel {

// The one row of SyncState: the device's id, the bound company, the change-feed cursor and the
// series of document numbers. Each
// operation runs on the runner given (the database, or the transaction it belongs to) and
// creates the row when it is missing. The object must outlive the tasks it returns.
class SyncStateAccess {
  public:
    SyncStateAccess(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}
    explicit SyncStateAccess(AppDatabase& database);

    QCoro::Task<SyncStateData> read();
    // Binds the device to the server company and clears the cursor, so that the next feed read
    // starts with a full download; the company row (the lowest ID) takes the server id.
    QCoro::Task<void> bind(qint64 companyId);
    QCoro::Task<void> saveCursor(std::optional<QString> cursor);
    // The device's series of document numbers in the bound company: none while not given yet,
    // the empty text for the plain series.
    QCoro::Task<void> saveSeriesCode(std::optional<QString> code);
    // Unbound: allowed (and bound) only while the device holds nothing that binding would
    // send. Bound: to that company only.
    QCoro::Task<bool> mayUseCompany(qint64 companyId);
    // Whether the device holds changes the back end has not had: an outbox entry, or, while
    // unbound (when the change capture records nothing), any row without a server id of a
    // synchronised table whose rows binding queues.
    QCoro::Task<bool> hasUnsyncedData();
    // Those rows, counted, while unbound; 0 once bound (the outbox tells then). It reads them
    // all: for the rare question of what emptying the device would lose.
    QCoro::Task<qint64> rowsHeldUnbound();

    // The data epoch of a cursor: none without a cursor; the first part of a cursor of three
    // ":"-separated parts (none when it is no integer); 0 for any other cursor.
    static std::optional<qint64> dataEpoch(const std::optional<QString>& cursor);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
