#include "core/services/database/stock_delta/stock_delta_journal.h"

namespace kordavel {

QCoro::Task<PendingStockFigures> StockDeltaJournal::pendingFigures(AppDatabase& database,
                                                                   SqlRunner& runner,
                                                                   qint64 productId) {
    SqlArgs args;
    args.append(productId);
    const QList<StockDeltaData> rows = co_await runner.selectFrom(
        database.stockDelta(), QStringLiteral("WHERE \"Product_ID\" = ? AND \"Remote_ID\" IS NULL"),
        std::move(args));
    PendingStockFigures sums;
    for (const StockDeltaData& row : rows) {
        sums.quantity += Decimal::parse(row.quantityDelta);
        sums.reserved += Decimal::parse(row.reservedDelta);
        sums.preview += Decimal::parse(row.previewDelta);
    }
    co_return sums;
}

}  // namespace kordavel
