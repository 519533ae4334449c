/*
 * Declares the service that carries orders and invoices from adding and reading through
 * confirming, blocking and listing to deletion, behind the InvoiceService interface. Many
 * operations come as a pair: one without a runner, and one taking an SqlRunner so that a caller
 * can make the call part of work it already has open, as addNumberedOrder does with its
 * transaction. The private steps ending in "In" ask for a Transaction instead, so they cannot be
 * called without one. The object keeps references to its collaborators and holds no order or
 * invoice between calls.
 */
#pragma once

#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/stock_move/order_stock.h"

#include <functional>

namespace kordavel {

// Forward declarations are enough here because the header names these types only in references and
// signatures; code that calls into them needs their full definitions.
class BusService;
class DatabaseService;
class DeliveryService;
class ProductStock;
class SalesDocumentQueries;
class Transaction;

class InvoiceServiceImpl : public InvoiceService {
  public:
    // The delivery service is reached when a confirmation or a change of lines moves stock.
    InvoiceServiceImpl(BusService& bus, DatabaseService& database, ProductStock& stock,
                       std::function<DeliveryService&()> deliveries);

    QCoro::Task<qint64> addOrder(OrderModel order) override;
    // The order is taken by value, so the task can keep its own copy while it is suspended. The
    // runner is a reference and has to outlive the task.
    QCoro::Task<qint64> addOrder(OrderModel order, SqlRunner& in) override;
    QCoro::Task<void> updateOrder(OrderModel order) override;
    QCoro::Task<void> updateOrder(OrderModel order, SqlRunner& in) override;
    QCoro::Task<std::optional<OrderModel>> getOrder(qint64 orderId) override;
    QCoro::Task<std::optional<OrderModel>> getOrder(qint64 orderId, SqlRunner& in) override;
    QCoro::Task<std::optional<OrderModel>> getOrderHeader(qint64 orderId, SqlRunner& in) override;
    QCoro::Task<std::optional<OrderLineModel>> getOrderLine(qint64 orderLineId) override;
    QCoro::Task<void> confirmOrder(qint64 orderId) override;
    QCoro::Task<void> confirmOrder(qint64 orderId, SqlRunner& in) override;
    // Unlike the other overloads this one borrows the order, so the caller must keep it alive
    // until the task has finished.
    QCoro::Task<OrderModel> confirmReadOrder(const OrderModel& order, SqlRunner& in) override;
    QCoro::Task<void> blockOrder(qint64 orderId) override;
    QCoro::Task<void> blockOrder(qint64 orderId, SqlRunner& in) override;
    QCoro::Task<bool> canDeleteOrder(qint64 orderId) override;
    QCoro::Task<void> deleteOrder(qint64 orderId) override;
    QCoro::Task<void> deleteOrder(qint64 orderId, SqlRunner& in) override;
    QCoro::Task<Pagination<OrderModel>> fetchOrders(QString refFilter, QString stateFilter,
                                                    int page, int pageSize, QString partnerFilter,
                                                    QList<SortingProperty> sorting,
                                                    QString totalFilter,
                                                    std::optional<OrderType> orderType) override;

    QCoro::Task<qint64> addInvoice(InvoiceModel invoice) override;
    QCoro::Task<qint64> addInvoice(InvoiceModel invoice, SqlRunner& in) override;
    QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64 invoiceId) override;
    QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64 invoiceId, SqlRunner& in) override;
    QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64 orderId) override;
    QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64 orderId,
                                                                 SqlRunner& in) override;
    QCoro::Task<void> updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status) override;
    QCoro::Task<void> updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status,
                                          SqlRunner& in) override;
    QCoro::Task<void> confirmInvoice(InvoiceModel invoice) override;
    QCoro::Task<void> confirmInvoice(InvoiceModel invoice, SqlRunner& in) override;
    QCoro::Task<bool> canDeleteInvoice(qint64 invoiceId) override;
    QCoro::Task<void> deleteInvoice(qint64 invoiceId) override;
    QCoro::Task<void> deleteInvoice(qint64 invoiceId, SqlRunner& in) override;
    QCoro::Task<Pagination<InvoiceModel>> fetchInvoicesList(
        QString refFilter, int page, int pageSize, QString partnerFilter, QString paymentModeFilter,
        QList<SortingProperty> sorting) override;

  private:
    QCoro::Task<qint64> addOrderIn(const OrderModel& order, Transaction& tx);
    QCoro::Task<void> updateOrderIn(const OrderModel& order, Transaction& tx);
    QCoro::Task<void> replaceLines(const OrderModel& order, Transaction& tx);
    QCoro::Task<void> confirmOrderIn(qint64 orderId, Transaction& tx);
    // The order comes as a pointer, so a null has to be ruled out before it is read; the id is
    // passed separately and does not depend on it.
    QCoro::Task<void> confirmIn(qint64 orderId, const OrderModel* order, Transaction& tx);
    QCoro::Task<void> deleteOrderIn(qint64 orderId, Transaction& tx);
    QCoro::Task<std::optional<OrderModel>> readOrder(qint64 orderId, SqlRunner& in);
    QCoro::Task<qint64> addInvoiceIn(const InvoiceModel& invoice, Transaction& tx);
    QCoro::Task<void> deleteInvoiceIn(qint64 invoiceId, Transaction& tx);
    QCoro::Task<std::optional<InvoiceModel>> readInvoice(qint64 invoiceId, SqlRunner& in);
    QCoro::Task<void> writeInvoiceState(qint64 invoiceId, InvoiceStatus status, QString failure,
                                        SqlRunner& in);

    OrderStock orderStock();

    // Borrowed, not owned: these three must outlive the service and every task it has started.
    BusService& _bus;
    DatabaseService& _database;
    ProductStock& _productStock;
    // Called at the moment the delivery service is needed, so that service need not exist yet when
    // this one is built. An empty function throws std::bad_function_call when called.
    std::function<DeliveryService&()> _deliveries;
};

}  // namespace kordavel
