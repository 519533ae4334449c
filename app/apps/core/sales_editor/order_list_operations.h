#pragma once

#include "core/components/list/list_definitions.h"
#include "core/models/business/order_model.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace kordavel {

class BusService;
class CancellationService;
class DataChangeListener;
class DatabaseService;
class DeliveryService;
class InvoiceService;
class OrderProvider;

// One page request of the order list.
struct OrderListQuery {
    int pageIndex = 0;
    int pageSize = 10;
    QList<FilteringField> filtredFields{};
    std::optional<SortingField> sortingField{};
    bool operator==(const OrderListQuery&) const = default;
};

// Which of the selected orders the bulk action deletes and which it can only cancel (and credit).
struct BulkPlan {
    QList<OrderModel> deleted;
    QList<OrderModel> cancelled;
};

// The order lists' operations over the editor's holder: fetch a page, confirm, block, cancel or
// delete an order, and delete-or-cancel the selection. After an action, and 400 ms after a change
// of the orders' tables, the list runs its last query again, filters and sort included.
class OrderListOperations : public QObject {
    Q_OBJECT

  public:
    OrderListOperations(OrderProvider& editor, InvoiceService& invoices,
                        CancellationService& cancellation, DeliveryService& deliveries,
                        BusService& bus, DatabaseService& database, QObject* parent = nullptr,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(400));

    const std::optional<OrderListQuery>& rememberedQuery() const { return _remembered; }

    QCoro::Task<void> fetchOrders(OrderListQuery query = {});
    QCoro::Task<void> confirmeOrder(OrderModel order);
    QCoro::Task<void> blockOrder(OrderModel order);
    QCoro::Task<bool> canDeleteOrder(qint64 orderId);
    QCoro::Task<void> cancelOrder(qint64 orderId);
    QCoro::Task<void> deleteOrder(qint64 orderId);
    // What the confirmation of the bulk action lists.
    QCoro::Task<BulkPlan> planSelected();
    QCoro::Task<void> deleteAndCancelSelectedOrders();

  private:
    QCoro::Task<void> refresh();
    void refreshDetached();

    OrderProvider& _editor;
    InvoiceService& _invoices;
    CancellationService& _cancellation;
    DeliveryService& _deliveries;
    DataChangeListener* _listener;
    std::optional<OrderListQuery> _remembered;
    int _generation = 0;
};

}  // namespace kordavel
