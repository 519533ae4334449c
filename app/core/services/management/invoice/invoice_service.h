#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/enums/enums.h"
#include "core/models/pagination.h"
#include "core/models/sorting_property.h"
#include "core/services/management/stock_move/order_blocking.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// The invoice line that bills an order line: its full quantity, the unit (`unit` when the line
// has none), the unit price (0 when none) and the order line's id.
InvoiceLineModel invoiceLineOf(const OrderLineModel& line);

// Orders and invoices (credit notes included) as stored documents. The writes that other flows
// nest come with an `in` form that joins the caller's transaction; every write is one
// transaction (a savepoint of the caller's). Failures read "<prefix>: <cause>", a failure the
// operation raises itself reading "Exception: <message>" as its cause.
class InvoiceService : public OrderBlocking {
  public:
    virtual ~InvoiceService() = default;

    // Orders

    // Stores the order and its lines as given (the reference too: the caller takes it); the new
    // id. Fails with "Failed to add order: ...".
    virtual QCoro::Task<qint64> addOrder(OrderModel order) = 0;
    virtual QCoro::Task<qint64> addOrder(OrderModel order, SqlRunner& in) = 0;

    // Rewrites the order's header; a non-empty line list replaces the lines (their delivery and
    // invoice lines re-made on the order's delivery and invoice), the stock of a confirmed order
    // following the difference. Refused, nothing changed: any change of an order that has a
    // credit note, new lines for an order whose goods left or whose invoice is confirmed, and
    // (InsufficientStockException) a sale the stock cannot cover. Other failures read "Failed to
    // update order: ...".
    virtual QCoro::Task<void> updateOrder(OrderModel order) = 0;
    virtual QCoro::Task<void> updateOrder(OrderModel order, SqlRunner& in) = 0;

    // The order with its lines (without partner data), or none.
    virtual QCoro::Task<std::optional<OrderModel>> getOrder(qint64 orderId) = 0;
    virtual QCoro::Task<std::optional<OrderModel>> getOrder(qint64 orderId, SqlRunner& in) = 0;
    // The order without its lines (`orderLines` empty), or none.
    virtual QCoro::Task<std::optional<OrderModel>> getOrderHeader(qint64 orderId,
                                                                  SqlRunner& in) = 0;
    virtual QCoro::Task<std::optional<OrderLineModel>> getOrderLine(qint64 orderLineId) = 0;

    // A draft order reserves (a sale) or expects (a purchase) its goods first; then the order is
    // `confirmed`, whatever it was. InsufficientStockException leaves it as it was; a missing
    // order fails with "Failed to confirm order: Exception: Order with ID <id> not found.".
    virtual QCoro::Task<void> confirmOrder(qint64 orderId) = 0;
    virtual QCoro::Task<void> confirmOrder(qint64 orderId, SqlRunner& in) = 0;
    // The same for an order the caller has just read in the same transaction, which is not read
    // again: it comes back `confirmed`.
    virtual QCoro::Task<OrderModel> confirmReadOrder(const OrderModel& order, SqlRunner& in) = 0;

    // Sets the order's state to `blocked`, whatever it was; a missing order is no error. Fails
    // with "Failed to block order: ...".
    virtual QCoro::Task<void> blockOrder(qint64 orderId) = 0;
    QCoro::Task<void> blockOrder(qint64 orderId, SqlRunner& in) override = 0;

    // True for a stored draft order that did not come from the marketplace.
    virtual QCoro::Task<bool> canDeleteOrder(qint64 orderId) = 0;
    // Removes the order and its lines (deliveries and invoices stay); "Can't delete order with
    // ID: <id>" when it may not be deleted.
    virtual QCoro::Task<void> deleteOrder(qint64 orderId) = 0;
    virtual QCoro::Task<void> deleteOrder(qint64 orderId, SqlRunner& in) = 0;

    // The fields `fetchOrders` sorts by: "date" (or "orderDate"), "orderRef", "orderName" (the
    // partner's shown name), "total" and "state"; any other fails the listing.
    static QStringList orderSortKeys();
    // One page (from 0) of the orders that are not cancelled, sorted before the page is cut,
    // with their lines and partner. An empty filter text is not applied.
    virtual QCoro::Task<Pagination<OrderModel>> fetchOrders(QString refFilter, QString stateFilter,
                                                            int page, int pageSize,
                                                            QString partnerFilter,
                                                            QList<SortingProperty> sorting,
                                                            QString totalFilter,
                                                            std::optional<OrderType> orderType) = 0;

    // Invoices

    // Stores the invoice and its lines (a line list, even empty, is written); the new id. Fails
    // with "Failed to add invoice: ...".
    virtual QCoro::Task<qint64> addInvoice(InvoiceModel invoice) = 0;
    virtual QCoro::Task<qint64> addInvoice(InvoiceModel invoice, SqlRunner& in) = 0;

    // The invoice with its lines and its partner, or none.
    virtual QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64 invoiceId) = 0;
    virtual QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64 invoiceId,
                                                                SqlRunner& in) = 0;
    // The order's invoice of kind `invoice` with its lines, without partner: the first by id
    // that is not cancelled, else the first cancelled one; none without any.
    virtual QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64 orderId) = 0;
    virtual QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64 orderId,
                                                                         SqlRunner& in) = 0;

    // Writes the state only; "invoice with ID <id> not found for status update." for a missing
    // invoice, under "Failed to update invoice status: ".
    virtual QCoro::Task<void> updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status) = 0;
    virtual QCoro::Task<void> updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status,
                                                  SqlRunner& in) = 0;
    // The invoice becomes `confirmed`, whatever it was (no entry, no order change here).
    virtual QCoro::Task<void> confirmInvoice(InvoiceModel invoice) = 0;
    virtual QCoro::Task<void> confirmInvoice(InvoiceModel invoice, SqlRunner& in) = 0;

    // True for a stored draft invoice or credit note.
    virtual QCoro::Task<bool> canDeleteInvoice(qint64 invoiceId) = 0;
    // Removes the invoice and its lines; "Can't delete invoice with ID: <id>" when it may not be
    // deleted.
    virtual QCoro::Task<void> deleteInvoice(qint64 invoiceId) = 0;
    virtual QCoro::Task<void> deleteInvoice(qint64 invoiceId, SqlRunner& in) = 0;

    // The fields `fetchInvoicesList` sorts by: "date" (or "invoiceDate"), "invoiceRef",
    // "partnerName" and "paymentMode"; any other fails the listing.
    static QStringList invoiceSortKeys();
    // One page (from 0) of the invoices and credit notes that are not cancelled, sorted before
    // the page is cut, with their lines and partner. An empty filter text is not applied.
    virtual QCoro::Task<Pagination<InvoiceModel>> fetchInvoicesList(
        QString refFilter, int page, int pageSize, QString partnerFilter, QString paymentModeFilter,
        QList<SortingProperty> sorting) = 0;
};

}  // namespace kordavel
