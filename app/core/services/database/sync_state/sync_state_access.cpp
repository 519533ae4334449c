/*
 * Keeps the single SyncState row and answers, from it and the synchronised tables, whether the
 * device may bind to a company and what it still has to send. The other asynchronous methods first
 * await read(), which creates the row when it is missing; that is why their updates can go without
 * a WHERE clause. Once a company is bound, the outbox alone tells what is unsent; before that,
 * rows without a Remote_ID count too.
 */
#include "core/services/database/sync_state/sync_state_access.h"
#include "core/services/database/db_definition/schema_plan.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/database/db_definition/tables/sync_outbox.g.h"

#include "core/errors/app_exception.h"

#include <QUuid>

namespace kordavel {

namespace {

AppException syncStateMissing() {
    return AppException(QStringLiteral("Failed to read the synchronisation state."));
}

// One statement: a look at the head of each table, through its primary key.
QCoro::Task<bool> unsyncedIn(SqlRunner& runner, bool bound) {
    // Starts with the outbox and, while unbound, adds one EXISTS per table not captured in that
    // state. EXISTS stops at the first hit, so the answer is 1 or 0 and never a count.
    QString sql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"SyncOutbox\")");
    if (!bound)
        for (const SyncKeyEntry& entry : schema_plan::syncKeys())
            if (!schema_plan::capturedWhileUnbound(entry.key))
                sql += QStringLiteral(" OR EXISTS (SELECT 1 FROM ") +
                       SqlRunner::quote(entry.table) +
                       QStringLiteral(" WHERE \"Remote_ID\" IS NULL)");
    const SqlRows rows = co_await runner.select(sql + QStringLiteral(" AS held"));
    co_return rows.value(0).value(QStringLiteral("held")).toLongLong() != 0;
}

}  // namespace

SyncStateAccess::SyncStateAccess(AppDatabase& database) : SyncStateAccess(database, database) {}

// Looks first and inserts only when the table is empty, so the device id is generated once and
// later reads cost a single select.
QCoro::Task<SyncStateData> SyncStateAccess::read() {
    SqlRunner& runner = _runner;
    QList<SyncStateData> rows = co_await runner.selectFrom(_database.syncState());
    if (rows.isEmpty()) {
        // Insert-or-ignore: two first reads that overlap leave one row, with one device id.
        const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        co_await runner.execute(
            QStringLiteral(
                "INSERT OR IGNORE INTO \"SyncState\" (\"ID\", \"DeviceID\") VALUES (1, ?)"),
            deviceId);
        // Read again instead of using the new id: if another first read inserted before this one,
        // the insert was ignored and the row holds that other id.
        rows = co_await runner.selectFrom(_database.syncState());
    }
    if (rows.size() != 1) throw syncStateMissing();
    co_return rows.first();
}

// The cursor and series belong to the company bound before, so they are cleared in the same
// statement that sets the new id. The company row is a second statement: the two land together
// only when the runner is a transaction.
QCoro::Task<void> SyncStateAccess::bind(qint64 companyId) {
    SqlRunner& runner = _runner;
    co_await read();
    const RowCount bound = co_await runner.update(
        QStringLiteral("UPDATE \"SyncState\" SET \"CompanyID\" = ?, \"ChangeCursor\" = NULL, "
                       "\"SeriesCode\" = NULL"),
        companyId);
    bound.expectOne(syncStateMissing());
    // A device without its company row yet has no server id to keep.
    (co_await runner.update(
         QStringLiteral("UPDATE \"Company\" SET \"Remote_ID\" = ? WHERE \"ID\" = "
                        "(SELECT min(\"ID\") FROM \"Company\")"),
         QString::number(companyId)))
        .ignored();
}

QCoro::Task<void> SyncStateAccess::saveCursor(std::optional<QString> cursor) {
    SqlRunner& runner = _runner;
    co_await read();
    const RowCount saved = co_await runner.update(
        QStringLiteral("UPDATE \"SyncState\" SET \"ChangeCursor\" = ?"), cursor);
    saved.expectOne(syncStateMissing());
}

QCoro::Task<void> SyncStateAccess::saveSeriesCode(std::optional<QString> code) {
    SqlRunner& runner = _runner;
    co_await read();
    const RowCount saved =
        co_await runner.update(QStringLiteral("UPDATE \"SyncState\" SET \"SeriesCode\" = ?"), code);
    saved.expectOne(syncStateMissing());
}

// Not a pure question: a true answer for an unbound device has also bound it. With company 7
// bound, 7 gives true and 8 gives false, and neither changes anything.
QCoro::Task<bool> SyncStateAccess::mayUseCompany(qint64 companyId) {
    SqlRunner& runner = _runner;
    const SyncStateData state = co_await read();
    if (state.companyID) co_return *state.companyID == companyId;
    // Passing false is right here because the bound case has already returned; the check must come
    // before bind, after which these rows would no longer be looked at.
    const bool held = co_await unsyncedIn(runner, false);
    if (held) co_return false;
    co_await bind(companyId);
    co_return true;
}

QCoro::Task<qint64> SyncStateAccess::rowsHeldUnbound() {
    SqlRunner& runner = _runner;
    const SyncStateData state = co_await read();
    if (state.companyID) co_return 0;
    // Each table gives one subselect and the joined text adds them up in a single statement: 3
    // rows in one table and 2 in another give 5. Outbox entries are not part of the sum.
    QStringList counts;
    for (const SyncKeyEntry& entry : schema_plan::syncKeys())
        if (!schema_plan::capturedWhileUnbound(entry.key))
            counts << QStringLiteral("(SELECT count(*) FROM ") + SqlRunner::quote(entry.table) +
                          QStringLiteral(" WHERE \"Remote_ID\" IS NULL)");
    const SqlRows rows =
        co_await runner.select(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")) +
                               QStringLiteral(" AS held"));
    co_return rows.value(0).value(QStringLiteral("held")).toLongLong();
}

QCoro::Task<bool> SyncStateAccess::hasUnsyncedData() {
    SqlRunner& runner = _runner;
    const SyncStateData state = co_await read();
    co_return co_await unsyncedIn(runner, state.companyID.has_value());
}

// "12:a:b" gives 12 and "x:a:b" none, as does a first part too large for qint64. "12:a" gives 0,
// and so does an empty cursor, which splits into one part.
std::optional<qint64> SyncStateAccess::dataEpoch(const std::optional<QString>& cursor) {
    if (!cursor) return std::nullopt;
    const QStringList parts = cursor->split(QLatin1Char(':'));
    if (parts.size() != 3) return 0;
    bool ok = false;
    const qint64 epoch = parts.first().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return epoch;
}

}  // namespace kordavel
