/*
 * Works out how far orders have been delivered by comparing, per product, what their lines ask for
 * with what their deliveries carry. of() gathers the data for a whole batch of orders and groups
 * it in hashes keyed by order id, then hands each order's share to progress(), which touches no
 * database and applies its rules in a fixed order. Nothing is written, and the queries run one
 * after another without a transaction opened here.
 */
#include "core/services/management/stock_move/order_progress.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/product/stock_sql_values.h"

namespace kordavel {

// The first rule that matches wins, so their order matters. With 5 of product 7 and 2 of product 9
// ordered and only the 5 delivered, product 9 compares 0 with 2, so the order is not fully
// delivered, and the 5 make it partiallyDelivered.
OrderProgress OrderProgressService::progress(OrderStatus state,
                                             const QHash<qint64, Decimal>& ordered,
                                             const QHash<qint64, Decimal>& delivered,
                                             bool onTheWay) {
    if (state == OrderStatus::draft) return OrderProgress::draft;
    if (state == OrderStatus::canceled) return OrderProgress::canceled;
    bool anyWanted = false;
    bool allDelivered = true;
    for (auto it = ordered.cbegin(); it != ordered.cend(); ++it) {
        // A product that is cancelled in full asks for nothing, so it must not hold the order back
        // from being delivered.
        if (it.value() <= Decimal()) continue;
        anyWanted = true;
        // Each product is compared on its own: a surplus of one never makes up for a lack of
        // another. A product without deliveries reads as zero.
        if (delivered.value(it.key()) < it.value()) allDelivered = false;
    }
    // Without this exit an order with nothing to ship, such as one of services alone, would pass
    // as delivered, because allDelivered starts out true.
    if (!anyWanted)
        return state == OrderStatus::blocked ? OrderProgress::completed : OrderProgress::confirmed;
    if (allDelivered) return OrderProgress::delivered;
    for (auto it = delivered.cbegin(); it != delivered.cend(); ++it)
        if (it.value() > Decimal()) return OrderProgress::partiallyDelivered;
    // With nothing delivered yet, a blocked order is toDeliver even when no goods are on their
    // way; another order has to have some on their way first.
    if (!onTheWay && state != OrderStatus::blocked) return OrderProgress::confirmed;
    return OrderProgress::toDeliver;
}

QCoro::Task<QHash<qint64, OrderProgress>> OrderProgressService::of(QList<qint64> orderIds) {
    QHash<qint64, OrderProgress> result;
    const QSet<qint64> distinct(orderIds.cbegin(), orderIds.cend());
    if (distinct.isEmpty()) co_return result;
    AppDatabase& db = _database.database();
    // The ids travel as one JSON text bound to a single placeholder, so the statements stay the
    // same whatever the number of orders.
    const QString ids = idListJson(QList<qint64>(distinct.cbegin(), distinct.cend()));

    const SqlRows orders = co_await db.select(
        QStringLiteral("SELECT \"ID\" AS id, \"Order_state\" AS state, \"OrderType\" AS type "
                       "FROM \"Order\" WHERE \"ID\" IN (SELECT value FROM json_each(?))"),
        ids);
    if (orders.isEmpty()) co_return result;
    const SqlRows lines = co_await db.select(
        QStringLiteral("SELECT \"Order_ID\" AS orderId, \"Product_ID\" AS product, \"Quantity\" "
                       "AS quantity, \"Cancelled_quantity\" AS cancelled FROM \"Order_line\" "
                       "WHERE \"Order_ID\" IN (SELECT value FROM json_each(?))"),
        ids);
    QList<qint64> products;
    for (const SqlRow& line : lines) products.append(line.value("product").toLongLong());
    const QSet<qint64> stocked = co_await _stock.shippableProductIds(products, db);

    QHash<qint64, QHash<qint64, Decimal>> ordered;
    for (const SqlRow& line : lines) {
        const qint64 product = line.value("product").toLongLong();
        if (!stocked.contains(product)) continue;
        // Lines of the same product add up: 5 less 1 cancelled and a second line of 3 give 7. The
        // first access creates the entry at zero.
        ordered[line.value("orderId").toLongLong()][product] +=
            storedDecimal(line.value("quantity")) - storedDecimal(line.value("cancelled"));
    }

    QHash<qint64, bool> purchase;
    for (const SqlRow& order : orders)
        purchase.insert(order.value("id").toLongLong(),
                        order.value("type").toString() == QStringLiteral("buy"));

    const SqlRows moves = co_await db.select(
        QStringLiteral("SELECT d.\"Order_ID\" AS orderId, d.\"DeliveryType\" AS type, d.\"state\" "
                       "AS state, ol.\"Product_ID\" AS product, dl.\"Quantity_To_Deliver\" AS "
                       "quantity FROM \"Delivery_line\" dl "
                       "INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
                       "INNER JOIN \"Order_line\" ol ON ol.\"ID\" = dl.\"Order_Line_ID\" "
                       "WHERE d.\"Order_ID\" IN (SELECT value FROM json_each(?))"),
        ids);
    QHash<qint64, QHash<qint64, Decimal>> delivered;
    QSet<qint64> onTheWay;
    for (const SqlRow& move : moves) {
        const qint64 orderId = move.value("orderId").toLongLong();
        const bool isPurchase = purchase.value(orderId);
        const QString type = move.value("type").toString();
        if (move.value("type").isNull() ||
            type != (isPurchase ? QStringLiteral("incoming") : QStringLiteral("outgoing")))
            continue;
        const QString state = move.value("state").toString();
        // Returned goods still count as delivered, so a return does not set the progress back. A
        // purchase counts from sent on, while a sale that is sent is just noted as on its way.
        const bool counted =
            state == QStringLiteral("done") || state == QStringLiteral("partiallyReturned") ||
            state == QStringLiteral("returned") || (isPurchase && state == QStringLiteral("sent"));
        if (counted)
            delivered[orderId][move.value("product").toLongLong()] +=
                storedDecimal(move.value("quantity"));
        else if (state == QStringLiteral("sent"))
            onTheWay.insert(orderId);
    }

    for (const SqlRow& order : orders) {
        const qint64 id = order.value("id").toLongLong();
        // A state name that the enum does not know reads as draft, and progress() then answers
        // draft without looking at the quantities.
        const OrderStatus state =
            enumFromName<OrderStatus>(order.value("state").toString()).value_or(OrderStatus::draft);
        result.insert(
            id, progress(state, ordered.value(id), delivered.value(id), onTheWay.contains(id)));
    }
    co_return result;
}

}  // namespace kordavel
