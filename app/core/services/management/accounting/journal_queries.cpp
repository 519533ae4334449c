/*
 * Reads and writes journal entries, their lines and the chart of accounts, translating between
 * table rows and models. The database object only supplies the table definitions; the statements
 * go through the runner, so they belong to the caller's transaction when the runner is one.
 * Nothing here opens a transaction, so a caller that needs several steps to hold together, such as
 * an entry and its lines, must pass one. The entry readers share one routine that runs two queries
 * and joins the results in memory.
 */
#include "core/services/management/accounting/journal_queries.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account.g.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"

#include <QHash>

namespace kordavel {

namespace {

// A missing account reads as an empty string, while debit, credit and sold are passed on as
// stored, so an absent amount is not turned into zero here.
AccountMoveLineModel lineOf(const AccountMoveLineData& row) {
    return AccountMoveLineModel({.id = row.id,
                                 .account = row.account.value_or(QString()),
                                 .debit = row.debit,
                                 .accountMoveId = row.accountMoveID,
                                 .credit = row.credit,
                                 .sold = row.sold});
}

// Fills in for null columns: a missing journal reads as DIV and a missing creation time as an
// invalid QDateTime, the same state that insertMove and timeOf test for. The source id stays
// optional.
AccountMoveModel moveOf(const AccountMoveData& row, QList<AccountMoveLineModel> lines) {
    return AccountMoveModel({.id = row.id,
                             .reference = row.reference.value_or(QString()),
                             .journal = row.journal.value_or(JournalEnum::DIV),
                             .createdAt = row.creationTime.value_or(QDateTime()),
                             .lines = std::move(lines),
                             .sourceType = row.sourceType.value_or(QString()),
                             .sourceId = row.sourceId});
}

// Maps an invalid date to no value, so that it is not handed to the column as if it were a time.
std::optional<QDateTime> timeOf(const QDateTime& value) {
    if (!value.isValid()) return std::nullopt;
    return value;
}

// Maps empty text to no value; moveOf turns it back into an empty string on reading.
std::optional<QString> textOf(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    return value;
}

}  // namespace

JournalQueries::JournalQueries(AppDatabase& database, SqlRunner& runner)
    : _database(database), _runner(runner) {}

QCoro::Task<std::optional<qint64>> JournalQueries::moveOfSource(QString sourceType,
                                                                qint64 sourceId) {
    // Two rows are enough to tell one entry from several, hence LIMIT 2. No row gives nullopt, one
    // gives its id, and two throw rather than letting one be picked arbitrarily.
    const SqlRows rows = co_await _runner.select(
        "SELECT \"ID\" FROM \"AccountMove\" WHERE \"Source_type\" = ? AND \"Source_id\" = ? "
        "LIMIT 2",
        sourceType, sourceId);
    if (rows.isEmpty()) co_return std::nullopt;
    if (rows.size() > 1)
        throw AppException(QStringLiteral("More than one accounting entry for the source %1 %2")
                               .arg(sourceType)
                               .arg(sourceId));
    co_return rows.first().value(QStringLiteral("ID")).toLongLong();
}

QCoro::Task<qint64> JournalQueries::insertMove(AccountMoveModel move, QDateTime now) {
    AccountMoveCompanion row;
    row.reference = std::optional<QString>(move.reference());
    row.journal = std::optional<JournalEnum>(move.journal());
    // An entry that brings its own valid creation time keeps it, which allows back-dating;
    // otherwise it gets the stamp. The update time is the stamp in both cases.
    row.creationTime =
        std::optional<QDateTime>(move.createdAt().isValid() ? move.createdAt() : now);
    row.updatedTime = std::optional<QDateTime>(now);
    row.sourceType = textOf(move.sourceType());
    row.sourceId = move.sourceId();
    co_return co_await _runner.insertInto(_database.accountMove(), std::move(row));
}

QCoro::Task<void> JournalQueries::insertLines(qint64 moveId, QList<AccountMoveLineModel> lines) {
    // An entry without lines is accepted, and no insert is issued for it.
    if (lines.isEmpty()) co_return;
    QList<AccountMoveLineCompanion> rows;
    rows.reserve(lines.size());
    for (const AccountMoveLineModel& line : lines) {
        AccountMoveLineCompanion row;
        row.account = std::optional<QString>(line.account());
        // Every row is attached to moveId; the line id and entry id that the model may carry are
        // ignored, so lines read from another entry can be passed in as they are.
        row.accountMoveID = std::optional<qint64>(moveId);
        row.debit = line.debitIfAny();
        row.credit = line.creditIfAny();
        // Assigned only when the line has a value; otherwise the field stays as the companion was
        // constructed.
        if (line.sold()) row.sold = line.sold();
        rows.append(std::move(row));
    }
    co_await _runner.insertAll(_database.accountMoveLine(), std::move(rows));
}

// Leaves the source columns out of the row, so an entry stays tied to its document after an edit.
// The returned count is 0 when no entry has this id, which the caller must check.
QCoro::Task<RowCount> JournalQueries::updateMove(qint64 id, AccountMoveModel move, QDateTime now) {
    AccountMoveCompanion row;
    row.reference = std::optional<QString>(move.reference());
    row.journal = std::optional<JournalEnum>(move.journal());
    row.creationTime = timeOf(move.createdAt());
    row.updatedTime = std::optional<QDateTime>(now);
    co_return co_await _runner.updateWhere(_database.accountMove(), std::move(row),
                                           QStringLiteral("\"ID\" = ?"), SqlRunner::makeArgs(id));
}

// The count is dropped on purpose, since having no lines to delete is not an error.
QCoro::Task<void> JournalQueries::deleteLines(qint64 moveId) {
    (co_await _runner.deleteWhere(_database.accountMoveLine(),
                                  QStringLiteral("\"AccountMove_ID\" = ?"),
                                  SqlRunner::makeArgs(moveId)))
        .ignored();
}

// Removes the entry row alone; its lines have to be deleted separately with deleteLines.
QCoro::Task<RowCount> JournalQueries::deleteMove(qint64 id) {
    co_return co_await _runner.deleteWhere(_database.accountMove(), QStringLiteral("\"ID\" = ?"),
                                           SqlRunner::makeArgs(id));
}

QCoro::Task<std::optional<AccountMoveModel>> JournalQueries::move(qint64 id) {
    // The same id is bound in both queries: once as the entry's own key, once as the key its lines
    // refer to.
    QList<AccountMoveModel> found =
        co_await moves(QStringLiteral("\"ID\" = ?"), QStringLiteral("\"ID\""),
                       QStringLiteral("\"AccountMove_ID\" = ?"), SqlRunner::makeArgs(id));
    if (found.isEmpty()) co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<QList<AccountMoveModel>> JournalQueries::movesOnAccount(QString account) {
    // Used for the lines as well, so that an entry comes back whole: if entry 7 has lines on A and
    // B, the ledger of A shows both. Filtering the lines by account instead would drop the
    // counterpart. IN also yields an entry once even if several of its lines are on the account,
    // and the account must match exactly, not by prefix.
    const QString ofAccount = QStringLiteral(
        "(SELECT \"AccountMove_ID\" FROM \"AccountMoveLine\" WHERE \"Account\" = ?)");
    co_return co_await moves(QStringLiteral("\"ID\" IN ") + ofAccount, QStringLiteral("\"ID\""),
                             QStringLiteral("\"AccountMove_ID\" IN ") + ofAccount,
                             SqlRunner::makeArgs(account));
}

QCoro::Task<QList<AccountMoveModel>> JournalQueries::allMoves() {
    // julianday compares instants rather than text: 10:00+02:00 is 08:00 UTC and so counts as
    // earlier than 09:00Z. Equal times fall back to the higher id first, and entries without a
    // time come last. The empty filters read both tables in full.
    co_return co_await moves(QString(),
                             QStringLiteral("julianday(\"creationTime\") DESC, \"ID\" DESC"),
                             QString(), SqlArgs());
}

// Both filters get the same args, so they must use the same placeholders in the same order, and
// linesWhere must cover the lines of every entry that where selects; an entry it misses would come
// back without lines. Run it in a transaction if the two reads must agree.
QCoro::Task<QList<AccountMoveModel>> JournalQueries::moves(QString where, QString order,
                                                           QString linesWhere, SqlArgs args) {
    const QString filter = where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where + u' ';
    const QList<AccountMoveData> rows = co_await _runner.selectFrom(
        _database.accountMove(), filter + QStringLiteral("ORDER BY ") + order, args);
    if (rows.isEmpty()) co_return QList<AccountMoveModel>();
    const QString linesFilter =
        linesWhere.isEmpty() ? QString() : QStringLiteral("WHERE ") + linesWhere + u' ';
    const QList<AccountMoveLineData> lineRows = co_await _runner.selectFrom(
        _database.accountMoveLine(),
        linesFilter + QStringLiteral("ORDER BY \"AccountMove_ID\", \"ID\""), args);
    // Groups the lines by entry in one pass instead of querying per entry. They arrive sorted by
    // id, so each list keeps that order; a line without an entry id is skipped.
    QHash<qint64, QList<AccountMoveLineModel>> linesByMove;
    for (const AccountMoveLineData& line : lineRows)
        if (line.accountMoveID) linesByMove[*line.accountMoveID].append(lineOf(line));
    QList<AccountMoveModel> result;
    result.reserve(rows.size());
    // Follows the order of the entry query, not of the hash. An entry without lines gets an empty
    // list.
    for (const AccountMoveData& row : rows) result.append(moveOf(row, linesByMove.value(row.id)));
    co_return result;
}

QCoro::Task<QList<AccountingRecordModel>> JournalQueries::topAccounts() {
    const QList<AccountData> rows = co_await _runner.selectFrom(
        _database.account(), QStringLiteral("WHERE \"Parent\" IS NULL ORDER BY \"ID\""));
    QList<AccountingRecordModel> records;
    for (const AccountData& row : rows)
        records.append(AccountingRecordModel(row.id, row.number.value_or(QString()),
                                             row.label.value_or(QString())));
    co_return records;
}

QCoro::Task<std::optional<QList<AccountingRecordModel>>> JournalQueries::childAccounts(
    QString number) {
    // Parent holds a row id, not an account number, so the number is resolved first. Should
    // several accounts share the number, the lowest id is taken.
    const SqlRows parent = co_await _runner.select(
        "SELECT \"ID\" FROM \"Account\" WHERE \"Number\" = ? ORDER BY \"ID\" LIMIT 1", number);
    // Keeps an unknown number (nullopt) distinct from an account that has no children (empty
    // list).
    if (parent.isEmpty()) co_return std::nullopt;
    const QList<AccountData> rows = co_await _runner.selectFrom(
        _database.account(), QStringLiteral("WHERE \"Parent\" = ? ORDER BY \"ID\""),
        SqlRunner::makeArgs(parent.first().value(QStringLiteral("ID"))));
    QList<AccountingRecordModel> records;
    // Children are reached by number; their row ids stay out of the records.
    for (const AccountData& row : rows)
        records.append(AccountingRecordModel(0, row.number.value_or(QString()),
                                             row.label.value_or(QString())));
    co_return records;
}

}  // namespace kordavel
