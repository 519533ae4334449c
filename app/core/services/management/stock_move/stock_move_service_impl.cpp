/*
 * Stores a stock move and its lines through a single transaction. The overload without a runner
 * uses the application's own database; the other works on the runner it is given, so a caller can
 * write the move through the one it already holds. Both end in insertMove, which does the inserts.
 */
#include "core/services/management/stock_move/stock_move_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

namespace {

QCoro::Task<qint64> insertMove(const StockMoveModel& move, Transaction& tx) {
    // Without a valid date, NULL is bound for Move_date.
    const std::optional<QDateTime> date =
        move.moveDate().isValid() ? std::optional(move.moveDate()) : std::nullopt;
    SqlRows inserted;
    // Without a delivery, the column is left out of the insert and takes its default.
    if (move.deliveryId()) {
        inserted = co_await tx.select(
            QStringLiteral("INSERT INTO \"StockMove\" (\"Direction\", \"Order_id\", "
                           "\"Delivery_ID\", \"Move_date\") VALUES (?, ?, ?, ?) RETURNING \"ID\""),
            enumName(move.direction()), move.orderId(), *move.deliveryId(), date);
    } else {
        inserted = co_await tx.select(
            QStringLiteral("INSERT INTO \"StockMove\" (\"Direction\", \"Order_id\", \"Move_date\") "
                           "VALUES (?, ?, ?) RETURNING \"ID\""),
            enumName(move.direction()), move.orderId(), date);
    }
    if (inserted.isEmpty()) throw AppException(QStringLiteral("Failed to add stock move"));
    // The lines below need this id to point at their move.
    const qint64 id = inserted.first().value(QStringLiteral("ID")).toLongLong();
    if (!move.lines().isEmpty()) {
        BatchedStatements lines;
        const QString sql = QStringLiteral(
            "INSERT INTO \"StockMoveLine\" (\"Quantity\", \"Product_ID\", \"StockMove_ID\") "
            "VALUES (?, ?, ?)");
        for (const StockMoveLineModel& line : move.lines())
            lines.add(sql, {line.quantity().toString(), line.productId(), id});
        co_await tx.batch(std::move(lines));
    }
    co_return id;
}

}  // namespace

QCoro::Task<qint64> StockMoveServiceImpl::addStockMove(StockMoveModel move) {
    return addStockMove(std::move(move), _database.database());
}

QCoro::Task<qint64> StockMoveServiceImpl::addStockMove(StockMoveModel move, SqlRunner& in) {
    // insertMove works on a reference to move, which stays alive in this coroutine's frame until
    // the transaction has finished.
    const StockMoveModel& m = move;
    co_return co_await in.transaction([&m](Transaction& tx) { return insertMove(m, tx); });
}

}  // namespace kordavel
