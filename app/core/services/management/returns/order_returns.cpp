/*
 * Takes goods back out of an order's stock bookkeeping, or puts them straight back on the shelf.
 * For an order, each quantity is split in two: what has not moved yet is released, which raises
 * the order line's cancelled quantity and cuts its pending packages, and what has moved goes into
 * one new pending delivery in the opposite direction. Stock requests are gathered over all lines
 * and applied in one call. The work runs inside a transaction opened on the caller's runner, so
 * order lines, packages, stock and the return delivery change together.
 */
#include "core/services/management/returns/order_returns.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QSet>

namespace kordavel {

namespace {

// The direction in which the order itself moves goods. Return deliveries run the other way, so
// queries that filter on this leave them out.
QString directionOf(bool purchase) {
    return purchase ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

QList<qint64> productIdsOf(const QList<LineTakenBack>& lines) {
    QList<qint64> ids;
    ids.reserve(lines.size());
    for (const LineTakenBack& taken : lines) ids.append(taken.line.productId);
    return ids;
}

// The order line as stored now: what a release adds to is the cancelled quantity in the file,
// not the one the caller read earlier.
struct StoredOrderLine {
    Decimal quantity;
    Decimal cancelled;
};

}  // namespace

// Adds up, per order line, what its packages in state 'sent' or 'done' hold. A line with no such
// package has no entry, and callers read it as zero through value().
QCoro::Task<QHash<qint64, Decimal>> OrderReturns::movedByOrderLine(qint64 orderId, bool purchase,
                                                                   SqlRunner& in) {
    const SqlRows rows = co_await in.select(
        QStringLiteral(
            "SELECT dl.\"Order_Line_ID\" AS line, dl.\"Quantity_To_Deliver\" AS quantity "
            "FROM \"Delivery_line\" dl "
            "INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
            "WHERE d.\"Order_ID\" = ? AND d.\"DeliveryType\" = ? "
            "AND d.\"state\" IN ('sent', 'done') AND dl.\"Order_Line_ID\" IS NOT NULL "
            "ORDER BY dl.\"ID\""),
        orderId, directionOf(purchase));
    // Summed here: SQLite would add the decimal texts as doubles.
    QHash<qint64, Decimal> moved;
    // A line met for the first time starts from a default Decimal, so packages of 2 and 3 for the
    // same line add up to 5.
    for (const SqlRow& row : rows)
        moved[row.value(QStringLiteral("line")).toLongLong()] +=
            storedDecimal(row.value(QStringLiteral("quantity")));
    co_return moved;
}

// Cuts the pending packages of one order line until they hold no more than `open`, starting with
// the newest. With 3 open, a newest package line of 2 and an older one of 4, 6 are packaged and 3
// are too many: the newest loses 2 and is canceled, the older loses 1 and keeps 3.
QCoro::Task<void> OrderReturns::shrinkPendingPackages(qint64 orderId, qint64 orderLineId,
                                                      Decimal open, bool purchase, SqlRunner& in) {
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT dl.\"ID\" AS id, dl.\"Quantity_To_Deliver\" AS quantity "
                       "FROM \"Delivery_line\" dl "
                       "INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
                       "WHERE dl.\"Order_Line_ID\" = ? AND d.\"Order_ID\" = ? "
                       "AND d.\"state\" = 'pending' AND d.\"DeliveryType\" = ? "
                       "ORDER BY dl.\"ID\" DESC"),
        orderLineId, orderId, directionOf(purchase));
    Decimal packaged;
    for (const SqlRow& row : rows) packaged += storedDecimal(row.value(QStringLiteral("quantity")));
    // An open quantity below zero counts as zero, otherwise more would be cut than is packaged: 4
    // packaged with -1 open would give an excess of 5.
    Decimal excess = packaged - (open > Decimal() ? open : Decimal());
    for (const SqlRow& row : rows) {
        if (excess <= Decimal()) break;
        const Decimal quantity = storedDecimal(row.value(QStringLiteral("quantity")));
        const Decimal cut = quantity < excess ? quantity : excess;
        // A line already at zero has nothing to give, and its state is left as it is.
        if (cut <= Decimal()) continue;
        const Decimal rest = quantity - cut;
        const qint64 lineId = row.value(QStringLiteral("id")).toLongLong();
        // The second value bound decides the state: a line cut to zero becomes canceled, one cut
        // in part keeps its state.
        const RowCount cutDown = co_await in.update(
            QStringLiteral("UPDATE \"Delivery_line\" SET \"Quantity_To_Deliver\" = ?, "
                           "\"state\" = CASE WHEN ? THEN 'canceled' ELSE \"state\" END "
                           "WHERE \"ID\" = ?"),
            rest.toString(), rest.isZero(), lineId);
        cutDown.expectOne(
            AppException(QStringLiteral("Delivery line with ID %1 not found.").arg(lineId)));
        excess -= cut;
    }
}

QCoro::Task<QList<StockOutcome>> OrderReturns::releaseOrReturn(OrderModel order,
                                                               QList<LineTakenBack> lines,
                                                               QString reference, QDateTime date,
                                                               SqlRunner& in) {
    if (!order.id()) throw AppException(QStringLiteral("The order has no id."));
    // The parameters live in this coroutine's frame until the awaited transaction ends, so the
    // references stay valid throughout. The lambda only starts the inner task and is no coroutine
    // itself, so nothing reads its captures after it returns.
    const OrderModel& o = order;
    const QList<LineTakenBack>& l = lines;
    const QString& ref = reference;
    const QDateTime& at = date;
    co_return co_await in.transaction([this, &o, &l, &ref, &at](Transaction& tx) {
        return releaseOrReturnIn(o, l, ref, at, tx);
    });
}

// Needs an order with an id, which releaseOrReturn checks before opening the transaction.
QCoro::Task<QList<StockOutcome>> OrderReturns::releaseOrReturnIn(const OrderModel& order,
                                                                 const QList<LineTakenBack>& lines,
                                                                 const QString& reference,
                                                                 const QDateTime& date,
                                                                 Transaction& tx) {
    const qint64 orderId = *order.id();
    const bool purchase = order.orderType() == OrderType::buy;
    const QSet<qint64> storable = co_await _stock.shippableProductIds(productIdsOf(lines), tx);
    // Read once for all lines: the loop below changes pending packages only, so the sent and done
    // quantities stay right.
    const QHash<qint64, Decimal> moved = co_await movedByOrderLine(orderId, purchase, tx);

    QHash<qint64, StoredOrderLine> orderLines;
    const SqlRows rows = co_await tx.select(
        QStringLiteral("SELECT \"ID\" AS id, \"Quantity\" AS quantity, \"Cancelled_quantity\" AS "
                       "cancelled FROM \"Order_line\" WHERE \"Order_ID\" = ?"),
        orderId);
    for (const SqlRow& row : rows)
        orderLines.insert(row.value(QStringLiteral("id")).toLongLong(),
                          {storedDecimal(row.value(QStringLiteral("quantity"))),
                           storedDecimal(row.value(QStringLiteral("cancelled")))});

    QList<StockRequest> requests;
    QList<DeliveryLineModel> returned;
    for (const LineTakenBack& taken : lines) {
        const CreditableLine& line = taken.line;
        // Lines for products that are not shippable, or without an order line, have no reservation
        // or package to correct and are passed over. The same goes below for an order line that is
        // not part of this order.
        if (!storable.contains(line.productId) || !line.orderLineId) continue;
        const auto stored = orderLines.find(*line.orderLineId);
        if (stored == orderLines.end()) continue;
        const Decimal& q = taken.quantity;
        // What is neither cancelled nor moved can still be released. With 10 ordered, 1 cancelled
        // and 6 moved, 3 are open: taking back 5 releases 3 and returns 2, while taking back 2
        // releases both and returns none. If nothing is open, the whole quantity is returned.
        const Decimal open = stored->quantity - stored->cancelled - moved.value(*line.orderLineId);
        Decimal release;
        if (q < open)
            release = q;
        else if (open > Decimal())
            release = open;
        const Decimal back = q - release;
        if (release > Decimal()) {
            requests.append(StockRequest{
                purchase ? StockOperation::releasePreview : StockOperation::releaseReserved,
                line.productId, release});
            // Also kept in the map, so that a second line taken from the same order line sees what
            // is left. After the 3 above are released, cancelled is 4 and a further 1 finds
            // nothing open and is returned.
            stored->cancelled += release;
            const RowCount recorded = co_await tx.update(
                QStringLiteral(
                    "UPDATE \"Order_line\" SET \"Cancelled_quantity\" = ? WHERE \"ID\" = ?"),
                stored->cancelled.toString(), *line.orderLineId);
            recorded.expectOne(AppException(
                QStringLiteral("Order line with ID %1 not found.").arg(*line.orderLineId)));
            // Pending packages may hold only what is still open after this release.
            co_await shrinkPendingPackages(orderId, *line.orderLineId, open - release, purchase,
                                           tx);
        }
        if (back > Decimal()) {
            // A purchase sends goods back from the shelf; a sale expects them in.
            requests.append(
                StockRequest{purchase ? StockOperation::reserve : StockOperation::addPreview,
                             line.productId, back});
            returned.append(DeliveryLineModel({.orderLineID = *line.orderLineId,
                                               .state = DeliveryStatus::pending,
                                               .quantityToDeliver = back}));
        }
    }
    // Applied after the loop, once every line has added its requests. The outcomes kept by
    // incompleteOf are answered to the caller and raise nothing here.
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    // All returned lines share one delivery; when everything could be released, none is created.
    if (!returned.isEmpty()) {
        DeliveryModel delivery({.deliveryRef = QStringLiteral("RET-") + reference,
                                .deliveryDate = date,
                                .orderId = orderId,
                                .state = DeliveryStatus::pending,
                                .type = purchase ? DeliveryType::outgoing : DeliveryType::incoming,
                                .deliveryLines = std::move(returned)});
        co_await _deliveries.addDelivery(std::move(delivery), tx);
    }
    co_return incompleteOf(outcomes);
}

QCoro::Task<QList<StockOutcome>> OrderReturns::backOnShelf(QList<LineTakenBack> lines,
                                                           SqlRunner& in) {
    const QList<LineTakenBack>& l = lines;
    co_return co_await in.transaction([this, &l](Transaction& tx) { return backOnShelfIn(l, tx); });
}

// Involves no order: cancelled quantities and packages stay untouched, and a line without an order
// line counts as well. Quantities of zero or less and products that are not shippable add no
// request.
QCoro::Task<QList<StockOutcome>> OrderReturns::backOnShelfIn(const QList<LineTakenBack>& lines,
                                                             Transaction& tx) {
    const QSet<qint64> storable = co_await _stock.shippableProductIds(productIdsOf(lines), tx);
    QList<StockRequest> requests;
    for (const LineTakenBack& taken : lines)
        if (storable.contains(taken.line.productId) && taken.quantity > Decimal())
            requests.append(
                StockRequest{StockOperation::addToStock, taken.line.productId, taken.quantity});
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    co_return incompleteOf(outcomes);
}

}  // namespace kordavel
