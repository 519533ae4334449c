/*
 * Stores, changes, confirms and deletes orders and invoices, and lists them by page. A form
 * without a runner passes the database as the runner to the form that takes one; work of several
 * steps then opens a transaction there and continues in a private method that receives it. The SQL
 * runs through a SalesDocumentQueries made on the runner in use, and stock changes through an
 * OrderStock made when needed. Reads, stock steps and document writes of one operation share its
 * transaction, so a failure undoes them together. Deletion events wait for the commit.
 */
#include "core/services/management/invoice/invoice_service_impl.h"

#include "core/models/business/amount_bounds.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/invoice_deleted_event.h"
#include "core/services/bus_service/events/invoice_line_deleted_event.h"
#include "core/services/bus_service/events/order_deleted_event.h"
#include "core/services/bus_service/events/order_line_deleted_event.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/invoice/sales_document_queries.h"

namespace kordavel {

namespace {

// The trailing space separates the id from the cause that follows: "Failed to get order with ID:"
// and 7 give "Failed to get order with ID:7 ".
QString withId(const char* prefix, qint64 id) {
    return QString::fromLatin1(prefix) + QString::number(id) + QLatin1Char(' ');
}

}  // namespace

// The delivery service comes as a function, called only when an OrderStock is made. It therefore
// need not exist yet when this service is constructed, but must by the first confirmation of a
// draft or change of a confirmed order's lines.
InvoiceServiceImpl::InvoiceServiceImpl(BusService& bus, DatabaseService& database,
                                       ProductStock& stock,
                                       std::function<DeliveryService&()> deliveries)
    : _bus(bus), _database(database), _productStock(stock), _deliveries(std::move(deliveries)) {}

// Made anew for each use from borrowed services, and given this service too, so it must not be
// kept beyond the operation that asked for it.
OrderStock InvoiceServiceImpl::orderStock() {
    return OrderStock(_database, _productStock, _deliveries(), *this);
}

// ---- orders ----

QCoro::Task<qint64> InvoiceServiceImpl::addOrder(OrderModel order) {
    co_return co_await addOrder(std::move(order), _database.database());
}

QCoro::Task<qint64> InvoiceServiceImpl::addOrder(OrderModel order, SqlRunner& in) {
    // Stands outside the try and before the transaction: an order out of bounds is refused with
    // the check's own text, without the "Failed to add order: " prefix, and nothing is opened.
    bounds::requireWithin(order);
    try {
        co_return co_await in.transaction(
            [this, &order](Transaction& tx) { return addOrderIn(order, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add order: "));
    }
}

// The header is inserted first because its new id is what the lines are stored under. No stock
// step runs here, whatever state the order carries; reserving belongs to the confirmation.
QCoro::Task<qint64> InvoiceServiceImpl::addOrderIn(const OrderModel& order, Transaction& tx) {
    SalesDocumentQueries queries(_database.database(), tx);
    const qint64 id = co_await queries.insertOrder(order);
    // A missing list and an empty one are treated alike: the order is stored without lines.
    if (order.orderLines() && !order.orderLines()->isEmpty())
        co_await queries.insertOrderLines(id, *order.orderLines());
    co_return id;
}

QCoro::Task<void> InvoiceServiceImpl::updateOrder(OrderModel order) {
    co_await updateOrder(std::move(order), _database.database());
}

// No try surrounds the transaction, unlike in addOrder. Only the document writes in updateOrderIn
// get the prefix, so the refusals for a credit note, for sent or billed lines and for a stock
// shortage keep their own text.
QCoro::Task<void> InvoiceServiceImpl::updateOrder(OrderModel order, SqlRunner& in) {
    if (!order.id())
        throw AppException(
            QStringLiteral("Failed to update order: Exception: the order has no id."));
    bounds::requireWithin(order);
    co_await in.transaction([this, &order](Transaction& tx) { return updateOrderIn(order, tx); });
}

// The order of steps matters: refusals first, then the stock, then the old lines out, the header
// written and the new lines in. The stock step needs the stored lines, so it has to run before
// they are removed.
QCoro::Task<void> InvoiceServiceImpl::updateOrderIn(const OrderModel& order, Transaction& tx) {
    const qint64 id = *order.id();
    // An empty list means "leave the lines alone", the same as no list. An update can therefore
    // change lines but cannot strip an order of all of them.
    const bool replacing = order.orderLines() && !order.orderLines()->isEmpty();
    SalesDocumentQueries queries(_database.database(), tx);
    // A credit note reckons with the order as it was credited: what it credited, its share of
    // the discount, what is still due.
    if (co_await queries.hasCreditNote(id))
        throw AppException(
            QStringLiteral("Order %1 cannot be changed: a credit note was made on it.").arg(id));
    if (replacing) {
        // Lines made again as pending would forget what was shipped or billed on the old ones.
        if (co_await queries.isShippedOrBilled(id))
            throw AppException(QStringLiteral("The lines of order %1 cannot be replaced: goods of "
                                              "it were sent or its invoice is confirmed.")
                                   .arg(id));
        const std::optional<OrderModel> stored = co_await readOrder(id, tx);
        // Only a confirmed order has stock set aside for its lines; a draft gets its reservation
        // at confirmation, from the lines it has then. For a confirmed sale going from 5 to 8
        // pieces, 3 more have to be covered.
        if (stored && stored->orderState() == OrderStatus::confirmed) {
            OrderStock stock = orderStock();
            co_await stock.onLinesChanged(*stored,
                                          stored->orderLines().value_or(QList<OrderLineModel>()),
                                          *order.orderLines(), tx);
        }
    }
    try {
        // The delivery and invoice lines made from the old order lines go with them, since
        // replaceLines makes new ones; left in place, they would name order lines that no longer
        // exist.
        if (replacing) co_await queries.removeOrderLinesWithTheirCopies(id);
        // The count of rows written is the existence check. When it is 0 the exception also undoes
        // the stock step and the removal of lines, as they share the transaction.
        if (co_await queries.updateOrder(order) == 0)
            throw AppException(QStringLiteral("Order with ID %1 not found.").arg(id));
        if (replacing) co_await replaceLines(order, tx);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update order: "));
    }
}

// Expects the old lines and their copies to be gone already and the list to be present and not
// empty, which updateOrderIn sees to. Called on its own it would add a second set of lines.
QCoro::Task<void> InvoiceServiceImpl::replaceLines(const OrderModel& order, Transaction& tx) {
    const qint64 id = *order.id();
    SalesDocumentQueries queries(_database.database(), tx);
    co_await queries.insertOrderLines(id, *order.orderLines());
    // Read again, so that the copies name the new lines.
    const QList<OrderLineModel> lines = co_await queries.orderLines(id);
    if (lines.isEmpty()) co_return;
    // Without an open delivery there is nothing to refill; lines for one are made as pending, as
    // nothing of them has been sent.
    if (const std::optional<qint64> delivery = co_await queries.openDeliveryOf(id))
        co_await queries.insertPendingDeliveryLines(*delivery, lines);
    // An order not yet invoiced skips this. A confirmed invoice does not get this far, because
    // updateOrderIn has refused the change, so the lines are billed again in full: 8 ordered give
    // 8 invoiced.
    if (const std::optional<InvoiceModel> invoice = co_await queries.invoiceOfOrder(id)) {
        QList<InvoiceLineModel> invoiceLines;
        invoiceLines.reserve(lines.size());
        for (const OrderLineModel& line : lines) invoiceLines.append(invoiceLineOf(line));
        co_await queries.insertInvoiceLines(*invoice->id(), invoiceLines);
    }
}

QCoro::Task<std::optional<OrderModel>> InvoiceServiceImpl::getOrder(qint64 orderId) {
    co_return co_await getOrder(orderId, _database.database());
}

QCoro::Task<std::optional<OrderModel>> InvoiceServiceImpl::getOrder(qint64 orderId, SqlRunner& in) {
    co_return co_await readOrder(orderId, in);
}

// The read shared by getOrder and by the steps that confirm, update and delete. A database failure
// here therefore reads "Failed to get order with ID:..." even when it happens in the middle of one
// of those operations.
QCoro::Task<std::optional<OrderModel>> InvoiceServiceImpl::readOrder(qint64 orderId,
                                                                     SqlRunner& in) {
    try {
        SalesDocumentQueries queries(_database.database(), in);
        co_return co_await queries.order(orderId);
    } catch (...) {
        rethrowUnder(withId("Failed to get order with ID:", orderId));
    }
}

// Uses the same prefix as the full read, so the text of a failure does not tell which of the two
// reads it came from.
QCoro::Task<std::optional<OrderModel>> InvoiceServiceImpl::getOrderHeader(qint64 orderId,
                                                                          SqlRunner& in) {
    try {
        SalesDocumentQueries queries(_database.database(), in);
        co_return co_await queries.orderHeader(orderId);
    } catch (...) {
        rethrowUnder(withId("Failed to get order with ID:", orderId));
    }
}

QCoro::Task<std::optional<OrderLineModel>> InvoiceServiceImpl::getOrderLine(qint64 orderLineId) {
    try {
        // The database is passed twice, the second time as the runner: this read has no form that
        // joins a caller's transaction, so it should not be relied on to see one's uncommitted
        // lines.
        SalesDocumentQueries queries(_database.database(), _database.database());
        co_return co_await queries.orderLine(orderLineId);
    } catch (...) {
        rethrowUnder(withId("Failed to get orderLine with ID:", orderLineId));
    }
}

QCoro::Task<void> InvoiceServiceImpl::confirmOrder(qint64 orderId) {
    co_await confirmOrder(orderId, _database.database());
}

QCoro::Task<void> InvoiceServiceImpl::confirmOrder(qint64 orderId, SqlRunner& in) {
    co_await in.transaction(
        [this, orderId](Transaction& tx) { return confirmOrderIn(orderId, tx); });
}

// The state in the given model decides whether goods are reserved, so the model must be fresh from
// the same transaction: an outdated draft would reserve a second time. The order is held by
// reference and must live until the task has finished.
QCoro::Task<OrderModel> InvoiceServiceImpl::confirmReadOrder(const OrderModel& order,
                                                             SqlRunner& in) {
    if (!order.id()) throw AppException(QStringLiteral("Failed to confirm order: no id."));
    co_await in.transaction(
        [this, &order](Transaction& tx) { return confirmIn(*order.id(), &order, tx); });
    // Built from the caller's model without another read; only the state differs from what was
    // passed in.
    co_return order.withState(OrderStatus::confirmed);
}

QCoro::Task<void> InvoiceServiceImpl::confirmOrderIn(qint64 orderId, Transaction& tx) {
    const std::optional<OrderModel> order = co_await readOrder(orderId, tx);
    // A missing order is passed on as a null pointer instead of being refused here, so that the
    // "not found" failure is raised in one place, under the confirm prefix.
    co_await confirmIn(orderId, order ? &*order : nullptr, tx);
}

// Both ways of confirming meet here. A null order skips the stock step and then fails on the row
// count below.
QCoro::Task<void> InvoiceServiceImpl::confirmIn(qint64 orderId, const OrderModel* order,
                                                Transaction& tx) {
    // The reservation and the state change commit together: a shortage leaves the order a draft.
    if (order && order->orderState() == OrderStatus::draft) {
        // Reached for a draft only, so confirming twice reserves once: the second call finds the
        // order `confirmed` and just writes the state again. A shortage thrown here is outside the
        // try and leaves without the confirm prefix.
        OrderStock stock = orderStock();
        co_await stock.onConfirm(*order, tx);
    }
    try {
        SalesDocumentQueries queries(_database.database(), tx);
        const RowCount confirmed = co_await queries.setOrderState(orderId, OrderStatus::confirmed);
        // Turns an update that matched no row into a failure; without it, confirming an unknown id
        // would look like a success.
        confirmed.expectOne(
            AppException(QStringLiteral("Order with ID %1 not found.").arg(orderId)));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to confirm order: "));
    }
}

QCoro::Task<void> InvoiceServiceImpl::blockOrder(qint64 orderId) {
    co_await blockOrder(orderId, _database.database());
}

// Opens no transaction of its own: it is a single update on the given runner, so inside a delivery
// or a sale it commits or is undone with the rest.
QCoro::Task<void> InvoiceServiceImpl::blockOrder(qint64 orderId, SqlRunner& in) {
    try {
        SalesDocumentQueries queries(_database.database(), in);
        // Blocking is a consequence of a sale or a delivery already written: a missing order
        // has nothing to block.
        (co_await queries.setOrderState(orderId, OrderStatus::blocked)).ignored();
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to block order: "));
    }
}

QCoro::Task<bool> InvoiceServiceImpl::canDeleteOrder(qint64 orderId) {
    // Read outside a transaction of the deletion, so the answer can be outdated by the time the
    // user acts on it. It serves to offer the action; deleteOrderIn repeats the same three
    // conditions before it removes anything.
    const std::optional<OrderModel> order = co_await readOrder(orderId, _database.database());
    co_return order && !order->isLocked() && order->orderState() == OrderStatus::draft;
}

QCoro::Task<void> InvoiceServiceImpl::deleteOrder(qint64 orderId) {
    co_await deleteOrder(orderId, _database.database());
}

QCoro::Task<void> InvoiceServiceImpl::deleteOrder(qint64 orderId, SqlRunner& in) {
    co_await in.transaction(
        [this, orderId](Transaction& tx) { return deleteOrderIn(orderId, tx); });
}

QCoro::Task<void> InvoiceServiceImpl::deleteOrderIn(qint64 orderId, Transaction& tx) {
    // Checked inside the transaction, so that a confirmation cannot slip in between.
    const std::optional<OrderModel> order = co_await readOrder(orderId, tx);
    if (!order || order->isLocked() || order->orderState() != OrderStatus::draft)
        throw AppException(QStringLiteral("Can't delete order with ID: %1").arg(orderId));
    try {
        SalesDocumentQueries queries(_database.database(), tx);
        // Read before the removal, because the events sent after the commit describe these lines
        // and the table no longer holds them by then.
        const QList<OrderLineModel> lines = co_await queries.orderLines(orderId);
        co_await queries.removeOrderLines(orderId);
        // Nothing removed means the order row was not there; the exception brings back the lines
        // removed just above.
        if (co_await queries.removeOrder(orderId) == 0)
            throw AppException(QStringLiteral("Order with ID %1 not found.").arg(orderId));
        // The events carry reduced copies: the unit, the unit price and the tax ids are not filled
        // in, so a listener must not count on them.
        QList<OrderLineModel> removed;
        removed.reserve(lines.size());
        for (const OrderLineModel& line : lines)
            removed.append(OrderLineModel({.id = line.id(),
                                           .orderId = line.orderId(),
                                           .productId = line.productId(),
                                           .description = line.description(),
                                           .quantity = line.quantity(),
                                           .discount = line.discount(),
                                           .totalAmount = line.totalAmount(),
                                           .totalHT = line.totalHT(),
                                           .totalTax = line.totalTax()}));
        // The lines are left out of this copy, since each one travels in an event of its own. The
        // state is the one read before the deletion, hence draft.
        const OrderModel gone({.id = order->id(),
                               .orderRef = order->orderRef(),
                               .discount = order->discount(),
                               .totalAmount = order->totalAmount(),
                               .totalHT = order->totalHT(),
                               .totalTax = order->totalTax(),
                               .paymentTerm = order->paymentTerm(),
                               .paymentMode = order->paymentMode(),
                               .orderState = order->orderState()});
        // Queued rather than fired, so listeners hear nothing of a deletion that is rolled back.
        // The copies are captured by value because the commit comes after this coroutine has
        // returned; this service itself must still exist then. Listeners get the lines first and
        // the order last.
        tx.afterCommit([this, removed, gone] {
            for (const OrderLineModel& line : removed) _bus.fireEvent(OrderLineDeletedEvent(line));
            _bus.fireEvent(OrderDeletedEvent(gone));
        });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to delete order: "));
    }
}

QCoro::Task<Pagination<OrderModel>> InvoiceServiceImpl::fetchOrders(
    QString refFilter, QString stateFilter, int page, int pageSize, QString partnerFilter,
    QList<SortingProperty> sorting, QString totalFilter, std::optional<OrderType> orderType) {
    try {
        // Kept in this coroutine's frame, as the query below only refers to it while it runs.
        const OrderListFilter filter{.ref = std::move(refFilter),
                                     .state = std::move(stateFilter),
                                     .partner = std::move(partnerFilter),
                                     .total = std::move(totalFilter),
                                     .type = orderType};
        // Pages count from 0 here, unlike those of the file listing: page 2 with 25 per page
        // starts at row 50. The cast comes before the product, which is therefore 64-bit.
        const qint64 offset = qint64(page) * pageSize;
        AppDatabase& db = _database.database();
        // The count and the page come from one snapshot.
        DocumentPage<OrderModel> found =
            co_await db.transaction([&db, &filter, &sorting, offset, pageSize](Transaction& tx) {
                return SalesDocumentQueries::orderPageOf(db, tx, filter, sorting, offset, pageSize);
            });
        // The total counts the matching orders, not those on the page, so the reader can work out
        // the number of pages; the model takes it as an int.
        co_return Pagination<OrderModel>(std::move(found.items), page, pageSize, int(found.total));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to fetch orders: "));
    }
}

// ---- invoices ----

QCoro::Task<qint64> InvoiceServiceImpl::addInvoice(InvoiceModel invoice) {
    co_return co_await addInvoice(std::move(invoice), _database.database());
}

QCoro::Task<qint64> InvoiceServiceImpl::addInvoice(InvoiceModel invoice, SqlRunner& in) {
    // As with orders, amounts out of bounds are refused before a transaction is opened, and
    // without the "Failed to add invoice: " prefix.
    bounds::requireWithin(invoice);
    try {
        co_return co_await in.transaction(
            [this, &invoice](Transaction& tx) { return addInvoiceIn(invoice, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add invoice: "));
    }
}

// Stores the invoice first to get the id its lines need. Neither the order nor the stock is
// touched: a caller that bills an order does those steps itself, on the same runner if they are to
// succeed or fail together.
QCoro::Task<qint64> InvoiceServiceImpl::addInvoiceIn(const InvoiceModel& invoice, Transaction& tx) {
    SalesDocumentQueries queries(_database.database(), tx);
    const qint64 id = co_await queries.insertInvoice(invoice);
    // Unlike addOrderIn, this passes on an empty list too; only a missing list skips the call.
    if (invoice.invoiceLines()) co_await queries.insertInvoiceLines(id, *invoice.invoiceLines());
    co_return id;
}

QCoro::Task<std::optional<InvoiceModel>> InvoiceServiceImpl::getInvoice(qint64 invoiceId) {
    co_return co_await getInvoice(invoiceId, _database.database());
}

QCoro::Task<std::optional<InvoiceModel>> InvoiceServiceImpl::getInvoice(qint64 invoiceId,
                                                                        SqlRunner& in) {
    co_return co_await readInvoice(invoiceId, in);
}

// Serves the plain read, the check of canDeleteInvoice and the deletion, so a failure in any of
// them carries this read's prefix, followed by the id.
QCoro::Task<std::optional<InvoiceModel>> InvoiceServiceImpl::readInvoice(qint64 invoiceId,
                                                                         SqlRunner& in) {
    try {
        SalesDocumentQueries queries(_database.database(), in);
        co_return co_await queries.invoice(invoiceId, true);
    } catch (...) {
        rethrowUnder(withId("Failed to get invoice with ID:", invoiceId));
    }
}

QCoro::Task<std::optional<InvoiceModel>> InvoiceServiceImpl::getInvoiceByOrderId(qint64 orderId) {
    co_return co_await getInvoiceByOrderId(orderId, _database.database());
}

QCoro::Task<std::optional<InvoiceModel>> InvoiceServiceImpl::getInvoiceByOrderId(qint64 orderId,
                                                                                 SqlRunner& in) {
    try {
        SalesDocumentQueries queries(_database.database(), in);
        // The same lookup that replaceLines uses, so the invoice returned for an order is also the
        // one whose lines are made again when the order's lines change.
        co_return co_await queries.invoiceOfOrder(orderId);
    } catch (...) {
        rethrowUnder(withId("Failed to get invoice with orderID:", orderId));
    }
}

QCoro::Task<void> InvoiceServiceImpl::updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status) {
    co_await updateInvoiceStatus(invoiceId, status, _database.database());
}

QCoro::Task<void> InvoiceServiceImpl::updateInvoiceStatus(qint64 invoiceId, InvoiceStatus status,
                                                          SqlRunner& in) {
    try {
        // The words given here end the failure text: for id 7 it reads "invoice with ID 7 not
        // found for status update.". The present state is not looked at, so whether the change
        // makes sense is for the caller to decide.
        co_await writeInvoiceState(invoiceId, status, QStringLiteral("status update"), in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update invoice status: "));
    }
}

QCoro::Task<void> InvoiceServiceImpl::confirmInvoice(InvoiceModel invoice) {
    co_await confirmInvoice(std::move(invoice), _database.database());
}

// Only the id of the given invoice is used. Other changes made to the model are not stored by this
// call and have to be saved separately.
QCoro::Task<void> InvoiceServiceImpl::confirmInvoice(InvoiceModel invoice, SqlRunner& in) {
    try {
        // An invoice without an id is looked up as 0; when no row has that id, it ends in the "not
        // found" failure, not in a silent success.
        co_await writeInvoiceState(invoice.id().value_or(0), InvoiceStatus::confirmed,
                                   QStringLiteral("confirmation"), in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to confirm invoice: "));
    }
}

// Shared by the status update and the confirmation, which add their own prefixes. It is one update
// without a transaction of its own, and its row count is the only check that the invoice exists.
QCoro::Task<void> InvoiceServiceImpl::writeInvoiceState(qint64 invoiceId, InvoiceStatus status,
                                                        QString failure, SqlRunner& in) {
    SalesDocumentQueries queries(_database.database(), in);
    if (co_await queries.setInvoiceState(invoiceId, status) == 0)
        throw AppException(
            QStringLiteral("invoice with ID %1 not found for %2.").arg(invoiceId).arg(failure));
}

QCoro::Task<bool> InvoiceServiceImpl::canDeleteInvoice(qint64 invoiceId) {
    const std::optional<InvoiceModel> invoice =
        co_await readInvoice(invoiceId, _database.database());
    // The kind of the document is not asked, so draft credit notes qualify as well. The answer
    // holds for the moment of the read only; deleteInvoiceIn checks again.
    co_return invoice && invoice->invoiceStatus() == InvoiceStatus::draft;
}

QCoro::Task<void> InvoiceServiceImpl::deleteInvoice(qint64 invoiceId) {
    co_await deleteInvoice(invoiceId, _database.database());
}

QCoro::Task<void> InvoiceServiceImpl::deleteInvoice(qint64 invoiceId, SqlRunner& in) {
    co_await in.transaction(
        [this, invoiceId](Transaction& tx) { return deleteInvoiceIn(invoiceId, tx); });
}

QCoro::Task<void> InvoiceServiceImpl::deleteInvoiceIn(qint64 invoiceId, Transaction& tx) {
    // Read in the transaction that deletes, so the state checked is the one the deletion acts on.
    // The refusal below comes before the try and keeps its text without the delete prefix.
    const std::optional<InvoiceModel> invoice = co_await readInvoice(invoiceId, tx);
    if (!invoice || invoice->invoiceStatus() != InvoiceStatus::draft)
        throw AppException(QStringLiteral("Can't delete invoice with ID: %1").arg(invoiceId));
    try {
        SalesDocumentQueries queries(_database.database(), tx);
        // Taken from the invoice already read, so no second query is needed as in deleteOrderIn;
        // an invoice without a line list gives an empty one and sends no line events.
        const QList<InvoiceLineModel> lines =
            invoice->invoiceLines().value_or(QList<InvoiceLineModel>());
        co_await queries.removeInvoiceLines(invoiceId);
        // A count of 0 raises a failure that also undoes the removal of the lines.
        if (co_await queries.removeInvoice(invoiceId) == 0)
            throw AppException(QStringLiteral("Invoice with ID %1 not found.").arg(invoiceId));
        // These copies have neither tax ids nor the order line id, so a listener cannot trace a
        // removed line back to the order from the event alone.
        QList<InvoiceLineModel> removed;
        removed.reserve(lines.size());
        for (const InvoiceLineModel& line : lines)
            removed.append(InvoiceLineModel({.productId = line.productId(),
                                             .description = line.description(),
                                             .quantity = line.quantity(),
                                             .discount = line.discount(),
                                             .unitOfMesure = line.unitOfMesure(),
                                             .unitPrice = line.unitPrice(),
                                             .totalAmount = line.totalAmount()}));
        const InvoiceModel gone({.id = invoice->id(),
                                 .invoiceRef = invoice->invoiceRef(),
                                 .paymentTerm = invoice->paymentTerm(),
                                 .paymentMode = invoice->paymentMode(),
                                 .invoiceStatus = invoice->invoiceStatus()});
        // As for orders, the events go out only once the deletion is committed, lines before the
        // invoice, from copies that do not depend on this coroutine's frame.
        tx.afterCommit([this, removed, gone] {
            for (const InvoiceLineModel& line : removed)
                _bus.fireEvent(InvoiceLineDeletedEvent(line));
            _bus.fireEvent(InvoiceDeletedEvent(gone));
        });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to delete invoice: "));
    }
}

QCoro::Task<Pagination<InvoiceModel>> InvoiceServiceImpl::fetchInvoicesList(
    QString refFilter, int page, int pageSize, QString partnerFilter, QString paymentModeFilter,
    QList<SortingProperty> sorting) {
    try {
        const InvoiceListFilter filter{.ref = std::move(refFilter),
                                       .partner = std::move(partnerFilter),
                                       .paymentMode = std::move(paymentModeFilter)};
        // Counted from 0 like the order list: page 0 starts at row 0, and page 3 with 20 per page
        // at row 60.
        const qint64 offset = qint64(page) * pageSize;
        AppDatabase& db = _database.database();
        // The count and the page are read in one transaction, so an invoice added in between
        // cannot make them disagree. The captured references stay valid because the result is
        // awaited here.
        DocumentPage<InvoiceModel> found = co_await db.transaction([&db, &filter, &sorting, offset,
                                                                    pageSize](Transaction& tx) {
            return SalesDocumentQueries::invoicePageOf(db, tx, filter, sorting, offset, pageSize);
        });
        co_return Pagination<InvoiceModel>(std::move(found.items), page, pageSize,
                                           int(found.total));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to fetch invoices: "));
    }
}

}  // namespace kordavel
