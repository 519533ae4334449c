/*
 * Keeps which company this device is bound to and how far it has read the change feed, both held
 * in the stored sync state. Each query reads that state afresh, so nothing here can go stale
 * between calls. Binding does more than record the company: the first one also fills the outbox
 * with rows stored earlier, inside the same transaction. Choosing a company is a plain function
 * over the ids it is given and touches no database.
 */
#include "core/services/sync_service/device_binding/device_binding.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/schema_plan.h"
#include "core/services/database/sync_state/sync_state_access.h"
#include "core/services/sync_service/tables/sync_tables.h"

#include <QHash>

namespace kordavel {

QCoro::Task<QString> DeviceBinding::deviceId() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).deviceID;
}

QCoro::Task<std::optional<qint64>> DeviceBinding::boundCompanyId() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).companyID;
}

QCoro::Task<std::optional<QString>> DeviceBinding::changeCursor() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).changeCursor;
}

QCoro::Task<void> DeviceBinding::saveChangeCursor(std::optional<QString> cursor) {
    SyncStateAccess state(_database.database());
    co_await state.saveCursor(std::move(cursor));
}

// Derived from the saved cursor, not stored as a value of its own, so it changes whenever the
// cursor does.
QCoro::Task<std::optional<qint64>> DeviceBinding::dataEpoch() {
    SyncStateAccess state(_database.database());
    co_return SyncStateAccess::dataEpoch((co_await state.read()).changeCursor);
}

namespace {

// Every stored row of every synchronised table that the server does not know (no server id),
// queued once in the registry's order (parents before the rows that name them), as the change
// capture would have queued them had it recorded while the device was bound to nobody. The
// taxes' changes were recorded all along.
QCoro::Task<void> queueStoredRows(Transaction& tx) {
    QHash<QString, QString> tables;
    QStringList keys = syncKeysInPushOrder();
    for (const SyncKeyEntry& entry : schema_plan::syncKeys()) {
        tables.insert(entry.key, entry.table);
        // Keys the schema knows but the push order lacks go last, so their rows are queued too.
        if (!keys.contains(entry.key)) keys.append(entry.key);
    }
    BatchedStatements queue;
    for (const QString& key : keys) {
        const QString table = tables.value(key);
        // A key without a schema entry has no table to read. Tables captured while unbound have
        // their changes recorded already.
        if (table.isEmpty() || schema_plan::capturedWhileUnbound(key)) continue;
        SqlArgs args;
        args << SqlValue(key) << SqlValue(key);
        // Only an unclaimed upsert counts as already queued: row 7 with one waiting is passed
        // over, but with only a claimed one it is queued again. The table name is quoted into the
        // text because SQL cannot bind an identifier; the key is bound twice, once per
        // placeholder.
        queue.add(
            QStringLiteral("INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", "
                           "\"Operation\") SELECT ?, t.\"ID\", 'upsert' FROM %1 t WHERE NOT "
                           "EXISTS (SELECT 1 FROM \"SyncOutbox\" o WHERE o.\"SyncKey\" = ? AND "
                           "o.\"RowID\" = t.\"ID\" AND o.\"Operation\" = 'upsert' AND "
                           "o.\"Claimed\" = 0) AND t.\"Remote_ID\" IS NULL ORDER BY t.\"ID\"")
                .arg(SqlRunner::quote(table)),
            std::move(args));
    }
    co_await tx.batch(std::move(queue));
}

QCoro::Task<void> bindIn(AppDatabase& database, Transaction& tx, qint64 companyId) {
    SyncStateAccess state(database, tx);
    // Must be read before bind, which sets the company: afterwards a first binding would look like
    // a repeated one and the stored rows would not be queued.
    const SyncStateData before = co_await state.read();
    co_await state.bind(companyId);
    if (!before.companyID) co_await queueStoredRows(tx);
}

QCoro::Task<bool> mayUseIn(AppDatabase& database, Transaction& tx, qint64 companyId) {
    SyncStateAccess state(database, tx);
    co_return co_await state.mayUseCompany(companyId);
}

}  // namespace

QCoro::Task<void> DeviceBinding::bind(qint64 companyId) {
    AppDatabase& database = _database.database();
    // Binding and queueing share one transaction. Were the company saved alone, the next bind
    // would find it set and leave the stored rows out of the outbox for good.
    co_await database.transaction(
        [&database, companyId](Transaction& tx) { return bindIn(database, tx, companyId); });
}

QCoro::Task<qint64> DeviceBinding::rowsHeldUnbound() {
    SyncStateAccess state(_database.database());
    co_return co_await state.rowsHeldUnbound();
}

QCoro::Task<bool> DeviceBinding::hasUnsyncedData() {
    SyncStateAccess state(_database.database());
    co_return co_await state.hasUnsyncedData();
}

QCoro::Task<bool> DeviceBinding::maySync(qint64 companyId) {
    AppDatabase& database = _database.database();
    co_return co_await database.transaction(
        [&database, companyId](Transaction& tx) { return mayUseIn(database, tx, companyId); });
}

// A bound device gets its own company or none: bound to 4, the list {4, 9} gives 4 and {9} gives
// none. An unbound one gets a company only when there is no choice to make: {9} gives 9, while {4,
// 9} and an empty list give none.
std::optional<qint64> pickCompanyForDevice(const QList<qint64>& companyIds,
                                           std::optional<qint64> boundCompanyId) {
    if (boundCompanyId) {
        if (companyIds.contains(*boundCompanyId)) return boundCompanyId;
        return std::nullopt;
    }
    if (companyIds.size() == 1) return companyIds.first();
    return std::nullopt;
}

}  // namespace kordavel
