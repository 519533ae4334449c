/*
 * Posts, replaces, deletes, reverses and lists journal entries, leaving the SQL to a
 * JournalQueries built for each operation. Public methods that write open a transaction and hand
 * it to a private coroutine that does the steps; the forms without a runner pass the main
 * database, the others nest in whatever runner the caller gives. New and replacement lines are
 * checked for balance before the transaction opens. A reversal goes back through the ordinary
 * posting path, so it gets the same balance check and the same one-entry-per-source look-up.
 */
#include "core/services/management/accounting/accounting_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/clock/clock.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/journal_queries.h"

namespace kordavel {

// Only references are kept, so the three services must outlive this object.
AccountingServiceImpl::AccountingServiceImpl(DatabaseService& database, Clock& clock,
                                             CompanyService& companies)
    : _database(database), _clock(clock), _companies(companies) {}

// Sums debit minus credit over the lines, with no tolerance: 100 against 80 and 20 leaves 0 and
// passes, 100 against 99.99 leaves 0.01 and throws.
void AccountingServiceImpl::assertBalanced(const QList<AccountMoveLineModel>& lines) {
    Decimal difference;
    for (const AccountMoveLineModel& line : lines) {
        difference += line.debit();
        difference -= line.credit();
    }
    if (difference.isZero()) return;
    throw AppException(
        QStringLiteral("Unbalanced accounting entry: total debit - total credit = %1 (must be 0).")
            .arg(difference.toString()));
}

QDateTime AccountingServiceImpl::now() const {
    return _clock.now().toLocalTime();
}

QCoro::Task<qint64> AccountingServiceImpl::addAccountMove(AccountMoveModel move) {
    co_return co_await addAccountMove(std::move(move), _database.database());
}

QCoro::Task<qint64> AccountingServiceImpl::addAccountMove(AccountMoveModel move, SqlRunner& in) {
    // Checked before the source look-up, so an unbalanced entry throws even when its source is
    // already posted.
    assertBalanced(move.lines());
    // The lambda is not a coroutine: it only starts insertMove, which owns its by-value copy of
    // the entry. The captured reference stays valid because this frame is suspended until the
    // transaction ends.
    co_return co_await in.transaction(
        [this, &move](Transaction& tx) { return insertMove(tx, std::move(move)); });
}

QCoro::Task<qint64> AccountingServiceImpl::insertMove(Transaction& tx, AccountMoveModel move) {
    JournalQueries queries(_database.database(), tx);
    // The look-up and the insert share the transaction, so a source is never posted twice.
    if (!move.sourceType().isEmpty() && move.sourceId()) {
        // The stored entry wins: its id is returned and the content of the new one is dropped, not
        // merged. An entry lacking either the type or the id skips this look-up and is inserted
        // each time.
        if (const auto existing =
                co_await queries.moveOfSource(move.sourceType(), *move.sourceId()))
            co_return *existing;
    }
    const QDateTime stamp = now();
    const qint64 id = co_await queries.insertMove(move, stamp);
    // The lines come second because they need the id that the insert has just produced.
    co_await queries.insertLines(id, move.lines());
    co_return id;
}

QCoro::Task<void> AccountingServiceImpl::updateAccountMove(qint64 id, AccountMoveModel move) {
    assertBalanced(move.lines());
    co_await _database.database().transaction(
        [this, id, &move](Transaction& tx) { return replaceMove(tx, id, std::move(move)); });
}

QCoro::Task<void> AccountingServiceImpl::replaceMove(Transaction& tx, qint64 id,
                                                     AccountMoveModel move) {
    JournalQueries queries(_database.database(), tx);
    // The row count doubles as the existence test, so an unknown id throws before any line is
    // deleted or inserted.
    if (co_await queries.updateMove(id, move, now()) == 0)
        throw AppException(
            QStringLiteral("Failed to update account move: no entry with id %1").arg(id));
    // Lines are not matched one to one: the old set is removed and the new one inserted whole.
    co_await queries.deleteLines(id);
    co_await queries.insertLines(id, move.lines());
}

QCoro::Task<void> AccountingServiceImpl::deleteAccountMove(qint64 id) {
    co_await deleteAccountMove(id, _database.database());
}

QCoro::Task<void> AccountingServiceImpl::deleteAccountMove(qint64 id, SqlRunner& in) {
    co_await in.transaction([this, id](Transaction& tx) { return removeMove(tx, id); });
}

QCoro::Task<void> AccountingServiceImpl::removeMove(Transaction& tx, qint64 id) {
    JournalQueries queries(_database.database(), tx);
    // Lines go first, so that none is left pointing at a deleted entry; an unknown id is noticed
    // only by the count of the second delete.
    co_await queries.deleteLines(id);
    if (co_await queries.deleteMove(id) == 0)
        throw AppException(
            QStringLiteral("Failed to delete account move: no entry with id %1").arg(id));
}

QCoro::Task<std::optional<qint64>> AccountingServiceImpl::reverseMoveForSource(QString sourceType,
                                                                               qint64 sourceId) {
    co_return co_await reverseMoveForSource(std::move(sourceType), sourceId, _database.database());
}

QCoro::Task<std::optional<qint64>> AccountingServiceImpl::reverseMoveForSource(QString sourceType,
                                                                               qint64 sourceId,
                                                                               SqlRunner& in) {
    co_return co_await in.transaction([this, &sourceType, sourceId](Transaction& tx) {
        return reverse(tx, std::move(sourceType), sourceId);
    });
}

QCoro::Task<std::optional<qint64>> AccountingServiceImpl::reverse(Transaction& tx,
                                                                  QString sourceType,
                                                                  qint64 sourceId) {
    JournalQueries queries(_database.database(), tx);
    // A source that was never posted gives nullopt rather than an error, so callers may reverse
    // without checking first.
    const auto posted = co_await queries.moveOfSource(sourceType, sourceId);
    if (!posted) co_return std::nullopt;
    const auto original = co_await queries.move(*posted);
    if (!original) co_return std::nullopt;
    QList<AccountMoveLineModel> lines;
    lines.reserve(original->lines().size());
    // Swapping the sides mirrors each line: a debit of 100 becomes a credit of 100 on the same
    // account. An absent side stays absent, and a balanced original gives a balanced reversal.
    for (const AccountMoveLineModel& line : original->lines())
        lines.append(AccountMoveLineModel(
            {.account = line.account(), .debit = line.creditIfAny(), .credit = line.debitIfAny()}));
    // Dated now, not at the original's time, so the reversal counts in the current period. For
    // example, source type "X" with id 5 is reversed under "X_CANCEL" with id 5.
    AccountMoveModel reversal({.reference = original->reference(),
                               .journal = original->journal(),
                               .createdAt = now(),
                               .lines = std::move(lines),
                               .sourceType = sourceType + QStringLiteral("_CANCEL"),
                               .sourceId = sourceId});
    // On a second reversal the look-up behind this call finds the "_CANCEL" entry and returns its
    // id, so nothing is posted twice.
    co_return co_await addAccountMove(std::move(reversal), tx);
}

QCoro::Task<QList<AccountMoveModel>> AccountingServiceImpl::listAccountMove(QString account) {
    // The entries and their lines come from one snapshot.
    co_return co_await _database.database().transaction(
        [this, &account](Transaction& tx) { return readLedger(tx, std::move(account)); });
}

QCoro::Task<QList<AccountMoveModel>> AccountingServiceImpl::readLedger(Transaction& tx,
                                                                       QString account) {
    JournalQueries queries(_database.database(), tx);
    co_return co_await queries.movesOnAccount(std::move(account));
}

// Entries and lines are read by two queries, hence a transaction even though nothing is written.
QCoro::Task<QList<AccountMoveModel>> AccountingServiceImpl::listAllMoves() {
    co_return co_await _database.database().transaction(
        [this](Transaction& tx) { return readJournal(tx); });
}

QCoro::Task<QList<AccountMoveModel>> AccountingServiceImpl::readJournal(Transaction& tx) {
    JournalQueries queries(_database.database(), tx);
    co_return co_await queries.allMoves();
}

QCoro::Task<QList<AccountingRecordModel>> AccountingServiceImpl::listRecords() {
    AppDatabase& db = _database.database();
    // The database serves both as the source of table definitions and as the runner, so this
    // single read runs outside a transaction.
    JournalQueries queries(db, db);
    co_return co_await queries.topAccounts();
}

QCoro::Task<QList<AccountingRecordModel>> AccountingServiceImpl::childRecords(QString number) {
    AppDatabase& db = _database.database();
    JournalQueries queries(db, db);
    auto children = co_await queries.childAccounts(number);
    // No value means the number is unknown; an account without children gives an empty list and
    // does not throw.
    if (!children)
        throw AppException(
            QStringLiteral("Failed to list child accounts: no account %1 in the chart")
                .arg(number));
    co_return std::move(*children);
}

}  // namespace kordavel
