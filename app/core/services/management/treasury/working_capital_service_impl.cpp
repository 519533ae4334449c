/*
 * Posts the owner's capital put into or taken out of the business as two-line ledger entries, then
 * lists, totals and removes them. Writes run in one transaction each: record checks the request
 * and recordIn checks the funds and posts through the journal, while remove hands over to
 * removeIn. No figures are kept between calls; balances are worked out from the ledger lines each
 * time. The source type stored with an entry is what lets list, summary and removeIn recognise it
 * later.
 */
#include "core/services/management/treasury/working_capital_service_impl.h"

#include "core/models/errors/model_errors.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/capital_movement_fx.g.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/treasury/journal_posting.h"

#include <QHash>

#include <algorithm>

namespace kordavel {

namespace {

// The owner's side of each capital entry. list and summary compare with this exact code, so
// entries posted under another one would drop out of their figures.
const QString kOwnerAccount = QStringLiteral("108");

Decimal orZero(const std::optional<Decimal>& value) {
    return value.value_or(Decimal());
}

// debit - credit of the lines on accounts starting with the prefix (a code constant).
QCoro::Task<Decimal> balanceOf(AppDatabase& db, SqlRunner& in, QString prefix) {
    // The wildcard takes in the sub-accounts as well: 512 also matches 5121.
    SqlArgs args{prefix + QLatin1Char('%')};
    // The runner decides what the read belongs to: recordIn passes its transaction, available the
    // database itself.
    const QList<AccountMoveLineData> lines =
        co_await in.selectFrom(db.accountMoveLine(), QStringLiteral("WHERE Account LIKE ?"), args);
    // Starts at zero, which is also the answer for an account without lines. Debits of 1000 and
    // credits of 300 give 700; an unset side counts as zero.
    Decimal balance;
    for (const AccountMoveLineData& line : lines)
        balance += orZero(line.debit) - orZero(line.credit);
    co_return balance;
}

// An entry with no source type, or with another one, gives nothing. removeIn relies on this to
// refuse entries that are not capital movements.
std::optional<CapitalMovementKind> capitalKindOf(const std::optional<QString>& sourceType) {
    if (sourceType == WorkingCapitalService::kInjection) return CapitalMovementKind::injection;
    if (sourceType == WorkingCapitalService::kWithdrawal) return CapitalMovementKind::withdrawal;
    return std::nullopt;
}

AccountMoveLineModel line(const QString& account, Decimal debit, Decimal credit) {
    return AccountMoveLineModel({.account = account, .debit = debit, .credit = credit});
}

}  // namespace

// The base class is built before the member, so the amount is still intact when the message reads
// it and is moved from only afterwards.
InsufficientFundsException::InsufficientFundsException(Decimal available)
    : AppException(QStringLiteral("Not enough funds: %1 DA available").arg(available.toString())),
      _available(std::move(available)) {}

WorkingCapitalServiceImpl::WorkingCapitalServiceImpl(DatabaseService& databases,
                                                     JournalPosting& journal)
    : _databases(databases), _journal(journal) {}

WorkingCapitalServiceImpl::MoneyAccount WorkingCapitalServiceImpl::moneyAccountOf(
    PaymentMode mode) {
    // The same accounts as a payment of that mode, so capital and sales meet in one ledger.
    const auto [account, journal] = SaleAccountingMoves::paymentAccount(mode);
    return {account, journal};
}

QCoro::Task<qint64> WorkingCapitalServiceImpl::record(CapitalMovementRequest request) {
    // The direction comes from the kind alone. A negative amount would swap the debit and credit
    // sides, and zero would post an empty entry, so both are refused.
    if (request.amount <= Decimal())
        throw ArgumentError(QStringLiteral("amount: must be positive"));
    // The trimmed description becomes the reference of the entry, so blanks alone do not count as
    // one.
    if (request.description.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("description: required"));
    // The lambda borrows the request, which lives in this coroutine's frame until the transaction
    // has ended; recordIn then works on its own copy.
    co_return co_await _databases.database().transaction(
        [&](Transaction& tx) { return recordIn(tx, request); });
}

QCoro::Task<qint64> WorkingCapitalServiceImpl::recordIn(Transaction& tx,
                                                        CapitalMovementRequest request) {
    AppDatabase& db = _databases.database();
    const MoneyAccount money = moneyAccountOf(request.mode);
    const bool injection = request.kind == CapitalMovementKind::injection;
    if (!injection) {
        // Read in the transaction that posts, so that two withdrawals cannot both pass.
        const Decimal funds = co_await balanceOf(db, tx, money.account);
        // Taking out the whole balance is allowed: with 500 in the account, 500 passes and 501
        // throws before anything is posted.
        if (request.amount > funds) throw InsufficientFundsException(funds);
    }
    const Decimal zero;
    QList<AccountMoveLineModel> lines;
    // Both lines carry the same amount on opposite sides, so the entry balances. An injection of
    // 1000 debits the money account and credits the owner; a withdrawal of 300 does the reverse,
    // which leaves 700 by balanceOf.
    if (injection) {
        lines.append(line(money.account, request.amount, zero));
        lines.append(line(kOwnerAccount, zero, request.amount));
    } else {
        lines.append(line(money.account, zero, request.amount));
        lines.append(line(kOwnerAccount, request.amount, zero));
    }
    // The entry is dated by the request, not by the moment of recording, and the source type marks
    // it as capital for the other methods.
    AccountMoveModel move({.reference = request.description.trimmed(),
                           .journal = money.journal,
                           .createdAt = request.date,
                           .lines = lines,
                           .sourceType = injection ? kInjection : kWithdrawal});
    const qint64 id = co_await _journal.addAccountMove(move, tx);
    // The foreign side is kept only when currency, amount and rate are all present. It needs the
    // ID of the posted entry, hence its place after the posting; the ledger amount stays the
    // request's own.
    if (request.foreignCurrency && request.foreignAmount && request.exchangeRate) {
        CapitalMovementFxCompanion fx{.accountMoveID = id,
                                      .foreignCurrency = *request.foreignCurrency,
                                      .foreignAmount = *request.foreignAmount,
                                      .exchangeRate = *request.exchangeRate};
        co_await tx.insertInto(db.capitalMovementFx(), fx);
    }
    co_return id;
}

// Reads outside a transaction, so the figure is for information: recordIn reads the balance again
// before it lets a withdrawal through.
QCoro::Task<Decimal> WorkingCapitalServiceImpl::available(PaymentMode mode) {
    AppDatabase& db = _databases.database();
    co_return co_await balanceOf(db, db, moneyAccountOf(mode).account);
}

QCoro::Task<QList<CapitalMovement>> WorkingCapitalServiceImpl::list() {
    AppDatabase& db = _databases.database();
    // Bound to all three queries below, so entries, lines and foreign details are selected by the
    // same two source types.
    SqlArgs kinds{kInjection, kWithdrawal};
    const QList<AccountMoveData> moves = co_await db.selectFrom(
        db.accountMove(), QStringLiteral("WHERE Source_type IN (?, ?)"), kinds);
    if (moves.isEmpty()) co_return {};
    const QString ofCapital = QStringLiteral(
        "WHERE AccountMove_ID IN (SELECT ID FROM AccountMove WHERE Source_type IN (?, ?))");
    const QList<AccountMoveLineData> lines = co_await db.selectFrom(
        db.accountMoveLine(), ofCapital + QStringLiteral(" ORDER BY ID"), kinds);
    const QList<CapitalMovementFxData> details =
        co_await db.selectFrom(db.capitalMovementFx(), ofCapital, kinds);
    // Keeps one line per entry: the first by ID that is not on the owner's account. It tells both
    // the amount and the payment mode.
    QHash<qint64, AccountMoveLineData> moneyLines;
    for (const AccountMoveLineData& row : lines) {
        if (!row.accountMoveID || row.account == kOwnerAccount) continue;
        if (!moneyLines.contains(*row.accountMoveID)) moneyLines.insert(*row.accountMoveID, row);
    }
    QHash<qint64, CapitalMovementFxData> fxOf;
    for (const CapitalMovementFxData& row : details) fxOf.insert(row.accountMoveID, row);

    QList<CapitalMovement> movements;
    for (const AccountMoveData& move : moves) {
        const auto found = moneyLines.constFind(move.id);
        // An entry without a money line has no amount or mode to show and is left out.
        if (found == moneyLines.cend()) continue;
        const QString account = found->account.value_or(QString());
        // One side of the money line is zero, so the sum of both is the amount whichever way it
        // went: 1000 + 0 for an injection, 0 + 300 for a withdrawal. The kind can be read directly
        // because the query let through just the two source types. An account other than 512 and
        // 511 counts as cash, and an entry without a date gets one before our era, which places it
        // last.
        CapitalMovement movement{
            .accountMoveId = move.id,
            .kind = *capitalKindOf(move.sourceType),
            .date = move.creationTime.value_or(QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC)),
            .amount = orZero(found->debit) + orZero(found->credit),
            .mode = account == QLatin1String("512")   ? PaymentMode::bank
                    : account == QLatin1String("511") ? PaymentMode::check
                                                      : PaymentMode::cash,
            .description = move.reference.value_or(QString())};
        if (const auto fx = fxOf.constFind(move.id); fx != fxOf.cend()) {
            movement.foreignCurrency = fx->foreignCurrency;
            movement.foreignAmount = fx->foreignAmount;
            movement.exchangeRate = fx->exchangeRate;
        }
        movements.append(std::move(movement));
    }
    // Newest first. Entries of the same date go by descending ID, which keeps their order the same
    // from call to call.
    std::sort(movements.begin(), movements.end(),
              [](const CapitalMovement& a, const CapitalMovement& b) {
                  if (a.date != b.date) return a.date > b.date;
                  return a.accountMoveId > b.accountMoveId;
              });
    co_return movements;
}

// Reads the whole ledger and goes through its lines once; each line may add to several figures.
QCoro::Task<WorkingCapitalSummary> WorkingCapitalServiceImpl::summary() {
    AppDatabase& db = _databases.database();
    const QList<AccountMoveData> moves = co_await db.selectFrom(db.accountMove());
    const QList<AccountMoveLineData> lines = co_await db.selectFrom(db.accountMoveLine());
    QHash<qint64, AccountMoveData> moveOf;
    for (const AccountMoveData& move : moves) moveOf.insert(move.id, move);
    WorkingCapitalSummary figures;
    for (const AccountMoveLineData& row : lines) {
        const QString account = row.account.value_or(QString());
        const Decimal debit = orZero(row.debit);
        const Decimal credit = orZero(row.credit);
        // Both stay unset for a line without a known entry. Such a line still counts in the
        // balances by account, but not in the figures that depend on a journal or a source type.
        std::optional<JournalEnum> journal;
        std::optional<QString> source;
        if (row.accountMoveID) {
            if (const auto move = moveOf.constFind(*row.accountMoveID); move != moveOf.cend()) {
                journal = move->journal;
                source = move->sourceType;
            }
        }
        // Separates payments from invoices: a customer line counts as received only when its entry
        // is in one of these three journals.
        const bool moneyJournal = journal == JournalEnum::ESP || journal == JournalEnum::BAQ ||
                                  journal == JournalEnum::DIV;
        if (account.startsWith(QLatin1String("53"))) figures.cash += debit - credit;
        if (account.startsWith(QLatin1String("512"))) figures.bank += debit - credit;
        if (account.startsWith(QLatin1String("511"))) figures.cheques += debit - credit;
        if (account == kOwnerAccount && source == kInjection) figures.injected += credit;
        if (account == kOwnerAccount && source == kWithdrawal) figures.withdrawn += debit;
        // Amounts going the other way reduce the figure: 800 paid to a supplier and 100 paid back
        // give 700. Customers are counted with the sides reversed, since a receipt credits their
        // account.
        if (moneyJournal && account.startsWith(QLatin1String("401")))
            figures.paidToSuppliers += debit - credit;
        if (moneyJournal && account.startsWith(QLatin1String("411")))
            figures.receivedFromCustomers += credit - debit;
    }
    co_return figures;
}

QCoro::Task<void> WorkingCapitalServiceImpl::remove(qint64 accountMoveId) {
    co_await _databases.database().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { return removeIn(tx, accountMoveId); });
}

QCoro::Task<void> WorkingCapitalServiceImpl::removeIn(Transaction& tx, qint64 accountMoveId) {
    AppDatabase& db = _databases.database();
    SqlArgs id{accountMoveId};
    const QList<AccountMoveData> moves =
        co_await tx.selectFrom(db.accountMove(), QStringLiteral("WHERE ID = ?"), id);
    // The emptiness test comes first because first() needs an element. An unknown ID and an entry
    // of another kind get the same error.
    if (moves.isEmpty() || !capitalKindOf(moves.first().sourceType))
        throw ArgumentError(
            QStringLiteral("Entry %1 is not an owner's capital movement").arg(accountMoveId));
    // A cash movement refers to its entry by ID; deleting the entry from here would leave that
    // reference pointing at nothing.
    const SqlRows linked = co_await tx.select(
        QStringLiteral("SELECT COUNT(*) AS n FROM cash_movements WHERE account_move_id = ?"),
        accountMoveId);
    if (linked.value(0).value(QStringLiteral("n")).toLongLong() > 0)
        throw ArgumentError(
            QStringLiteral("Entry %1 was posted by a cash movement of the till: reverse the "
                           "movement instead")
                .arg(accountMoveId));
    // Its foreign-currency record, when it has one.
    (co_await tx.deleteWhere(db.capitalMovementFx(), QStringLiteral("AccountMove_ID = ?"), id))
        .ignored();
    // The entry goes after its foreign-currency record, in the same transaction, so that neither
    // is removed without the other.
    co_await _journal.deleteAccountMove(accountMoveId, tx);
}

}  // namespace kordavel
