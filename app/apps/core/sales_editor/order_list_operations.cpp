/*
 * Runs the order list against the services and puts each page it reads into the editor's holder.
 * fetchOrders records a request before it awaits the answer, and refresh replays that record, so
 * confirming, blocking, cancelling or deleting an order leads back to the same filters, sort and
 * page. The data change listener reaches the same reload, but only once a page has been requested.
 * The services suspend the methods, so a guarded pointer tells whether this object still exists
 * before the list is loaded again.
 */
#include "apps/core/sales_editor/order_list_operations.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/helpers/async/detached.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QPointer>

namespace kordavel {

namespace {

// The first field with the name wins if a filter is given twice; a name that is not there gives a
// null string.
QString filterOf(const QList<FilteringField>& fields, const QString& name) {
    for (const FilteringField& f : fields)
        if (f.field == name) return f.value;
    return QString();
}

}  // namespace

OrderListOperations::OrderListOperations(OrderProvider& editor, InvoiceService& invoices,
                                         CancellationService& cancellation,
                                         DeliveryService& deliveries, BusService& bus,
                                         DatabaseService& database, QObject* parent,
                                         std::chrono::milliseconds quiet)
    : QObject(parent),
      _editor(editor),
      _invoices(invoices),
      _cancellation(cancellation),
      _deliveries(deliveries) {
    _listener = new DataChangeListener(
        bus, database,
        {.keys = {"order", "order_line", "partner", "delivery", "delivery_line", "invoice",
                  "ticket", "payment"},
         .tables = {"Order", "Order_line", "Partner", "Delivery", "Delivery_line", "Invoice",
                    "Ticket", "Payment"}},
        [this] {
            // Until a first request has been made there is no page to renew, so earlier table
            // changes are ignored.
            if (_remembered) refreshDetached();
        },
        this, quiet);
}

QCoro::Task<void> OrderListOperations::fetchOrders(OrderListQuery query) {
    QPointer<OrderListOperations> self(this);
    // Recorded before the await, so that a refresh started while the answer is still on its way
    // replays this request and not the one before it.
    _remembered = query;
    // Page 0 takes number 1 and page 1 takes number 2. If page 0 answers last, 1 is no longer the
    // current number and the remembered query is page 1, so the late answer is dropped.
    const int generation = ++_generation;
    QList<SortingProperty> sorting;
    if (query.sortingField)
        sorting.append(SortingProperty(query.sortingField->field,
                                       query.sortingField->direction == SortingDirection::Ascending
                                           ? SortingMode::Ascending
                                           : SortingMode::Descending));
    const QString reference = filterOf(query.filtredFields, QStringLiteral("orderRef"));
    const QString status = filterOf(query.filtredFields, QStringLiteral("state"));
    const QString partner = filterOf(query.filtredFields, QStringLiteral("partnerName"));
    const QString total = filterOf(query.filtredFields, QStringLiteral("total"));
    // The order type is read from the holder at each run and is not part of the query, so
    // replaying the same query after a type change lists the other type.
    const std::optional<OrderType> type = _editor.state().type();
    const Pagination<OrderModel> page = co_await _invoices.fetchOrders(
        reference, status, query.pageIndex, query.pageSize, partner, sorting, total, type);
    if (!self) co_return;
    // A newer request for another page, filter or sort overtook this one: its answer is the one
    // to show. A newer run of the same request (a refresh after a data change) only follows this
    // answer, so this one is shown meanwhile and its caller finds the page it asked for.
    if (generation != _generation && _remembered != query) co_return;
    _editor.setOrderList(page.items(), query.pageIndex, query.pageSize, page.total());
}

QCoro::Task<void> OrderListOperations::refresh() {
    // The list keeps what the user asked for: the last request as it was made, filters, sort and
    // page included (its page may not be on screen yet when its answer is still awaited).
    OrderListQuery query;
    if (_remembered) {
        query = *_remembered;
    } else {
        query.pageIndex = _editor.state().orderListIndex();
        // A page size of 0 means no list was loaded yet; the query then keeps its default of 10.
        if (_editor.state().orderListpageSize() > 0)
            query.pageSize = _editor.state().orderListpageSize();
    }
    co_await fetchOrders(query);
}

void OrderListOperations::refreshDetached() {
    startDetached(this, refresh(), QStringLiteral("Refreshing the order list"));
}

QCoro::Task<void> OrderListOperations::confirmeOrder(OrderModel order) {
    QPointer<OrderListOperations> self(this);
    co_await _invoices.confirmOrder(order.id().value_or(0));
    if (self) refreshDetached();
}

QCoro::Task<void> OrderListOperations::blockOrder(OrderModel order) {
    QPointer<OrderListOperations> self(this);
    const qint64 id = order.id().value_or(0);
    co_await _invoices.blockOrder(id);
    Logger::info(QStringLiteral("order with ID %1 is blocked.").arg(id));
    // The delivery is looked up only after the order is blocked, and an order without one simply
    // skips this step. The list is reloaded once, after both changes.
    const std::optional<DeliveryModel> delivery = co_await _deliveries.getDeliveryByOrderId(id);
    if (delivery && delivery->deliveryId()) {
        co_await _deliveries.sentDelivery(*delivery->deliveryId());
        Logger::info(
            QStringLiteral("Delivery with ID %1 has been sent.").arg(*delivery->deliveryId()));
    }
    if (self) refreshDetached();
}

QCoro::Task<bool> OrderListOperations::canDeleteOrder(qint64 orderId) {
    co_return co_await _invoices.canDeleteOrder(orderId);
}

QCoro::Task<void> OrderListOperations::cancelOrder(qint64 orderId) {
    QPointer<OrderListOperations> self(this);
    co_await _cancellation.cancelOrder(orderId);
    if (self) refreshDetached();
}

QCoro::Task<void> OrderListOperations::deleteOrder(qint64 orderId) {
    QPointer<OrderListOperations> self(this);
    co_await _invoices.deleteOrder(orderId);
    if (self) refreshDetached();
}

QCoro::Task<BulkPlan> OrderListOperations::planSelected() {
    BulkPlan plan;
    // A copy of the selection: the holder may publish another one while the loop awaits, and the
    // plan must cover the orders chosen at the start.
    const QList<OrderModel> selected = _editor.state().orderSelectedList();
    for (const OrderModel& order : selected) {
        const bool deletable = co_await _invoices.canDeleteOrder(order.id().value_or(0));
        (deletable ? plan.deleted : plan.cancelled).append(order);
    }
    co_return plan;
}

QCoro::Task<void> OrderListOperations::deleteAndCancelSelectedOrders() {
    QPointer<OrderListOperations> self(this);
    const QList<OrderModel> selected = _editor.state().orderSelectedList();
    for (const OrderModel& order : selected) {
        const qint64 id = order.id().value_or(0);
        // Asked again for each order, so the choice follows what is possible now and not a plan
        // made earlier by planSelected.
        const bool deletable = co_await _invoices.canDeleteOrder(id);
        if (deletable)
            co_await _invoices.deleteOrder(id);
        else
            co_await _cancellation.cancelOrder(id);
    }
    if (!self) co_return;
    co_await refresh();
    // The selection is emptied only after the reload; if an action throws, it stays as it was.
    if (self) _editor.setOrderSelectedList({});
}

}  // namespace kordavel
