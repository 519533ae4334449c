/*
 * Turns cash events given in minor units into two-line journal entries and hands them to the
 * accounting service. The gap and manual paths choose which account is debited and which credited,
 * then meet in post(), which fixes the journal and builds the move. Reversal instead reads a
 * stored entry and posts its lines with the sides swapped, in one transaction. The overloads
 * without a runner delegate to their twins with the application database as the runner.
 */
#include "core/services/management/cash/cash_accounting.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/accounting/journal_queries.h"

namespace kordavel {

namespace {

const QString kCashLabelSeparator = QStringLiteral(" \u00B7 ");

// The unused side is passed as a default Decimal rather than left out, here and in the credit
// twin.
AccountMoveLineModel cashPostingDebit(const QString& account, const Decimal& amount) {
    return AccountMoveLineModel({.account = account, .debit = amount, .credit = Decimal()});
}

AccountMoveLineModel cashPostingCredit(const QString& account, const Decimal& amount) {
    return AccountMoveLineModel({.account = account, .debit = Decimal(), .credit = amount});
}

}  // namespace

CashAccounting::CashAccounting(DatabaseService& databases, AccountingService& accounting)
    : _databases(databases), _accounting(accounting) {}

Decimal CashAccounting::toDinars(qint64 minor) {
    // Two decimals are enough for any whole number of minor units: 12345 gives 123.45 and -5 gives
    // -0.05.
    return Decimal(static_cast<long long>(minor)).divide(Decimal(100), 2);
}

std::optional<QString> CashAccounting::accountOf(CashCounterpart counterpart) {
    // Without a default case the compiler can warn when a new counterpart is added and has no
    // account yet. The safe leaves the switch and ends at the empty result, which postManual()
    // takes as nothing to post.
    switch (counterpart) {
        case CashCounterpart::owner:
            return kOwner;
        case CashCounterpart::bank:
            return kBankTransit;
        case CashCounterpart::expense:
            return kOtherCharges;
        case CashCounterpart::otherIncome:
            return kOtherIncome;
        case CashCounterpart::safe:
            break;
    }
    // The cash stays cash.
    return std::nullopt;
}

// The values are taken by copy or move so that they live in the coroutine's frame across
// suspension. The runner is only a reference and must stay alive until the task ends. Nothing here
// checks that the lines balance; the callers build them that way.
QCoro::Task<qint64> CashAccounting::post(QString source, QString label, QDateTime date,
                                         QList<AccountMoveLineModel> lines, SqlRunner& in) {
    AccountMoveModel move({.reference = std::move(label),
                           .journal = JournalEnum::ESP,
                           .createdAt = std::move(date),
                           .lines = std::move(lines),
                           .sourceType = std::move(source)});
    co_return co_await _accounting.addAccountMove(std::move(move), in);
}

QCoro::Task<std::optional<qint64>> CashAccounting::postGap(qint64 gap, QString label,
                                                           QDateTime date, bool adjustment) {
    co_return co_await postGap(gap, std::move(label), std::move(date), adjustment,
                               _databases.database());
}

QCoro::Task<std::optional<qint64>> CashAccounting::postGap(qint64 gap, QString label,
                                                           QDateTime date, bool adjustment,
                                                           SqlRunner& in) {
    if (gap == 0) co_return std::nullopt;
    // The sign only picks the sides, so the amount itself is made positive. A gap of -250 debits
    // 2.50 to other charges and credits cash; +250 debits 2.50 to cash and credits other income.
    const Decimal amount = toDinars(gap).abs();
    QList<AccountMoveLineModel> lines;
    if (gap > 0) {
        lines.append(cashPostingDebit(kCash, amount));
        lines.append(cashPostingCredit(kOtherIncome, amount));
    } else {
        lines.append(cashPostingDebit(kOtherCharges, amount));
        lines.append(cashPostingCredit(kCash, amount));
    }
    // The flag changes only the source type; accounts and amounts are the same for an adjustment
    // and a plain gap.
    co_return co_await post(adjustment ? kAdjustment : kGap, std::move(label), std::move(date),
                            std::move(lines), in);
}

QCoro::Task<std::optional<qint64>> CashAccounting::postManual(CashMovement movement) {
    co_return co_await postManual(std::move(movement), _databases.database());
}

QCoro::Task<std::optional<qint64>> CashAccounting::postManual(CashMovement movement,
                                                              SqlRunner& in) {
    // The counterpart is optional and is dereferenced below, so its absence has to be ruled out
    // first.
    if (!movement.counterpart || movement.paymentMode != CashPaymentMode::cash)
        co_return std::nullopt;
    const std::optional<QString> other = accountOf(*movement.counterpart);
    if (!other) co_return std::nullopt;
    // The amount keeps its sign here, unlike in postGap(): the direction alone picks the sides. An
    // outflow of 5000 to the bank debits 50.00 to 581 and credits 50.00 to 53.
    const Decimal amount = toDinars(movement.amount);
    const bool inflow = movement.direction == MovementDirection::inflow;
    QList<AccountMoveLineModel> lines;
    if (inflow) {
        lines.append(cashPostingDebit(kCash, amount));
        lines.append(cashPostingCredit(*other, amount));
    } else {
        lines.append(cashPostingDebit(*other, amount));
        lines.append(cashPostingCredit(kCash, amount));
    }
    QString source = kMovement;
    // Only the owner's movements get source types of their own, one for each direction; the other
    // counterparts share the general one, whatever the direction.
    if (*movement.counterpart == CashCounterpart::owner) source = inflow ? kInjection : kWithdrawal;
    QString label = movement.reference;
    const QString reason = movement.reason.value_or(QString()).trimmed();
    // A missing or blank reason leaves the bare reference, with no dangling separator.
    if (!reason.isEmpty()) label += kCashLabelSeparator + reason;
    // The entry takes the movement's own creation time, not the time of posting.
    co_return co_await post(std::move(source), std::move(label), movement.createdAt,
                            std::move(lines), in);
}

QCoro::Task<qint64> CashAccounting::reverse(qint64 accountMoveId, QString label, QDateTime date) {
    co_return co_await reverse(accountMoveId, std::move(label), std::move(date),
                               _databases.database());
}

// The lambda may capture the label and date by reference because this coroutine's frame keeps them
// while it awaits the transaction. They are then moved into reverseIn(), which owns them for its
// own suspensions.
QCoro::Task<qint64> CashAccounting::reverse(qint64 accountMoveId, QString label, QDateTime date,
                                            SqlRunner& in) {
    // The lines are read in the transaction that posts their mirror.
    co_return co_await in.transaction([this, accountMoveId, &label, &date](Transaction& tx) {
        return reverseIn(tx, accountMoveId, std::move(label), std::move(date));
    });
}

QCoro::Task<qint64> CashAccounting::reverseIn(Transaction& tx, qint64 accountMoveId, QString label,
                                              QDateTime date) {
    JournalQueries queries(_databases.database(), tx);
    const std::optional<AccountMoveModel> original = co_await queries.move(accountMoveId);
    if (!original || original->lines().isEmpty())
        throw AppException(QStringLiteral("Failed to reverse account move: no entry with id %1")
                               .arg(accountMoveId));
    QList<AccountMoveLineModel> lines;
    lines.reserve(original->lines().size());
    // Each line keeps its account and swaps its sides: debit 53 and credit 758 for 2.50 become
    // credit 53 and debit 758. The original entry is only read, so both stay in the books and
    // cancel out.
    for (const AccountMoveLineModel& line : original->lines())
        lines.append(AccountMoveLineModel(
            {.account = line.account(), .debit = line.creditIfAny(), .credit = line.debitIfAny()}));
    // Passing the transaction as the runner puts the mirror in the same unit of work as the read
    // above.
    co_return co_await post(kCorrection, std::move(label), std::move(date), std::move(lines), tx);
}

}  // namespace kordavel
