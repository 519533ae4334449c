/*
 * Turns the steps of an order's life into stock requests and deliveries. Each step that writes
 * comes as a pair of overloads: the short one supplies the main database, the other opens a
 * transaction on the runner it is given and passes the work to a private method. That method first
 * computes the quantities, then writes through the stock and delivery services. Sales reserve
 * goods and later ship them from the reservation; purchases add a preview and later receive it.
 * Confirming, changing and shipping count per product, packaging and handing over per order line,
 * because a delivery line refers to one.
 */
#include "core/services/management/stock_move/order_stock.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/product/stock_sql_values.h"

namespace kordavel {

namespace {

// Chooses the side for each step here: an order of any type other than buy takes the sale path.
bool isPurchase(const OrderModel& order) {
    return order.orderType() == OrderType::buy;
}

// Called before a delivery is built or looked up, so that later code may dereference the order's
// id without testing it again.
qint64 requireId(const OrderModel& order) {
    if (!order.id()) throw AppException(QStringLiteral("The order has no id."));
    return *order.id();
}

// An order whose lines are not set is treated as one without lines, so the steps find nothing to
// do instead of failing.
QList<OrderLineModel> linesOf(const OrderModel& order) {
    return order.orderLines().value_or(QList<OrderLineModel>());
}

// A missing cancelled quantity counts as zero. The result can be zero or less, so callers filter
// it before they ask for stock or deliver.
Decimal openQuantity(const OrderLineModel& line) {
    return line.quantity() - line.cancelledQuantity().value_or(Decimal());
}

QString shortagesText(const QList<StockShortage>& shortages) {
    QStringList items;
    for (const StockShortage& shortage : shortages) items.append(shortage.toString());
    return translate(QStringLiteral("stock.insufficient"),
                     {{"items", items.join(QStringLiteral(", "))}});
}

QString shortagesDetail(const QList<StockShortage>& shortages) {
    QStringList items;
    for (const StockShortage& shortage : shortages)
        items.append(QStringLiteral("%1 (ordered %2, available %3)")
                         .arg(shortage.label(), shortage.needed().toString(),
                              shortage.available().toString()));
    return QStringLiteral("Not enough stock: ") + items.join(QStringLiteral(", "));
}

}  // namespace

QString StockShortage::toString() const {
    return translate(QStringLiteral("stock.shortage_line"), {{"product", _label},
                                                             {"needed", _needed.toString()},
                                                             {"available", _available.toString()}});
}

// The base class is initialised before the member, so the detail text is built from the list
// before the list is moved away.
InsufficientStockException::InsufficientStockException(QList<StockShortage> shortages)
    : AppException(QStringLiteral("stock.insufficient"), {}, shortagesDetail(shortages)),
      _shortages(std::move(shortages)) {}

QString InsufficientStockException::message() const {
    return shortagesText(_shortages);
}

// The id list and the hash grow together, so each product is listed once. Adding 2 and then 3 of
// one product leaves one id with 5. A quantity of zero still registers the product, so isEmpty()
// tells whether anything was added, not whether the total is above zero.
void ProductQuantities::add(qint64 productId, const Decimal& quantity) {
    auto it = _values.find(productId);
    if (it == _values.end()) {
        _products.append(productId);
        _values.insert(productId, quantity);
    } else {
        *it += quantity;
    }
}

QHash<qint64, QString> OrderStock::labels(const QList<OrderLineModel>& lines) {
    QHash<qint64, QString> labels;
    for (const OrderLineModel& line : lines) {
        const QString label = line.description().trimmed();
        if (!label.isEmpty()) labels.insert(line.productId(), label);
    }
    return labels;
}

// Asks once for the whole set of products which of them can be shipped, then sums the open
// quantities of those and drops the rest. Totals of zero or less stay in the result, and the
// callers have to skip them.
QCoro::Task<ProductQuantities> OrderStock::goodsByProduct(QList<OrderLineModel> lines,
                                                          SqlRunner& in) {
    QList<qint64> ids;
    ids.reserve(lines.size());
    for (const OrderLineModel& line : lines) ids.append(line.productId());
    const QSet<qint64> stocked = co_await _stock.shippableProductIds(std::move(ids), in);
    ProductQuantities goods;
    for (const OrderLineModel& line : lines)
        if (stocked.contains(line.productId())) goods.add(line.productId(), openQuantity(line));
    co_return goods;
}

QCoro::Task<QList<StockShortage>> OrderStock::shortages(ProductQuantities goods,
                                                        QHash<qint64, QString> labels,
                                                        SqlRunner& in) {
    QList<qint64> wanted;
    // Products that need nothing are left out, and when none remains the stock levels are not read
    // at all.
    for (qint64 id : goods.products())
        if (goods.value(id) > Decimal()) wanted.append(id);
    QList<StockShortage> shortages;
    if (wanted.isEmpty()) co_return shortages;
    const QHash<qint64, StockLevels> levels = co_await _stock.levels(wanted, in);
    for (qint64 id : wanted) {
        const Decimal needed = goods.value(id);
        const auto level = levels.find(id);
        const Decimal available = level == levels.end() ? Decimal() : level->quantity;
        // An exact match is enough: 5 needed with 5 available passes, 6 needed with 5 available is
        // a shortage.
        if (needed <= available) continue;
        // The order's own text comes first, then the description held with the stock level, and
        // last the id, so product 42 without any text shows as "#42".
        QString label = labels.value(id);
        if (label.isEmpty() && level != levels.end() && level->description)
            label = *level->description;
        if (label.isEmpty()) label = QStringLiteral("#") + QString::number(id);
        shortages.append(StockShortage(label, needed, available));
    }
    co_return shortages;
}

QCoro::Task<QList<StockOutcome>> OrderStock::onConfirm(OrderModel order) {
    return onConfirm(std::move(order), _database.database());
}

// The order is a parameter of this coroutine and lives until the awaited transaction has finished,
// which is why the lambda and confirmIn() may hold it by reference. The task must not outlive that
// await.
QCoro::Task<QList<StockOutcome>> OrderStock::onConfirm(OrderModel order, SqlRunner& in) {
    const OrderModel& o = order;
    co_return co_await in.transaction([this, &o](Transaction& tx) { return confirmIn(o, tx); });
}

// The shortage check runs in the same transaction as the reservations and before any request is
// made, so a sale that falls short throws with nothing reserved. A purchase brings goods in and
// needs no check.
QCoro::Task<QList<StockOutcome>> OrderStock::confirmIn(const OrderModel& order, Transaction& tx) {
    const QList<OrderLineModel> lines = linesOf(order);
    const ProductQuantities goods = co_await goodsByProduct(lines, tx);
    const bool purchase = isPurchase(order);
    if (!purchase) {
        const QList<StockShortage> short_ = co_await shortages(goods, labels(lines), tx);
        if (!short_.isEmpty()) throw InsufficientStockException(short_);
    }
    // A total of zero or less (everything cancelled) promises nothing.
    QList<StockRequest> requests;
    for (qint64 id : goods.products()) {
        const Decimal quantity = goods.value(id);
        if (quantity <= Decimal()) continue;
        requests.append(StockRequest{
            purchase ? StockOperation::addPreview : StockOperation::reserve, id, quantity});
    }
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    co_return incompleteOf(outcomes);
}

QCoro::Task<QList<StockOutcome>> OrderStock::onLinesChanged(OrderModel order,
                                                            QList<OrderLineModel> oldLines,
                                                            QList<OrderLineModel> newLines) {
    return onLinesChanged(std::move(order), std::move(oldLines), std::move(newLines),
                          _database.database());
}

QCoro::Task<QList<StockOutcome>> OrderStock::onLinesChanged(OrderModel order,
                                                            QList<OrderLineModel> oldLines,
                                                            QList<OrderLineModel> newLines,
                                                            SqlRunner& in) {
    const OrderModel& o = order;
    const QList<OrderLineModel>& before = oldLines;
    const QList<OrderLineModel>& after = newLines;
    co_return co_await in.transaction(
        [this, &o, &before, &after](Transaction& tx) { return changeIn(o, before, after, tx); });
}

// Compares the totals per product, not the single lines. For a sale going from 5 of A and 2 of B
// to 3 of A and 4 of C, the differences are -2, -2 and +4: it releases 2 of A and 2 of B and
// reserves 4 of C, and only the 4 are checked against the stock.
QCoro::Task<QList<StockOutcome>> OrderStock::changeIn(const OrderModel& order,
                                                      const QList<OrderLineModel>& oldLines,
                                                      const QList<OrderLineModel>& newLines,
                                                      Transaction& tx) {
    const ProductQuantities before = co_await goodsByProduct(oldLines, tx);
    const ProductQuantities after = co_await goodsByProduct(newLines, tx);
    ProductQuantities deltas;
    // Both sides are needed: a product taken off the order appears only in the old lines, and
    // leaving it out would keep its reservation or preview in place.
    QList<qint64> products = before.products();
    for (qint64 id : after.products())
        if (!before.contains(id)) products.append(id);
    for (qint64 id : products) {
        const Decimal delta = after.value(id) - before.value(id);
        // A change that leaves a product's total alone, such as a new description or one line
        // split in two, causes no stock move.
        if (!delta.isZero()) deltas.add(id, delta);
    }
    if (deltas.isEmpty()) co_return QList<StockOutcome>();

    const bool purchase = isPurchase(order);
    if (!purchase) {
        // Only the increase has to come from the available stock.
        ProductQuantities increases;
        for (qint64 id : deltas.products())
            if (deltas.value(id) > Decimal()) increases.add(id, deltas.value(id));
        const QList<StockShortage> short_ = co_await shortages(increases, labels(newLines), tx);
        if (!short_.isEmpty()) throw InsufficientStockException(short_);
    }
    QList<StockRequest> requests;
    for (qint64 id : deltas.products()) {
        const Decimal delta = deltas.value(id);
        // The sign of the difference picks the operation and the request carries the amount
        // without it: -2 on a purchase becomes a releasePreview of 2.
        StockOperation operation;
        if (delta > Decimal())
            operation = purchase ? StockOperation::addPreview : StockOperation::reserve;
        else
            operation = purchase ? StockOperation::releasePreview : StockOperation::releaseReserved;
        requests.append(StockRequest{operation, id, delta.abs()});
    }
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    co_return incompleteOf(outcomes);
}

// Counts goods from the moment their delivery is sent. A pending delivery does not count, so goods
// that are packed but not sent still show up in remaining(). Deliveries of the opposite direction
// are ignored.
QCoro::Task<ProductQuantities> OrderStock::movedByProduct(qint64 orderId, bool purchase,
                                                          SqlRunner& in) {
    const SqlRows rows = co_await in.select(
        QStringLiteral(
            "SELECT ol.\"Product_ID\" AS product, dl.\"Quantity_To_Deliver\" AS quantity "
            "FROM \"Delivery_line\" dl "
            "INNER JOIN \"Delivery\" d ON d.\"ID\" = dl.\"delivery_id\" "
            "INNER JOIN \"Order_line\" ol ON ol.\"ID\" = dl.\"Order_Line_ID\" "
            "WHERE d.\"Order_ID\" = ? AND d.\"DeliveryType\" = ? AND d.\"state\" IN ('sent', "
            "'done') ORDER BY dl.\"ID\""),
        orderId, purchase ? QStringLiteral("incoming") : QStringLiteral("outgoing"));
    // Summed here: SQLite would add the decimal texts as doubles.
    ProductQuantities moved;
    for (const SqlRow& row : rows)
        moved.add(row.value(QStringLiteral("product")).toLongLong(),
                  storedDecimal(row.value(QStringLiteral("quantity"))));
    co_return moved;
}

QCoro::Task<ProductQuantities> OrderStock::remaining(OrderModel order) {
    return remaining(std::move(order), _database.database());
}

// Ordered less cancelled less moved, per product: 10 ordered, 1 cancelled and 4 sent leave 5. A
// product that was sent in full or beyond is left out, so callers can use each quantity as it
// stands.
QCoro::Task<ProductQuantities> OrderStock::remaining(OrderModel order, SqlRunner& in) {
    const qint64 id = requireId(order);
    const ProductQuantities goods = co_await goodsByProduct(linesOf(order), in);
    const ProductQuantities moved = co_await movedByProduct(id, isPurchase(order), in);
    ProductQuantities remaining;
    for (qint64 product : goods.products()) {
        const Decimal left = goods.value(product) - moved.value(product);
        if (left > Decimal()) remaining.add(product, left);
    }
    co_return remaining;
}

QCoro::Task<QList<StockOutcome>> OrderStock::shipRemaining(OrderModel order) {
    return shipRemaining(std::move(order), _database.database());
}

QCoro::Task<QList<StockOutcome>> OrderStock::shipRemaining(OrderModel order, SqlRunner& in) {
    requireId(order);
    const OrderModel& o = order;
    co_return co_await in.transaction([this, &o](Transaction& tx) { return shipIn(o, tx); });
}

// Makes stock requests alone and creates no delivery here. Since remaining() reads what was moved
// from the stored deliveries, a caller must not expect this step by itself to lower what remains.
QCoro::Task<QList<StockOutcome>> OrderStock::shipIn(const OrderModel& order, Transaction& tx) {
    const ProductQuantities left = co_await remaining(order, tx);
    const StockOperation operation =
        isPurchase(order) ? StockOperation::receivePreview : StockOperation::shipReserved;
    QList<StockRequest> requests;
    for (qint64 id : left.products()) requests.append(StockRequest{operation, id, left.value(id)});
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    co_return incompleteOf(outcomes);
}

// Works per order line, unlike remaining(), and subtracts what is already packaged. With two lines
// of one product, 3 and 2, and 3 packaged for the first, only the second comes back, with 2 open.
QCoro::Task<QList<OrderStock::OpenLine>> OrderStock::openLines(const OrderModel& order,
                                                               DeliveryType type, SqlRunner& in) {
    const qint64 orderId = requireId(order);
    const QList<OrderLineModel> lines = linesOf(order);
    QList<qint64> ids;
    for (const OrderLineModel& line : lines) ids.append(line.productId());
    const QSet<qint64> stocked = co_await _stock.shippableProductIds(std::move(ids), in);
    const QHash<qint64, Decimal> packaged =
        co_await _deliveries.packagedQuantitiesByOrderLine(orderId, type, in);
    QList<OpenLine> open;
    for (const OrderLineModel& line : lines) {
        // A line without an id is not stored yet, so no packaged quantity can be matched to it and
        // no delivery line could refer to it.
        if (!line.id() || !stocked.contains(line.productId())) continue;
        const Decimal left = openQuantity(line) - packaged.value(*line.id());
        if (left > Decimal()) open.append(OpenLine{*line.id(), line.productId(), left});
    }
    co_return open;
}

namespace {

// The two lists run in parallel: the quantity at an index belongs to the line id at the same
// index, so they must have the same length. The order must have an id, as it is dereferenced here.
DeliveryModel deliveryOf(const OrderModel& order, const QString& ref, DeliveryType type,
                         const QList<qint64>& lineIds, const QList<Decimal>& quantities) {
    QList<DeliveryLineModel> lines;
    for (qsizetype i = 0; i < lineIds.size(); ++i)
        lines.append(DeliveryLineModel({.orderLineID = lineIds.at(i),
                                        .state = DeliveryStatus::pending,
                                        .quantityToDeliver = quantities.at(i)}));
    return DeliveryModel({.deliveryRef = ref,
                          .deliveryDate = QDateTime::currentDateTime(),
                          .orderId = *order.id(),
                          .deliveryAddressID = order.deliveryAddressID(),
                          .state = DeliveryStatus::pending,
                          .type = type,
                          .deliveryLines = std::move(lines)});
}

}  // namespace

QCoro::Task<std::optional<qint64>> OrderStock::package(OrderModel order, QString deliveryRef) {
    return package(std::move(order), std::move(deliveryRef), _database.database());
}

QCoro::Task<std::optional<qint64>> OrderStock::package(OrderModel order, QString deliveryRef,
                                                       SqlRunner& in) {
    requireId(order);
    const OrderModel& o = order;
    const QString& ref = deliveryRef;
    co_return co_await in.transaction(
        [this, &o, &ref](Transaction& tx) { return packageIn(o, ref, tx); });
}

// Always builds an outgoing delivery, whatever the order's type, and makes no stock request: the
// goods are packed but not yet shipped from the reservation.
QCoro::Task<std::optional<qint64>> OrderStock::packageIn(const OrderModel& order,
                                                         const QString& ref, Transaction& tx) {
    // Read and written in one transaction, so two packagings cannot both take the same goods.
    const QList<OpenLine> open = co_await openLines(order, DeliveryType::outgoing, tx);
    // Leaves before the first write, so an order with nothing open gets no empty delivery.
    if (open.isEmpty()) co_return std::nullopt;
    QList<qint64> lineIds;
    QList<Decimal> quantities;
    for (const OpenLine& line : open) {
        lineIds.append(line.lineId);
        quantities.append(line.open);
    }
    const qint64 id = co_await _deliveries.addDelivery(
        deliveryOf(order, ref, DeliveryType::outgoing, lineIds, quantities), tx);
    co_return id;
}

QCoro::Task<std::optional<HandOverResult>> OrderStock::handOver(OrderModel order,
                                                                QString deliveryRef) {
    return handOver(std::move(order), std::move(deliveryRef), _database.database());
}

QCoro::Task<std::optional<HandOverResult>> OrderStock::handOver(OrderModel order,
                                                                QString deliveryRef,
                                                                SqlRunner& in) {
    requireId(order);
    const OrderModel& o = order;
    const QString& ref = deliveryRef;
    co_return co_await in.transaction(
        [this, &o, &ref](Transaction& tx) { return handOverIn(o, ref, tx); });
}

// The open lines are read before the new delivery is added, since that delivery would otherwise
// count as packaged and leave nothing to hand over. Its id is then needed to mark it sent and
// delivered. The stock moves and the blocking of the order share the transaction, so a delivery is
// not kept without them when a step throws.
QCoro::Task<std::optional<HandOverResult>> OrderStock::handOverIn(const OrderModel& order,
                                                                  const QString& ref,
                                                                  Transaction& tx) {
    const bool purchase = isPurchase(order);
    const DeliveryType type = purchase ? DeliveryType::incoming : DeliveryType::outgoing;
    const QList<OpenLine> open = co_await openLines(order, type, tx);
    if (open.isEmpty()) co_return std::nullopt;
    QList<qint64> lineIds;
    QList<Decimal> quantities;
    QList<StockRequest> requests;
    const StockOperation operation =
        purchase ? StockOperation::receivePreview : StockOperation::shipReserved;
    for (const OpenLine& line : open) {
        lineIds.append(line.lineId);
        quantities.append(line.open);
        // There is one request per order line, so two lines of the same product, 3 and 2, give two
        // requests instead of one of 5.
        requests.append(StockRequest{operation, line.productId, line.open});
    }
    HandOverResult result;
    result.deliveryId =
        co_await _deliveries.addDelivery(deliveryOf(order, ref, type, lineIds, quantities), tx);
    co_await _deliveries.sentDelivery(result.deliveryId, tx);
    co_await _deliveries.markDelivered(result.deliveryId, tx);
    const QList<StockOutcome> outcomes = co_await _stock.apply(std::move(requests), tx);
    // A move that falls short does not stop the hand-over: it is reported in the result, and the
    // order is still blocked afterwards.
    result.shortfalls = incompleteOf(outcomes);
    co_await _invoices.blockOrder(*order.id(), tx);
    co_return result;
}

}  // namespace kordavel
