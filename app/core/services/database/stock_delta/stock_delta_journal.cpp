/*
 * Sums the deltas of one product's journal rows that have no Remote_ID. SQL picks the rows and the
 * adding is done here, so deltas of 5 and -2 give 3.
 */
#include "core/services/database/stock_delta/stock_delta_journal.h"

#include "core/services/database/db_definition/tables/stock_delta.g.h"

namespace kordavel {

QCoro::Task<PendingStockFigures> StockDeltaJournal::pendingFigures(qint64 productId) {
    SqlArgs args;
    args.append(productId);
    const QList<StockDeltaData> rows = co_await _runner.selectFrom(
        _database.stockDelta(),
        QStringLiteral("WHERE \"Product_ID\" = ? AND \"Remote_ID\" IS NULL"), std::move(args));
    // With no matching row the loop adds nothing and these starting figures are returned.
    PendingStockFigures sums;
    for (const StockDeltaData& row : rows) {
        sums.quantity += row.quantityDelta;
        sums.reserved += row.reservedDelta;
        sums.preview += row.previewDelta;
    }
    co_return sums;
}

}  // namespace kordavel
