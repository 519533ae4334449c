/*
 * Builds deliveries from an order's lines and gives them a number from the delivery counter. The
 * public functions take the order by value and, except for deliveryLinesOf, open a transaction in
 * which the matching helper works out lines, takes the reference and stores the result. Taking the
 * reference inside the transaction ties it to the delivery, so a rollback returns the number too.
 * openLines is the shared rule for what can still be delivered; its `packed` argument decides
 * whether earlier deliveries are deducted.
 */
#include "core/services/management/stock_move/order_deliveries.h"

#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/product/product_stock.h"

#include <QHash>
#include <QSet>

namespace kordavel {

namespace order_deliveries_detail {

// A purchase brings goods in; other order types send them out.
DeliveryType deliveryTypeOf(const OrderModel& order) {
    return order.orderType() == OrderType::buy ? DeliveryType::incoming : DeliveryType::outgoing;
}

// Per line of a shippable product: its quantity less what was cancelled and what `packed` holds.
QCoro::Task<QList<DeliveryLineModel>> openLines(ProductStock& stock, const OrderModel& order,
                                                const QHash<qint64, Decimal>& packed,
                                                SqlRunner& in) {
    // An order without loaded lines counts as one with no lines. The shippable products are asked
    // for in one call before the loop, not line by line, and lines with product id 0 are left out
    // of that question.
    const QList<OrderLineModel> lines = order.orderLines().value_or(QList<OrderLineModel>());
    QList<qint64> products;
    for (const OrderLineModel& line : lines)
        if (line.productId() != 0) products.append(line.productId());
    const QSet<qint64> shippable = co_await stock.shippableProductIds(products, in);
    QList<DeliveryLineModel> made;
    for (const OrderLineModel& line : lines) {
        // A delivery line points at its order line by id, so an order line that has none cannot be
        // delivered.
        if (!line.id() || !shippable.contains(line.productId())) continue;
        // With 10 ordered, 2 cancelled and 3 packed, 5 remain open. A line missing from `packed`
        // deducts nothing, and a result of zero or less, as when 12 of 10 are packed, makes no
        // delivery line.
        const Decimal open = line.quantity() - line.cancelledQuantity().value_or(Decimal()) -
                             packed.value(*line.id());
        if (open.sign() > 0)
            made.append(DeliveryLineModel({.orderLineID = line.id(),
                                           .state = DeliveryStatus::pending,
                                           .quantityToDeliver = open}));
    }
    co_return made;
}

// Packs what earlier deliveries left open. The packed quantities are read in the same transaction
// that adds the new delivery, so the remainder and the delivery made from it belong together.
QCoro::Task<std::optional<qint64>> packIn(OrderDeliveryServices& s, const OrderModel& order,
                                          const QDateTime& date, Transaction& tx) {
    const DeliveryType type = deliveryTypeOf(order);
    const QHash<qint64, Decimal> packed =
        co_await s.deliveries.packagedQuantitiesByOrderLine(*order.id(), type, tx);
    QList<DeliveryLineModel> made = co_await openLines(s.stock, order, packed, tx);
    // Returns before a reference is taken, so an order with nothing open uses up no number.
    if (made.isEmpty()) co_return std::nullopt;
    // The delivery goes to the partner's default address; with no partner, or no default set, it
    // is stored without one.
    std::optional<qint64> address;
    if (order.partnerID()) {
        const SqlRows partner = co_await tx.select(
            QStringLiteral("SELECT \"Default_Address_ID\" AS a FROM \"Partner\" WHERE \"ID\" = ?"),
            *order.partnerID());
        if (!partner.isEmpty() && !partner[0].value("a").isNull())
            address = partner[0].value("a").toLongLong();
    }
    const QString reference = co_await s.context.takeReference(DocumentCounter::delivery, tx);
    // g++ 12: the model is made in a statement of its own, not inside the co_await.
    DeliveryModel delivery({.deliveryRef = reference,
                            .deliveryDate = date,
                            .orderId = *order.id(),
                            .deliveryAddressID = address,
                            .state = DeliveryStatus::pending,
                            .type = type,
                            .deliveryLines = std::move(made)});
    co_return co_await s.deliveries.addDelivery(std::move(delivery), tx);
}

// Nothing was left to hand over: the reference taken goes back with the rollback.
struct NothingToHandOver : std::exception {};

// The reference has to be taken first because handOver needs it, before it is known whether there
// is anything to hand over. Throwing, instead of returning an empty result, is what makes the
// transaction roll back and release the number.
QCoro::Task<std::optional<HandOverResult>> handOverIn(OrderDeliveryServices& s, OrderStock& stock,
                                                      const OrderModel& order, Transaction& tx) {
    const QString reference = co_await s.context.takeReference(DocumentCounter::delivery, tx);
    std::optional<HandOverResult> result = co_await stock.handOver(order, reference, tx);
    if (!result) throw NothingToHandOver();
    co_return result;
}

QCoro::Task<qint64> addIn(OrderDeliveryServices& s, const OrderModel& order,
                          std::optional<qint64> address, const QDateTime& date, Transaction& tx) {
    const bool purchase = order.orderType() == OrderType::buy;
    // The empty map means nothing is deducted for earlier deliveries: the lines hold the ordered
    // quantity less what was cancelled.
    const QHash<qint64, Decimal> none;
    QList<DeliveryLineModel> lines = co_await openLines(s.stock, order, none, tx);
    const QString reference = co_await s.context.takeReference(DocumentCounter::delivery, tx);
    // An address given by the caller wins. Without one, a sale falls back to the order's delivery
    // address, while a purchase is left without an address.
    if (!address && !purchase) address = order.deliveryAddressID();
    DeliveryModel delivery({.deliveryRef = reference,
                            .deliveryDate = date,
                            .orderId = *order.id(),
                            .deliveryAddressID = address,
                            .state = DeliveryStatus::pending,
                            .type = purchase ? DeliveryType::incoming : DeliveryType::outgoing,
                            .deliveryLines = std::move(lines)});
    co_return co_await s.deliveries.addDelivery(std::move(delivery), tx);
}

}  // namespace order_deliveries_detail

// Gives no value when the order has no id or nothing is left to pack, else the new delivery's id.
// The parameters are taken by value so that the references captured below outlive the suspension.
QCoro::Task<std::optional<qint64>> packRemaining(OrderDeliveryServices services, OrderModel order,
                                                 QDateTime date) {
    if (!order.id()) co_return std::nullopt;
    OrderDeliveryServices& s = services;
    const OrderModel& o = order;
    const QDateTime& d = date;
    co_return co_await s.database.database().transaction(
        [&s, &o, &d](Transaction& tx) { return order_deliveries_detail::packIn(s, o, d, tx); });
}

// `stock` is held by reference and must live until the task ends, unlike the services and the
// order, which are copied into the coroutine.
QCoro::Task<std::optional<HandOverResult>> handOverNumbered(OrderDeliveryServices services,
                                                            OrderStock& stock, OrderModel order) {
    if (!order.id()) co_return std::nullopt;
    OrderDeliveryServices& s = services;
    const OrderModel& o = order;
    try {
        // Only NothingToHandOver is turned into an empty result, after it has passed through the
        // transaction; other exceptions reach the caller.
        co_return co_await s.database.database().transaction([&s, &stock, &o](Transaction& tx) {
            return order_deliveries_detail::handOverIn(s, stock, o, tx);
        });
    } catch (const order_deliveries_detail::NothingToHandOver&) {
    }
    co_return std::nullopt;
}

// Computes the lines addNumberedDelivery would store for the same order, without a transaction, a
// reference or a write.
QCoro::Task<QList<DeliveryLineModel>> deliveryLinesOf(OrderDeliveryServices services,
                                                      OrderModel order) {
    const QHash<qint64, Decimal> none;
    co_return co_await order_deliveries_detail::openLines(services.stock, order, none,
                                                          services.database.database());
}

// Unlike packRemaining, it does not look at what was packed before, so calling it twice makes two
// deliveries with the same quantities.
QCoro::Task<qint64> addNumberedDelivery(OrderDeliveryServices services, OrderModel order,
                                        std::optional<qint64> address, QDateTime date) {
    OrderDeliveryServices& s = services;
    const OrderModel& o = order;
    const QDateTime& d = date;
    co_return co_await s.database.database().transaction([&s, &o, address, &d](Transaction& tx) {
        return order_deliveries_detail::addIn(s, o, address, d, tx);
    });
}

}  // namespace kordavel
