/*
 * Reads and writes the cash-desk tables: station, settings, users, registers, sessions, closings,
 * movements, transfers and the audit log. The database supplies the table objects and the runner
 * executes the statements. Methods with optional filters build a WHERE text and an argument list
 * side by side; since the placeholders are positional, each condition and its argument must be
 * appended together and in the same order. Single-row lookups pass through first, which turns an
 * empty result into nullopt. Newest-first lists sort by julianday, with ID settling equal times.
 */
#include "core/services/database/cash/cash_queries.h"
#include "core/errors/app_exception.h"

#include <QUuid>

namespace kordavel {

namespace {

template <typename Row>
std::optional<Row> first(const QList<Row>& rows) {
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

// Conditions joined with AND; empty when there are none.
QString whereClause(const QStringList& conditions) {
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// A stored date-time against a bound, as instants.
void addPeriod(QStringList& conditions, SqlArgs& args, const QString& column,
               const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    // The period is half-open: a row exactly at from is included, one exactly at to is not. Two
    // periods that share a bound, such as Monday to Tuesday and Tuesday to Wednesday, therefore
    // never both match a row. A missing bound leaves that side open.
    if (from) {
        conditions.append(QStringLiteral("julianday(%1) >= julianday(?)").arg(column));
        args.append(SqlRunner::toSqlValue(*from));
    }
    if (to) {
        conditions.append(QStringLiteral("julianday(%1) < julianday(?)").arg(column));
        args.append(SqlRunner::toSqlValue(*to));
    }
}

}  // namespace

CashQueries::CashQueries(AppDatabase& database, SqlRunner& runner)
    : _database(database), _runner(runner) {}

// Here the database also acts as the runner.
CashQueries::CashQueries(AppDatabase& database) : CashQueries(database, database) {}

QCoro::Task<std::optional<CashStation>> CashQueries::station() {
    // The station is a single row with the fixed ID 1.
    co_return first(co_await _runner.selectFrom(_database.cashStation(), "WHERE ID = 1"));
}

// Returns the stored station or creates it in admin mode, with a new uuid written as 32
// hexadecimal digits without braces or dashes.
QCoro::Task<CashStation> CashQueries::readOrCreateStation() {
    if (std::optional<CashStation> existing = co_await station()) co_return *existing;
    CashStationCompanion row = CashStationCompanion::insert(
        QUuid::createUuid().toString(QUuid::Id128), StationMode::admin, {.id = 1});
    co_await _runner.insertOnConflictUpdate(_database.cashStation(), row);
    // Reads the row again so that the caller gets it as stored, not as built above.
    co_return *(co_await station());
}

QCoro::Task<QList<CashSetting>> CashQueries::settings() {
    co_return co_await _runner.selectFrom(_database.cashSettings(), "ORDER BY ID");
}

QCoro::Task<std::optional<CashSetting>> CashQueries::setting(QString key) {
    SqlArgs args{key};
    co_return first(
        co_await _runner.selectFrom(_database.cashSettings(), "WHERE setting_key = ?", args));
}

QCoro::Task<CashSettingsData> CashQueries::settingsData() {
    QMap<QString, QString> values;
    // Rows come in ID order and a later insert replaces an earlier one, so if a key were stored
    // twice the row with the higher ID would win.
    for (const CashSetting& row : co_await settings()) values.insert(row.settingKey, row.value);
    co_return CashSettingsData::fromMap(values);
}

namespace {

// Compares each entry with its stored row and writes only where they differ; keys missing from the
// map are left alone. Returns the number of rows inserted or changed. With a=1 and b=3 stored,
// writing a=1, b=2 and c=5 skips a, updates b, inserts c and returns 2. The transaction and the
// table are held by reference, so both must live until the task ends.
QCoro::Task<int> writeSettingsIn(Transaction& tx, CashSettings& table,
                                 QMap<QString, QString> values) {
    int written = 0;
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        SqlArgs keyArgs{entry.key()};
        const QList<CashSetting> rows =
            co_await tx.selectFrom(table, QStringLiteral("WHERE setting_key = ?"), keyArgs);
        if (rows.isEmpty()) {
            CashSettingsCompanion row{.uuid = QUuid::createUuid().toString(QUuid::Id128),
                                      .settingKey = entry.key(),
                                      .value = entry.value()};
            co_await tx.insertInto(table, row);
            ++written;
        } else if (rows.first().value != entry.value()) {
            // The companion sets the value alone; the row is addressed by its ID, and its uuid and
            // key are not part of the change.
            CashSettingsCompanion change{.value = entry.value()};
            SqlArgs whereArgs{rows.first().id};
            const RowCount changed =
                co_await tx.updateWhere(table, change, QStringLiteral("ID = ?"), whereArgs);
            changed.expectOne(
                AppException(QStringLiteral("Cash setting %1 not found.").arg(entry.key())));
            ++written;
        }
    }
    co_return written;
}

}  // namespace

// Runs the whole map in one transaction, so that the settings are written together. The lambda's
// references stay valid because this coroutine's frame keeps table and values until the awaited
// transaction ends; writeSettingsIn also takes its own copy of the map.
QCoro::Task<int> CashQueries::writeSettings(QMap<QString, QString> values) {
    CashSettings& table = _database.cashSettings();
    co_return co_await _runner.transaction(
        [&table, &values](Transaction& tx) { return writeSettingsIn(tx, table, values); });
}

QCoro::Task<std::optional<CashUser>> CashQueries::user(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashUsers(), "WHERE uuid = ?", args));
}

// Finds an active admin profile linked to the given account. If several match, the lowest ID is
// chosen, so repeated calls agree on the same profile.
QCoro::Task<std::optional<CashUser>> CashQueries::adminProfile(QString linkedUserId) {
    SqlArgs args{linkedUserId, enumName(CashRole::admin)};
    co_return first(co_await _runner.selectFrom(
        _database.cashUsers(),
        "WHERE linked_user_id = ? AND role = ? AND active = 1 ORDER BY ID LIMIT 1", args));
}

// Without a role, active users of every role are returned.
QCoro::Task<QList<CashUser>> CashQueries::activeUsers(std::optional<CashRole> role) {
    SqlArgs args;
    QString rest = QStringLiteral("WHERE active = 1");
    if (role) {
        rest += QStringLiteral(" AND role = ?");
        args.append(enumName(*role));
    }
    rest += QStringLiteral(" ORDER BY ID");
    co_return co_await _runner.selectFrom(_database.cashUsers(), rest, args);
}

// Finds archived registers too, unlike registers(false).
QCoro::Task<std::optional<CashRegister>> CashQueries::cashRegister(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashRegisters(), "WHERE uuid = ?", args));
}

QCoro::Task<QList<CashRegister>> CashQueries::registers(bool includeArchived) {
    co_return co_await _runner.selectFrom(_database.cashRegisters(),
                                          includeArchived
                                              ? QStringLiteral("ORDER BY ID")
                                              : QStringLiteral("WHERE archived = 0 ORDER BY ID"));
}

QCoro::Task<std::optional<CashSession>> CashQueries::session(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashSessions(), "WHERE uuid = ?", args));
}

// A session counts as active while it is open or waiting for a transfer. If a register has
// several, the one opened last is returned, and of two opened at the same instant the one with the
// higher ID.
QCoro::Task<std::optional<CashSession>> CashQueries::activeSession(QString registerId) {
    SqlArgs args{registerId};
    co_return first(co_await _runner.selectFrom(
        _database.cashSessions(),
        "WHERE register_id = ? AND status IN ('open', 'transferPending') "
        "ORDER BY julianday(opened_at) DESC, ID DESC LIMIT 1",
        args));
}

// Uses the same two statuses as activeSession but has no limit, since a cashier may hold sessions
// on several registers.
QCoro::Task<QList<CashSession>> CashQueries::activeSessionsOfCashier(QString cashierId) {
    SqlArgs args{cashierId};
    co_return co_await _runner.selectFrom(
        _database.cashSessions(),
        "WHERE cashier_id = ? AND status IN ('open', 'transferPending') "
        "ORDER BY julianday(opened_at) DESC, ID DESC",
        args);
}

QCoro::Task<QList<CashSession>> CashQueries::sessionsOfCashier(QString cashierId) {
    SqlArgs args{cashierId};
    co_return co_await _runner.selectFrom(
        _database.cashSessions(),
        "WHERE cashier_id = ? ORDER BY julianday(opened_at) DESC, ID DESC", args);
}

QCoro::Task<QList<CashSession>> CashQueries::sessionHistory(CashSessionFilter filter) {
    QStringList conditions;
    SqlArgs args;
    if (filter.registerId) {
        conditions.append(QStringLiteral("register_id = ?"));
        args.append(*filter.registerId);
    }
    if (filter.cashierId) {
        conditions.append(QStringLiteral("cashier_id = ?"));
        args.append(*filter.cashierId);
    }
    addPeriod(conditions, args, QStringLiteral("opened_at"), filter.from, filter.to);
    // With no filter the WHERE text is empty and this text starts with a blank, which is trimmed
    // before the call.
    const QString rest =
        whereClause(conditions) + QStringLiteral(" ORDER BY julianday(opened_at) DESC, ID DESC");
    co_return co_await _runner.selectFrom(_database.cashSessions(), rest.trimmed(), args);
}

QCoro::Task<qint64> CashQueries::countsByUser(QString userId) {
    const SqlRows rows = co_await _runner.select(
        QStringLiteral("SELECT COUNT(*) AS n FROM cash_counts WHERE user_id = ?"), userId);
    // COUNT yields one row even when nothing matches, so a user without counts gives 0.
    co_return rows.value(0).value(QStringLiteral("n")).toLongLong();
}

// Adds up the rows that mention the user in five tables, so 0 means none of them refers to that
// user. ?1 is a numbered parameter: one bound value serves all six places. A transfer on which the
// user is both sender and receiver counts once, because the OR tests a single row. Two sessions,
// three movements, one transfer, no counts and one closing give 7.
QCoro::Task<qint64> CashQueries::userHistoryRows(QString userId) {
    const SqlRows rows = co_await _runner.select(
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM cash_sessions WHERE cashier_id = ?1)"
            " + (SELECT COUNT(*) FROM cash_movements WHERE user_id = ?1)"
            " + (SELECT COUNT(*) FROM cash_transfers WHERE from_user_id = ?1 OR to_user_id = ?1)"
            " + (SELECT COUNT(*) FROM cash_counts WHERE user_id = ?1)"
            " + (SELECT COUNT(*) FROM cash_closings WHERE user_id = ?1) AS n"),
        userId);
    co_return rows.value(0).value(QStringLiteral("n")).toLongLong();
}

QCoro::Task<std::optional<CashClosing>> CashQueries::closing(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashClosings(), "WHERE uuid = ?", args));
}

QCoro::Task<std::optional<CashClosing>> CashQueries::closingOfSession(QString sessionId) {
    SqlArgs args{sessionId};
    co_return first(
        co_await _runner.selectFrom(_database.cashClosings(), "WHERE session_id = ?", args));
}

QCoro::Task<QList<CashClosing>> CashQueries::closings(std::optional<QString> registerId) {
    SqlArgs args;
    QString rest;
    if (registerId) {
        // The blank at the end separates this condition from the ORDER BY appended below.
        rest = QStringLiteral("WHERE register_id = ? ");
        args.append(*registerId);
    }
    rest += QStringLiteral("ORDER BY julianday(closed_at) DESC, ID DESC");
    co_return co_await _runner.selectFrom(_database.cashClosings(), rest, args);
}

// Lists closings that have a gap recorded, a recorded gap of 0 included unless amountTest rules it
// out. amountTest is SQL text, not a bound value: "< 0" produces "AND gap < 0". It must be a
// complete comparison, because it is placed directly after the column name.
QCoro::Task<QList<CashClosing>> CashQueries::gapClosings(bool undocumentedOnly,
                                                         QString amountTest) {
    QString where = QStringLiteral("WHERE gap IS NOT NULL");
    // A gap counts as undocumented as long as no resolution is stored for it.
    if (undocumentedOnly) where += QStringLiteral(" AND gap_resolution IS NULL");
    if (!amountTest.isEmpty()) where += QStringLiteral(" AND gap ") + amountTest;
    co_return co_await _runner.selectFrom(
        _database.cashClosings(),
        where + QStringLiteral(" ORDER BY julianday(closed_at) DESC, ID DESC"));
}

QCoro::Task<std::optional<CashMovement>> CashQueries::movement(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashMovements(), "WHERE uuid = ?", args));
}

QCoro::Task<std::optional<CashMovement>> CashQueries::movementByRequestKey(QString requestKey) {
    SqlArgs args{requestKey};
    co_return first(
        co_await _runner.selectFrom(_database.cashMovements(), "WHERE request_key = ?", args));
}

// Looks a movement up by the kind of record it came from and that record's local ID; both are
// needed, since the same number may occur under another source type. If several movements share
// the source, the one with the lowest ID is returned.
QCoro::Task<std::optional<CashMovement>> CashQueries::movementBySource(QString sourceType,
                                                                       qint64 sourceLocalId) {
    SqlArgs args{sourceType, sourceLocalId};
    co_return first(co_await _runner.selectFrom(
        _database.cashMovements(),
        "WHERE source_type = ? AND source_local_id = ? ORDER BY ID LIMIT 1", args));
}

QCoro::Task<QList<CashMovement>> CashQueries::sessionMovements(QString sessionId) {
    SqlArgs args{sessionId};
    co_return co_await _runner.selectFrom(
        _database.cashMovements(),
        "WHERE session_id = ? ORDER BY julianday(created_at) DESC, ID DESC", args);
}

namespace {

// The journal filter's conditions, with their arguments in order.
QString journalWhere(const CashJournalFilter& filter, SqlArgs& args) {
    // Used by both journal and journalFigures, so that the same filter selects the same rows for
    // the list and for its totals. Arguments are appended to args in placeholder order, so the
    // caller passes an empty list and binds nothing ahead of them.
    QStringList conditions;
    addPeriod(conditions, args, QStringLiteral("created_at"), filter.from, filter.to);
    if (filter.registerId) {
        conditions.append(QStringLiteral("register_id = ?"));
        args.append(*filter.registerId);
    }
    if (filter.userId) {
        conditions.append(QStringLiteral("user_id = ?"));
        args.append(*filter.userId);
    }
    if (filter.kind) {
        conditions.append(QStringLiteral("kind = ?"));
        args.append(enumName(*filter.kind));
    }
    if (filter.status) {
        conditions.append(QStringLiteral("status = ?"));
        args.append(enumName(*filter.status));
    }
    return whereClause(conditions);
}

}  // namespace

// Returns matching movements newest first, either all of them or the newest limit rows. A limit of
// 0 gives an empty list, while SQLite takes a negative one as no limit.
QCoro::Task<QList<CashMovement>> CashQueries::journal(CashJournalFilter filter,
                                                      std::optional<int> limit) {
    SqlArgs args;
    const QString where = journalWhere(filter, args);
    const QString order = QStringLiteral(" ORDER BY julianday(created_at) DESC, ID DESC");
    if (!limit)
        co_return co_await _runner.selectFrom(_database.cashMovements(), (where + order).trimmed(),
                                              args);
    // The ids picked first: a sort of whole rows copies every row that passes the newest so far.
    const QString rest = QStringLiteral("WHERE ID IN (SELECT ID FROM cash_movements ") + where +
                         order + QStringLiteral(" LIMIT %1)").arg(*limit) + order;
    // The filter's placeholders occur once, inside the inner SELECT, so args is bound once. The
    // inner order decides which rows survive the limit; the outer one is needed as well, because
    // IN does not keep the order of the IDs.
    co_return co_await _runner.selectFrom(_database.cashMovements(), rest, args);
}

// Counts all movements matching the filter, but sums only cash ones that are neither an opening
// float nor a responsibility transfer. A cash opening float of 5000, a cash inflow of 1200 and a
// cash outflow of 300 give count 3, cashIn 1200 and cashOut 300. The single arg call fills both %1
// places with the same test. A CASE that fails yields NULL, which SUM skips, and COALESCE turns a
// sum without matching rows into 0.
QCoro::Task<CashJournalFigures> CashQueries::journalFigures(CashJournalFilter filter) {
    SqlArgs args;
    const QString where = journalWhere(filter, args);
    const SqlRows rows = co_await _runner.selectArgs(
        QStringLiteral(
            "SELECT COUNT(*) AS n, "
            "COALESCE(SUM(CASE WHEN %1 AND direction = 'inflow' THEN amount END), 0) AS cash_in, "
            "COALESCE(SUM(CASE WHEN %1 AND direction = 'outflow' THEN amount END), 0) AS cash_out "
            "FROM cash_movements ")
                .arg(QStringLiteral("payment_mode = 'cash' AND kind NOT IN ('openingFloat', "
                                    "'responsibilityTransfer')")) +
            where,
        args);
    const SqlRow row = rows.value(0);
    co_return CashJournalFigures{.count = row.value(QStringLiteral("n")).toLongLong(),
                                 .cashIn = row.value(QStringLiteral("cash_in")).toLongLong(),
                                 .cashOut = row.value(QStringLiteral("cash_out")).toLongLong()};
}

QCoro::Task<std::optional<CashTransfer>> CashQueries::transfer(QString uuid) {
    SqlArgs args{uuid};
    co_return first(co_await _runner.selectFrom(_database.cashTransfers(), "WHERE uuid = ?", args));
}

// Takes the most recently requested transfer whatever its status, so the result may already be
// closed; openTransfer is the lookup that tests the status.
QCoro::Task<std::optional<CashTransfer>> CashQueries::latestTransferFromSession(QString sessionId) {
    SqlArgs args{sessionId};
    co_return first(co_await _runner.selectFrom(
        _database.cashTransfers(),
        "WHERE from_session_id = ? ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1", args));
}

// A transfer is open while it is pending or in review; once it has another status it is no longer
// found here.
QCoro::Task<std::optional<CashTransfer>> CashQueries::openTransfer(QString registerId) {
    SqlArgs args{registerId};
    co_return first(
        co_await _runner.selectFrom(_database.cashTransfers(),
                                    "WHERE register_id = ? AND status IN ('pending', 'inReview') "
                                    "ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1",
                                    args));
}

// Ordered by ascending ID, unlike the other transfer lists, which start with the newest request.
QCoro::Task<QList<CashTransfer>> CashQueries::transfersInReview(QString registerId) {
    SqlArgs args{registerId};
    co_return co_await _runner.selectFrom(
        _database.cashTransfers(), "WHERE register_id = ? AND status = 'inReview' ORDER BY ID",
        args);
}

// Lists accepted transfers, optionally narrowed to those without a gap resolution or by an amount
// test. Unlike gapClosings it does not require a gap: with no amountTest, transfers without one
// are returned too. The test is SQL text applied to both gaps, and either may satisfy it: with ">
// 0", a declared gap of 0 and a handover gap of 50 match. The parentheses keep the OR from undoing
// the conditions before it.
QCoro::Task<QList<CashTransfer>> CashQueries::acceptedTransfers(bool undocumentedOnly,
                                                                QString amountTest) {
    QString where = QStringLiteral("WHERE status = 'accepted'");
    if (undocumentedOnly) where += QStringLiteral(" AND gap_resolution IS NULL");
    // A missing gap reads as 0, as in the gap rows.
    if (!amountTest.isEmpty())
        where +=
            QStringLiteral(" AND (COALESCE(declared_gap, 0) %1 OR COALESCE(handover_gap, 0) %1)")
                .arg(amountTest);
    co_return co_await _runner.selectFrom(
        _database.cashTransfers(),
        where + QStringLiteral(" ORDER BY julianday(requested_at) DESC, ID DESC"));
}

QCoro::Task<QList<CashTransfer>> CashQueries::transferReport(CashTransferFilter filter) {
    QStringList conditions;
    SqlArgs args;
    if (filter.registerId) {
        conditions.append(QStringLiteral("register_id = ?"));
        args.append(*filter.registerId);
    }
    // The period applies to the time of the request, not to when the transfer was accepted.
    addPeriod(conditions, args, QStringLiteral("requested_at"), filter.from, filter.to);
    const QString rest =
        whereClause(conditions) + QStringLiteral(" ORDER BY julianday(requested_at) DESC, ID DESC");
    co_return co_await _runner.selectFrom(_database.cashTransfers(), rest.trimmed(), args);
}

QCoro::Task<QList<CashAuditLog>> CashQueries::auditJournal(std::optional<AuditSeverity> severity) {
    SqlArgs args;
    QString rest;
    if (severity) {
        rest = QStringLiteral("WHERE severity = ? ");
        args.append(enumName(*severity));
    }
    // The limit applies after the sort, so the newest kJournalLimit entries are kept, counted
    // within the chosen severity if one is given.
    rest += QStringLiteral("ORDER BY julianday(at) DESC, ID DESC LIMIT %1").arg(kJournalLimit);
    co_return co_await _runner.selectFrom(_database.cashAuditLogs(), rest, args);
}

// Counts a table's rows for one register. A table name cannot be bound as a parameter, so it is
// quoted into the text, while the register's ID is bound. The table must have a register_id
// column, or the statement fails.
QCoro::Task<qint64> CashQueries::rowsOfRegister(const TableInfo& table, QString registerId) {
    const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM ") +
                        SqlRunner::quote(table.actualTableName()) +
                        QStringLiteral(" WHERE register_id = ?");
    const SqlRows rows = co_await _runner.select(sql, registerId);
    co_return rows.value(0).value(QStringLiteral("n")).toLongLong();
}

}  // namespace kordavel
