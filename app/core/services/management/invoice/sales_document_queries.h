#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/enums/enums.h"
#include "core/models/sorting_property.h"
#include "core/services/database/row_count.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AppDatabase;
class SqlRunner;

// The filters of a page of orders; an empty text is not applied.
struct OrderListFilter {
    QString ref;
    QString state;
    QString partner;
    QString total;
    std::optional<OrderType> type;
};

// The filters of a page of invoices; an empty text is not applied.
struct InvoiceListFilter {
    QString ref;
    QString partner;
    QString paymentMode;
};

// One page of a document list and the number of documents of the whole list.
template <typename T>
struct DocumentPage {
    QList<T> items;
    qint64 total = 0;
};

// The statements of orders and invoices with their lines, over the database or an open
// transaction.
class SalesDocumentQueries {
  public:
    SalesDocumentQueries(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}

    QCoro::Task<qint64> insertOrder(const OrderModel& order);
    // The number of rows changed (0 or 1), as the statements below that give one.
    [[nodiscard]] QCoro::Task<RowCount> updateOrder(const OrderModel& order);
    QCoro::Task<void> insertOrderLines(qint64 orderId, const QList<OrderLineModel>& lines);
    QCoro::Task<std::optional<OrderModel>> order(qint64 orderId);
    // The order's own row, without its lines.
    QCoro::Task<std::optional<OrderModel>> orderHeader(qint64 orderId);
    QCoro::Task<std::optional<OrderLineModel>> orderLine(qint64 lineId);
    QCoro::Task<QList<OrderLineModel>> orderLines(qint64 orderId);
    [[nodiscard]] QCoro::Task<RowCount> setOrderState(qint64 orderId, OrderStatus state);
    // The order's delivery lines, invoice lines (a credit note's excepted) and lines, in that
    // order.
    QCoro::Task<void> removeOrderLinesWithTheirCopies(qint64 orderId);
    QCoro::Task<void> removeOrderLines(qint64 orderId);
    [[nodiscard]] QCoro::Task<RowCount> removeOrder(qint64 orderId);
    // Whether goods of the order left on a delivery or an invoice of it is confirmed (or paid).
    QCoro::Task<bool> isShippedOrBilled(qint64 orderId);
    // Whether a credit note was made on the order (of its invoice or its ticket).
    QCoro::Task<bool> hasCreditNote(qint64 orderId);
    // The order's first delivery by id that is neither cancelled nor a return.
    QCoro::Task<std::optional<qint64>> openDeliveryOf(qint64 orderId);
    // One pending delivery line per order line, for its whole quantity.
    QCoro::Task<void> insertPendingDeliveryLines(qint64 deliveryId,
                                                 const QList<OrderLineModel>& lines);
    // The fields the order and invoice lists sort by; any other is refused.
    static QStringList orderSortKeys();
    static QStringList invoiceSortKeys();
    QCoro::Task<DocumentPage<OrderModel>> orderPage(const OrderListFilter& filter,
                                                    const QList<SortingProperty>& sorting,
                                                    qint64 offset, qint64 limit);

    QCoro::Task<qint64> insertInvoice(const InvoiceModel& invoice);
    QCoro::Task<void> insertInvoiceLines(qint64 invoiceId, const QList<InvoiceLineModel>& lines);
    QCoro::Task<std::optional<InvoiceModel>> invoice(qint64 invoiceId, bool withPartner);
    QCoro::Task<std::optional<InvoiceModel>> invoiceOfOrder(qint64 orderId);
    QCoro::Task<QList<InvoiceLineModel>> invoiceLines(qint64 invoiceId);
    [[nodiscard]] QCoro::Task<RowCount> setInvoiceState(qint64 invoiceId, InvoiceStatus state);
    QCoro::Task<void> removeInvoiceLines(qint64 invoiceId);
    [[nodiscard]] QCoro::Task<RowCount> removeInvoice(qint64 invoiceId);
    QCoro::Task<DocumentPage<InvoiceModel>> invoicePage(const InvoiceListFilter& filter,
                                                        const QList<SortingProperty>& sorting,
                                                        qint64 offset, qint64 limit);

    // The same over a query object of their own, for a transaction body to return.
    static QCoro::Task<DocumentPage<OrderModel>> orderPageOf(AppDatabase& database,
                                                             SqlRunner& runner,
                                                             const OrderListFilter& filter,
                                                             const QList<SortingProperty>& sorting,
                                                             qint64 offset, qint64 limit);
    static QCoro::Task<DocumentPage<InvoiceModel>> invoicePageOf(
        AppDatabase& database, SqlRunner& runner, const InvoiceListFilter& filter,
        const QList<SortingProperty>& sorting, qint64 offset, qint64 limit);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
