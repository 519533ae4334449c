/*
 * Sums one session's movements in a single SQL aggregate and turns the resulting row into
 * SessionTotals. Cash is split into inflow and outflow, while the other payment modes are netted
 * into one signed figure; the three sums pass a range check before they are returned.
 */
#include "core/services/management/cash/cash_session_totals.h"

#include "core/models/cash/cash_exception.h"
#include "core/models/cash/money.h"
#include "core/services/database/database.h"

namespace kordavel {

namespace {

// Movements with an effect: not the opening float nor a responsibility transfer.
const QString kSessionTotalsSql = QStringLiteral(
    "SELECT COUNT(*) AS n, "
    "COALESCE(SUM(status = 'reversed'), 0) AS reversed, "
    "COALESCE(SUM(CASE WHEN payment_mode = 'cash' AND direction = 'inflow' THEN amount END), 0) "
    "AS cash_in, "
    "COALESCE(SUM(CASE WHEN payment_mode = 'cash' AND direction = 'outflow' THEN amount END), 0) "
    "AS cash_out, "
    "COALESCE(SUM(CASE WHEN payment_mode <> 'cash' THEN CASE WHEN direction = 'outflow' "
    "THEN -amount ELSE amount END END), 0) AS non_cash "
    "FROM cash_movements WHERE session_id = ? "
    "AND kind NOT IN ('openingFloat', 'responsibilityTransfer')");

// Both limits themselves are accepted. The negative side is needed for non_cash, where outflows
// count as minus: 500 in and 800 out by card give -300.
qint64 counted(qint64 sum) {
    if (sum > Money::kMaxMinor || sum < -Money::kMaxMinor)
        throw CashException(QStringLiteral("amount_too_large"));
    return sum;
}

}  // namespace

QCoro::Task<SessionTotals> sessionTotalsInSql(SqlRunner& runner, CashSession session) {
    const SqlRows rows = co_await runner.select(kSessionTotalsSql, session.uuid);
    // An aggregate without GROUP BY gives one row even when no movement matches, and COALESCE
    // turns its NULL sums into 0, so an empty session totals zero beside its opening amount.
    const SqlRow row = rows.value(0);
    SessionTotals totals{.opening = session.openingAmount};
    totals.count = int(row.value(QStringLiteral("n")).toLongLong());
    totals.reversedCount = int(row.value(QStringLiteral("reversed")).toLongLong());
    totals.cashIn = counted(row.value(QStringLiteral("cash_in")).toLongLong());
    totals.cashOut = counted(row.value(QStringLiteral("cash_out")).toLongLong());
    totals.nonCash = counted(row.value(QStringLiteral("non_cash")).toLongLong());
    co_return totals;
}

}  // namespace kordavel
