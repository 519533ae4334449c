// The life-cycle operations of the delivery holder: each runs through DeliveryLifeCycle (one
// transaction) and then reloads what shows it.
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/order_model.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"

#include <QPointer>

namespace kordavel {

// Copies the state first, so the type, index and page size come from one snapshot. The fetch is
// given no filters or sort and records itself as the last one, so later automatic reloads repeat
// this plain request too.
QCoro::Task<void> DeliveryProvider::reloadListIfShown() {
    if (!_state.type) co_return;
    const DeliveryState shown = _state;
    co_await fetchDelivery(shown.deliveryListIndex, shown.deliveryListpageSize, *shown.type);
}

// The callback is empty until setOrderDeliveriesReload is called, and calling an empty
// std::function throws, hence the test.
void DeliveryProvider::reloadOrderDeliveries(qint64 orderId) {
    if (_orderDeliveriesReload) _orderDeliveriesReload(orderId);
}

QCoro::Task<void> DeliveryProvider::addOrEditNewDelivery(std::optional<qint64> orderId) {
    // The provider can be destroyed while the coroutine is suspended, so self is tested after an
    // await before any member is touched again.
    QPointer<DeliveryProvider> self(this);
    std::optional<OrderModel> order;
    if (orderId) order = co_await _s.invoices.getOrder(*orderId);
    if (!self) co_return;
    QList<DeliveryLineModel> lines;
    // Each order line becomes one pending line for its whole quantity: order lines of 3 and 5 give
    // two delivery lines of 3 and 5. Without an order the list stays empty.
    if (order && order->orderLines())
        for (const OrderLineModel& line : *order->orderLines())
            lines.append(DeliveryLineModel({.orderLineID = line.id(),
                                            .state = DeliveryStatus::pending,
                                            .quantityToDeliver = line.quantity()}));
    // Only a sell order goes out; any other order type, or no order at all, counts as incoming.
    const DeliveryType type = order && order->orderType() == OrderType::sell
                                  ? DeliveryType::outgoing
                                  : DeliveryType::incoming;
    DeliveryState next = _state;
    next.deliveryLines = lines;
    // Passed as a copy, not moved, because the id, date and edit flag of next are still read
    // below.
    replace(next);
    const QDateTime date = next.deliveryDate.value_or(_s.seams.clock.now().toLocalTime());
    if (!next.isEditMode) {
        // The address chosen in the editor wins; the order's own address is the fallback for
        // outgoing deliveries only.
        std::optional<qint64> address = next.deliveryAddressID;
        if (!address && type == DeliveryType::outgoing && order)
            address = order->deliveryAddressID();
        const DeliveryModel delivery({.deliveryDate = date,
                                      .orderId = orderId.value_or(0),
                                      .deliveryAddressID = address,
                                      .state = DeliveryStatus::pending,
                                      .type = type,
                                      .deliveryLines = lines});
        const DeliveryLifeCycle::Added added = co_await _lifeCycle.addNumbered(delivery);
        if (!self) co_return;
        // Starts again from _state rather than next, so what the setters changed during the await
        // is kept.
        DeliveryState stored = _state;
        stored.deliveryRef = added.reference;
        stored.id = added.id;
        // Makes the following call take the update path below instead of adding a second delivery.
        stored.isEditMode = true;
        replace(std::move(stored));
        co_return;
    }
    const DeliveryModel delivery({.deliveryId = next.id,
                                  .deliveryRef = next.deliveryRef,
                                  .deliveryDate = date,
                                  .orderId = orderId.value_or(0),
                                  .deliveryAddressID = next.deliveryAddressID,
                                  .state = next.deliveryState.value_or(DeliveryStatus::draft),
                                  .type = type,
                                  .deliveryLines = lines});
    co_await _s.deliveries.updateDelivery(delivery);
}

QCoro::Task<void> DeliveryProvider::sentDelivery(DeliveryModel delivery) {
    if (!delivery.deliveryId()) co_return;
    QPointer<DeliveryProvider> self(this);
    // A false result means there is nothing new to show, so the list is fetched again only after a
    // true one.
    const bool shipped = co_await _lifeCycle.ship(*delivery.deliveryId(), delivery.orderId());
    if (!self || !shipped) co_return;
    co_await reloadListIfShown();
}

QCoro::Task<void> DeliveryProvider::markDelivered(DeliveryModel delivery) {
    if (!delivery.deliveryId()) co_return;
    QPointer<DeliveryProvider> self(this);
    co_await _lifeCycle.markDelivered(*delivery.deliveryId());
    if (!self) co_return;
    co_await reloadListIfShown();
}

QCoro::Task<void> DeliveryProvider::cancelDelivery(qint64 deliveryId) {
    QPointer<DeliveryProvider> self(this);
    const DeliveryLifeCycle::Result outcome = co_await _lifeCycle.cancel(deliveryId);
    if (!self) co_return;
    // reverseOrder is set only when there is an order whose deliveries need reloading. The list is
    // not reloaded here; cancelSelected does that once, after its loop.
    if (outcome.reverseOrder) reloadOrderDeliveries(*outcome.reverseOrder);
}

QCoro::Task<int> DeliveryProvider::cancelSelected() {
    QPointer<DeliveryProvider> self(this);
    // A copy, because the state can be replaced while a cancel is awaited. With three ticked
    // deliveries of which one is already canceled, two are cancelled and the result is 2.
    const QList<DeliveryModel> selected = _state.deliverySelectedList;
    int count = 0;
    for (const DeliveryModel& delivery : selected) {
        if (!delivery.deliveryId() || delivery.state() == DeliveryStatus::canceled ||
            delivery.state() == DeliveryStatus::returned ||
            DeliveryLifeCycle::fullyReturned(delivery))
            continue;
        co_await cancelDelivery(*delivery.deliveryId());
        if (!self) co_return count;
        ++count;
    }
    DeliveryState next = _state;
    // The ticked entries are copies read before the cancels, so they are dropped before the page
    // is fetched again.
    next.deliverySelectedList.clear();
    replace(std::move(next));
    co_await reloadListIfShown();
    co_return count;
}

QCoro::Task<void> DeliveryProvider::cancelDeliveryLinesWithQuantities(
    qint64 deliveryId, QHash<qint64, Decimal> quantities) {
    QPointer<DeliveryProvider> self(this);
    const DeliveryLifeCycle::Result outcome =
        co_await _lifeCycle.cancelLines(deliveryId, quantities);
    if (!self) co_return;
    if (outcome.reverseOrder) reloadOrderDeliveries(*outcome.reverseOrder);
}

}  // namespace kordavel
