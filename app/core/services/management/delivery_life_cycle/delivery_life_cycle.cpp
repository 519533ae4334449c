/*
 * Moves deliveries through numbering, shipping, cancelling and partial return, keeping the stock,
 * the stock moves and the order in step with them. Each public operation that needs several writes
 * opens a transaction and hands it to its In method, which passes the same runner to every service
 * it calls. Shipping turns a pending delivery into a sent one and moves its stock. Cancelling a
 * shipped delivery marks its lines as returned and adds a pending delivery of the opposite type,
 * which is shipped later through the same path. The delivery is read first in each of these flows,
 * and its stored state decides which steps run.
 */
#include "core/services/management/delivery_life_cycle/delivery_life_cycle.h"

#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/order_model.h"
#include "core/models/business/stock_move_model.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/stock_move/stock_move_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QSet>

namespace kordavel {

namespace {

// Unpacks a delivery into editable fields, so that callers can clear an optional or replace one
// value before building a new model. A field missing from this list would fall back to its default
// and be lost whenever a delivery is rewritten, so extend it together with the model.
DeliveryModel::Fields lifeCycleFieldsOf(const DeliveryModel& d) {
    return {.deliveryId = d.deliveryId(),
            .deliveryRef = d.deliveryRef(),
            .deliveryDate = d.deliveryDate(),
            .remoteId = d.remoteId(),
            .orderId = d.orderId(),
            .deliveryAddressID = d.deliveryAddressID(),
            .deliveryAddress = d.deliveryAddress(),
            .state = d.state(),
            .type = d.type(),
            .deliveryLines = d.deliveryLines(),
            .deliveryMethod = d.deliveryMethod(),
            .transportProviderID = d.transportProviderID(),
            .transportCost = d.transportCost(),
            .weight = d.weight(),
            .trackingRef = d.trackingRef(),
            .driverName = d.driverName(),
            .driverPhone = d.driverPhone()};
}

// Same rule as for the delivery: a field left out here is lost in each line rebuilt from these
// fields.
DeliveryLineModel::Fields lifeCycleLineFieldsOf(const DeliveryLineModel& l) {
    return {.id = l.id(),
            .remoteId = l.remoteId(),
            .deliveryId = l.deliveryId(),
            .orderLineID = l.orderLineID(),
            .state = l.state(),
            .delivredQuantity = l.delivredQuantity(),
            .quantityToDeliver = l.quantityToDeliver(),
            .quantityToReturned = l.quantityToReturned(),
            .returned = l.returned()};
}

// A line of a reverse delivery: what comes back, to receive (or send back) from the start.
DeliveryLineModel reverseLineOf(const DeliveryLineModel& source, const Decimal& quantity) {
    // The order line id survives the copy, and shipIn needs it later to find the product. Ids and
    // the remote id are cleared because this is a new line. With 5 delivered and 3 coming back,
    // the new line has 3 to deliver, 0 delivered and 0 returned.
    DeliveryLineModel::Fields f = lifeCycleLineFieldsOf(source);
    f.id.reset();
    f.remoteId.reset();
    f.deliveryId = 0;
    f.quantityToDeliver = quantity;
    f.delivredQuantity = Decimal();
    f.quantityToReturned = Decimal();
    f.returned = false;
    f.state = DeliveryStatus::pending;
    return DeliveryLineModel(std::move(f));
}

// Gives a copy of the order's line, or nothing when the order, its lines or the id is missing.
// Callers need it for the product id, so without it they move no stock for that line.
std::optional<OrderLineModel> orderLineOf(const std::optional<OrderModel>& order,
                                          const std::optional<qint64>& orderLineId) {
    if (!order || !orderLineId || !order->orderLines()) return std::nullopt;
    for (const OrderLineModel& line : *order->orderLines())
        if (line.id() == orderLineId) return line;
    return std::nullopt;
}

// Any type other than incoming turns into incoming.
DeliveryType oppositeType(DeliveryType type) {
    return type == DeliveryType::incoming ? DeliveryType::outgoing : DeliveryType::incoming;
}

// An incomplete stock change is only logged: it neither throws nor stops the shipping or return
// under way.
void warnIfIncomplete(const StockOutcome& outcome) {
    if (!outcome.complete())
        Logger::warning(QStringLiteral("Delivery stock: %1").arg(outcome.warning()));
}

}  // namespace

bool DeliveryLifeCycle::fullyReturned(const DeliveryModel& delivery) {
    // Without this test a delivery with no lines would pass the loop and count as returned.
    if (delivery.deliveryLines().isEmpty()) return false;
    for (const DeliveryLineModel& line : delivery.deliveryLines())
        if (line.state() != DeliveryStatus::returned) return false;
    return true;
}

// The lambda refers to the delivery held in this coroutine's frame, which stays alive because the
// transaction is awaited before returning.
QCoro::Task<DeliveryLifeCycle::Added> DeliveryLifeCycle::addNumbered(DeliveryModel delivery) {
    AppDatabase& db = _database.database();
    co_return co_await db.transaction(
        [this, &delivery](Transaction& tx) { return addIn(delivery, tx); });
}

QCoro::Task<DeliveryLifeCycle::Added> DeliveryLifeCycle::addIn(DeliveryModel delivery,
                                                               SqlRunner& in) {
    // The reference is taken through the same runner as the insert, so under addNumbered both
    // belong to one transaction. A reference already set on the delivery is replaced.
    const QString reference = co_await _context.takeReference(DocumentCounter::delivery, in);
    DeliveryModel::Fields f = lifeCycleFieldsOf(delivery);
    f.deliveryRef = reference;
    const DeliveryModel numbered(std::move(f));
    const qint64 id = co_await _deliveries.addDelivery(numbered, in);
    co_return Added{id, reference};
}

// Answers false when there was nothing to ship, which is not an error.
QCoro::Task<bool> DeliveryLifeCycle::ship(qint64 deliveryId, qint64 orderId) {
    AppDatabase& db = _database.database();
    co_return co_await db.transaction(
        [this, deliveryId, orderId](Transaction& tx) { return shipIn(deliveryId, orderId, tx); });
}

QCoro::Task<bool> DeliveryLifeCycle::shipIn(qint64 deliveryId, qint64 orderId, SqlRunner& in) {
    const std::optional<DeliveryModel> stored = co_await _deliveries.getDelivery(deliveryId, in);
    // Only a pending delivery ships, so a second call on a sent one stops here before its stock is
    // moved twice.
    if (!stored || stored->state() != DeliveryStatus::pending) co_return false;
    // Blocks the order given by the caller, while the lines below are looked up in the order that
    // the stored delivery names.
    co_await _invoices.blockOrder(orderId, in);
    Logger::info(QStringLiteral("order with ID %1 is blocked.").arg(orderId));
    co_await _deliveries.sentDelivery(deliveryId, in);
    Logger::info(QStringLiteral("Delivery with ID %1 has been sent.").arg(deliveryId));
    const std::optional<OrderModel> order = co_await _invoices.getOrder(stored->orderId(), in);
    // These lines were read before sentDelivery ran, so they still show the state they had before
    // shipping. Reading them again at this point could make the pending test below skip them.
    for (const DeliveryLineModel& line : stored->deliveryLines()) {
        // Cancelled lines stay behind, as do lines without an order line or with nothing to
        // deliver.
        if (!line.orderLineID() || line.quantityToDeliver() <= Decimal() ||
            line.state() != DeliveryStatus::pending)
            continue;
        const std::optional<OrderLineModel> orderLine = orderLineOf(order, line.orderLineID());
        if (!orderLine) continue;
        const Decimal quantity = line.quantityToDeliver();
        // Outgoing goods come out of the reserved stock; incoming goods were expected in the
        // preview stock and are now received.
        if (stored->type() == DeliveryType::outgoing)
            warnIfIncomplete(
                co_await _stock.shipReservedStock(orderLine->productId(), quantity, in));
        else if (stored->type() == DeliveryType::incoming)
            warnIfIncomplete(
                co_await _stock.receivePreviewStock(orderLine->productId(), quantity, in));
        co_await recordStockMove(deliveryId, stored->type(), stored->orderId(),
                                 orderLine->productId(), quantity, in);
    }
    co_return true;
}

QCoro::Task<void> DeliveryLifeCycle::markDelivered(qint64 deliveryId) {
    // No stock is touched here, since shipIn already moved it when the delivery was sent.
    co_await _deliveries.markDelivered(deliveryId);
}

// Writes one stock move with a single line for the product. The move is a trace beside the stock
// change, which the callers make themselves before calling this.
QCoro::Task<void> DeliveryLifeCycle::recordStockMove(qint64 deliveryId, DeliveryType type,
                                                     qint64 orderId, qint64 productId,
                                                     Decimal quantity, SqlRunner& in) {
    // An order id of 0 means the delivery has no order, and no move is written.
    if (orderId == 0) co_return;
    StockMoveModel move({.direction = type == DeliveryType::outgoing
                                          ? StockMoveDirection::directionOut
                                          : StockMoveDirection::directionIn,
                         .orderId = orderId,
                         .deliveryId = deliveryId,
                         .moveDate = _clock.now().toLocalTime(),
                         .lines = {StockMoveLineModel(quantity, productId)}});
    // A failure is logged and goes no further, so it does not undo the shipping or return that
    // called this. Nothing tells the caller that the move is missing.
    try {
        co_await _stockMoves.addStockMove(move, in);
    } catch (const std::exception& error) {
        Logger::warning(QStringLiteral("Failed to record stock move: %1").arg(detailOf(error)));
    }
}

// Finds where a reverse delivery goes. An empty result is accepted by both callers, which then add
// the delivery without an address.
QCoro::Task<std::optional<qint64>> DeliveryLifeCycle::returnAddress(const DeliveryModel& source,
                                                                    std::optional<qint64> partnerId,
                                                                    SqlRunner& in) {
    // Goods go back to the supplier of an incoming delivery, and come back to the company from
    // an outgoing one.
    if (source.type() == DeliveryType::incoming) {
        if (!partnerId) co_return std::nullopt;
        const std::optional<PartnerModel> partner = co_await _partners.getPartner(*partnerId, in);
        co_return partner ? partner->defaultAddressID() : std::nullopt;
    }
    const std::optional<CompanyModel> company = co_await _companies.getCompany(in);
    if (!company) co_return std::nullopt;
    // The address loaded with the company is preferred, provided it has an id; the default address
    // id is the fallback.
    if (company->address() && company->address()->id()) co_return company->address()->id();
    co_return company->defaultAddressID();
}

QCoro::Task<qint64> DeliveryLifeCycle::addReverse(DeliveryModel reverse, QString sourceRef,
                                                  SqlRunner& in) {
    // What the counter gives is put before the source's reference: with "R1-" and "D7" the new
    // delivery is "R1-D7". This also overwrites the source's own reference, which cancelIn leaves
    // in the fields it copies.
    const QString prefix = co_await _context.takeReference(DocumentCounter::deliveryReturn, in);
    DeliveryModel::Fields f = lifeCycleFieldsOf(reverse);
    f.deliveryRef = prefix + sourceRef;
    const DeliveryModel numbered(std::move(f));
    const qint64 id = co_await _deliveries.addDelivery(numbered, in);
    Logger::info(QStringLiteral("Return delivery %1 added for %2.").arg(id).arg(sourceRef));
    co_return id;
}

// Cancels a whole delivery in one transaction, so the rewritten lines, the stock changes and the
// reverse delivery belong together.
QCoro::Task<DeliveryLifeCycle::Result> DeliveryLifeCycle::cancel(qint64 deliveryId) {
    AppDatabase& db = _database.database();
    co_return co_await db.transaction(
        [this, deliveryId](Transaction& tx) { return cancelIn(deliveryId, tx); });
}

// Takes one of three paths by state: a pending delivery is simply cancelled, a sent or done one is
// returned line by line, and any other is left alone. An empty Result tells the caller that
// nothing was done.
QCoro::Task<DeliveryLifeCycle::Result> DeliveryLifeCycle::cancelIn(qint64 deliveryId,
                                                                   SqlRunner& in) {
    const std::optional<DeliveryModel> found = co_await _deliveries.getDelivery(deliveryId, in);
    if (!found) {
        Logger::warning(QStringLiteral("Delivery %1 to cancel does not exist.").arg(deliveryId));
        co_return Result{};
    }
    const DeliveryModel& delivery = *found;
    const std::optional<OrderModel> order = co_await _invoices.getOrder(delivery.orderId(), in);
    if (delivery.state() == DeliveryStatus::pending) {
        // Nothing left the shelves: the order keeps what it reserved.
        co_await _deliveries.cancelDelivery(deliveryId, in);
        // Nothing was shipped, so no reverse delivery is needed and reverseOrder stays unset.
        co_return Result{.changed = true};
    }
    if (delivery.state() != DeliveryStatus::sent && delivery.state() != DeliveryStatus::done)
        co_return Result{};
    // The delivery stored below keeps its sent or done state, so it is the state of its lines that
    // stops a second cancel from returning the goods again.
    if (fullyReturned(delivery)) co_return Result{};

    // The first list replaces the delivery's lines and must also hold the untouched ones; the
    // second becomes the lines of the reverse delivery.
    QList<DeliveryLineModel> kept;
    QList<DeliveryLineModel> reverse;
    for (const DeliveryLineModel& line : delivery.deliveryLines()) {
        if (line.state() == DeliveryStatus::returned) {
            kept.append(line);
            continue;
        }
        const Decimal delivered = line.delivredQuantity().value_or(Decimal());
        const Decimal already = line.quantityToReturned().value_or(Decimal());
        // Only what is still out comes back: with 10 delivered and 4 already returned, a partially
        // returned line gives 6, and its returned quantity ends at 10.
        const Decimal quantity =
            line.state() == DeliveryStatus::partiallyReturned ? delivered - already : delivered;
        const std::optional<OrderLineModel> orderLine = orderLineOf(order, line.orderLineID());
        if (orderLine) {
            const qint64 product = orderLine->productId();
            // The stock is prepared for the reverse delivery. Goods coming back from an outgoing
            // delivery are added to the preview stock, which shipIn receives when the reverse
            // ships. Goods of a done incoming delivery are reserved, which shipIn then takes out.
            // An incoming delivery that is only sent releases preview stock instead.
            if (delivery.type() == DeliveryType::outgoing)
                warnIfIncomplete(co_await _stock.addToPreviewStock(product, quantity, in));
            else if (delivery.type() == DeliveryType::incoming &&
                     delivery.state() == DeliveryStatus::done)
                warnIfIncomplete(co_await _stock.addToReservedStock(product, quantity, in));
            else if (delivery.type() == DeliveryType::incoming)
                warnIfIncomplete(co_await _stock.releasePreviewStock(product, quantity, in));
            co_await recordStockMove(deliveryId, delivery.type(), delivery.orderId(), product,
                                     quantity, in);
        }
        kept.append(line.copyWith({.quantityToReturned = already + quantity,
                                   .returned = true,
                                   .state = DeliveryStatus::returned}));
        reverse.append(reverseLineOf(line, quantity));
    }
    const DeliveryModel rewritten = delivery.copyWith({.deliveryLines = kept});
    // The source is stored with its returned lines before the reverse delivery is added.
    co_await _deliveries.updateDelivery(rewritten, in);
    Result outcome{.changed = true};
    if (order && !reverse.isEmpty()) {
        DeliveryModel::Fields f = lifeCycleFieldsOf(delivery);
        // Without its ids the copy is stored as a new delivery. The embedded address goes too, so
        // that the source's destination does not travel along with the return address id set
        // below.
        f.deliveryId.reset();
        f.remoteId.reset();
        f.deliveryAddress.reset();
        f.state = DeliveryStatus::pending;
        f.type = oppositeType(delivery.type());
        f.deliveryDate = _clock.now().toLocalTime();
        f.deliveryAddressID = co_await returnAddress(delivery, order->partnerID(), in);
        f.deliveryLines = reverse;
        const DeliveryModel reverseDelivery(std::move(f));
        co_await addReverse(reverseDelivery, delivery.deliveryRef(), in);
        // Holds the id of the order, not that of the reverse delivery just added.
        outcome.reverseOrder = delivery.orderId();
    }
    co_return outcome;
}

// Returns part of a delivery: the hash maps a delivery line's id to the quantity to take back. The
// lambda refers to the hash in this frame, which lives until the transaction has been awaited.
QCoro::Task<DeliveryLifeCycle::Result> DeliveryLifeCycle::cancelLines(
    qint64 deliveryId, QHash<qint64, Decimal> quantities) {
    AppDatabase& db = _database.database();
    co_return co_await db.transaction([this, deliveryId, &quantities](Transaction& tx) {
        return cancelLinesIn(deliveryId, quantities, tx);
    });
}

// Checks all requested ids first, then works out each line's new state, and stores the delivery
// once at the end. Lines that were not asked for pass through unchanged.
QCoro::Task<DeliveryLifeCycle::Result> DeliveryLifeCycle::cancelLinesIn(
    qint64 deliveryId, QHash<qint64, Decimal> quantities, SqlRunner& in) {
    const std::optional<DeliveryModel> found = co_await _deliveries.getDelivery(deliveryId, in);
    if (!found || found->deliveryLines().isEmpty()) {
        Logger::warning(QStringLiteral("Delivery %1 to return has no lines or does not exist.")
                            .arg(deliveryId));
        co_return Result{};
    }
    const DeliveryModel& delivery = *found;
    // Every store gives the lines new ids: a line asked by an id the delivery no longer holds
    // was read before a change made elsewhere, and must not pass for done.
    QSet<qint64> held;
    for (const DeliveryLineModel& line : delivery.deliveryLines())
        if (line.id()) held.insert(*line.id());
    // This runs before any write, so a refusal leaves nothing half done. Unknown ids with a
    // quantity of 0 or less are ignored, since they ask for nothing.
    for (auto it = quantities.cbegin(); it != quantities.cend(); ++it)
        if (!held.contains(it.key()) && it.value() > Decimal())
            throw StateError::refusal(QStringLiteral("dlv.lines_changed_elsewhere"),
                                      QStringLiteral("Delivery %1 no longer holds the line %2")
                                          .arg(deliveryId)
                                          .arg(it.key()));
    const DeliveryStatus status = delivery.state();
    const bool shipped = status == DeliveryStatus::sent || status == DeliveryStatus::done;
    const std::optional<OrderModel> order = co_await _invoices.getOrder(delivery.orderId(), in);
    QList<DeliveryLineModel> kept;
    QList<DeliveryLineModel> reverse;
    bool changed = false;
    for (const DeliveryLineModel& line : delivery.deliveryLines()) {
        // A line without an id cannot have been asked for, so it takes the same path as one
        // missing from the hash.
        const auto asked = line.id() ? quantities.constFind(*line.id()) : quantities.cend();
        if (asked == quantities.cend() || *asked <= Decimal()) {
            kept.append(line);
            continue;
        }
        const std::optional<OrderLineModel> orderLine = orderLineOf(order, line.orderLineID());
        // Without its order line the product is unknown, so the line stays as it was and does not
        // count as a change.
        if (!orderLine) {
            kept.append(line);
            continue;
        }
        const Decimal quantity = *asked;
        // A pending line is measured by what it was going to deliver, a shipped one by what was
        // delivered. With 10 delivered and 4 already returned, 6 are available; asking for 2 makes
        // the total 6.
        const Decimal base = line.state() == DeliveryStatus::pending
                                 ? line.quantityToDeliver()
                                 : line.delivredQuantity().value_or(Decimal());
        const Decimal already = line.quantityToReturned().value_or(Decimal());
        const Decimal available = base - already;
        const Decimal total = already + quantity;
        // Asking for too much does not fail the call: this line is kept as it was and the others
        // still go through. A caller that asked for this line alone gets an empty Result.
        if (quantity > available) {
            Logger::warning(QStringLiteral("Delivery line %1: %2 is more than the %3 left.")
                                .arg(*line.id())
                                .arg(quantity.toString(), available.toString()));
            kept.append(line);
            continue;
        }
        // Part of the line remains. A pending line just shrinks, from 10 to 7 when 3 are taken off
        // and none were returned before. A shipped line keeps its delivered quantity and records
        // the returned total instead.
        if (quantity < available) {
            if (line.state() == DeliveryStatus::pending)
                kept.append(DeliveryLineModel([&] {
                    DeliveryLineModel::Fields f = lifeCycleLineFieldsOf(line);
                    f.quantityToDeliver = line.quantityToDeliver() - total;
                    f.returned = false;
                    return f;
                }()));
            else
                kept.append(line.copyWith({.quantityToReturned = total,
                                           .returned = true,
                                           .state = DeliveryStatus::partiallyReturned}));
        } else {
            // The whole remainder is taken. A shipped line ends as returned with its full total,
            // while a pending one is cancelled with nothing returned, because no goods had left.
            switch (line.state()) {
                case DeliveryStatus::sent:
                case DeliveryStatus::done:
                case DeliveryStatus::partiallyReturned:
                case DeliveryStatus::returned:
                    kept.append(line.copyWith({.quantityToReturned = total,
                                               .returned = true,
                                               .state = DeliveryStatus::returned}));
                    break;
                case DeliveryStatus::pending:
                    kept.append(line.copyWith({.quantityToReturned = Decimal(),
                                               .returned = false,
                                               .state = DeliveryStatus::canceled}));
                    break;
                default:
                    kept.append(
                        line.copyWith({.quantityToReturned = Decimal(), .returned = false}));
            }
        }
        changed = true;
        // What left is brought back; a pending delivery moves nothing.
        if (status != DeliveryStatus::pending) {
            const qint64 product = orderLine->productId();
            // Same pairing with the later shipping of the reverse delivery as in cancelIn, but for
            // the requested quantity only.
            if (delivery.type() == DeliveryType::outgoing && shipped)
                warnIfIncomplete(co_await _stock.addToPreviewStock(product, quantity, in));
            else if (delivery.type() != DeliveryType::outgoing && status == DeliveryStatus::done)
                warnIfIncomplete(co_await _stock.addToReservedStock(product, quantity, in));
            else if (delivery.type() != DeliveryType::outgoing && status == DeliveryStatus::sent)
                warnIfIncomplete(co_await _stock.releasePreviewStock(product, quantity, in));
            co_await recordStockMove(deliveryId, delivery.type(), delivery.orderId(), product,
                                     quantity, in);
        }
        // The reverse line carries the quantity asked for now, not the returned total, because
        // earlier returns already had their own delivery.
        if (shipped) reverse.append(reverseLineOf(line, quantity));
    }
    // Leaves before updateDelivery, so a request that changed no line does not renew the line ids
    // either.
    if (!changed) co_return Result{};
    DeliveryModel::Fields f = lifeCycleFieldsOf(delivery);
    f.deliveryLines = kept;
    if (status == DeliveryStatus::pending) {
        // A pending delivery is cancelled once all its lines are, counting those cancelled by
        // earlier calls. With one line cancelled and another still pending, it stays pending.
        bool allCancelled = true;
        for (const DeliveryLineModel& line : kept)
            if (line.state() != DeliveryStatus::canceled) allCancelled = false;
        if (allCancelled) f.state = DeliveryStatus::canceled;
    }
    const DeliveryModel rewritten(std::move(f));
    // Called once with the complete list, because each store renews the line ids and the ids in
    // the request would no longer match.
    co_await _deliveries.updateDelivery(rewritten, in);
    Logger::info(QStringLiteral("Delivery %1: the lines were stored.").arg(deliveryId));
    Result outcome{.changed = true};
    if (!reverse.isEmpty() && status != DeliveryStatus::pending) {
        std::optional<qint64> address;
        if (order) address = co_await returnAddress(delivery, order->partnerID(), in);
        // Built from blank fields, so the source's carrier, cost, weight and tracking reference do
        // not pass to the return. The reference is left out as well, since addReverse sets it.
        DeliveryModel reverseDelivery({.deliveryDate = _clock.now().toLocalTime(),
                                       .orderId = delivery.orderId(),
                                       .deliveryAddressID = address,
                                       .state = DeliveryStatus::pending,
                                       .type = oppositeType(delivery.type()),
                                       .deliveryLines = reverse});
        co_await addReverse(reverseDelivery, delivery.deliveryRef(), in);
        outcome.reverseOrder = delivery.orderId();
    }
    co_return outcome;
}

}  // namespace kordavel
