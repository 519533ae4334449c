#include "core/services/database/stock_delta/stock_delta_journal.h"

namespace kordavel {

namespace {

// The delta columns are read as stored decimal text or as decimals, whichever the row holds.
[[maybe_unused]] Decimal asDecimal(const QString& text) {
    return Decimal::parse(text);
}
[[maybe_unused]] Decimal asDecimal(const Decimal& value) {
    return value;
}

}  // namespace

QCoro::Task<PendingStockFigures> StockDeltaJournal::pendingFigures(qint64 productId) {
    SqlArgs args;
    args.append(productId);
    const QList<StockDeltaData> rows = co_await _runner.selectFrom(
        _database.stockDelta(),
        QStringLiteral("WHERE \"Product_ID\" = ? AND \"Remote_ID\" IS NULL"), std::move(args));
    PendingStockFigures sums;
    for (const StockDeltaData& row : rows) {
        sums.quantity += asDecimal(row.quantityDelta);
        sums.reserved += asDecimal(row.reservedDelta);
        sums.preview += asDecimal(row.previewDelta);
    }
    co_return sums;
}

}  // namespace kordavel
