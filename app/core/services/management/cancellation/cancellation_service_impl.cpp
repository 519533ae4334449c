/*
 * Undoes sales orders, invoices and tickets. Each public method has two forms that end in one
 * private coroutine, run in a transaction of the given runner or of the shared database. That
 * coroutine reads the document and, depending on its state, has a freshly made CreditNoteService
 * credit it in full, writes the canceled state itself, or does both. Events are registered with
 * afterCommit, so listeners hear only of cancellations that were kept, and stock moves that fell
 * short travel back as the return value.
 */
#include "core/services/management/cancellation/cancellation_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/invoice_cancelled_event.h"
#include "core/services/bus_service/events/order_cancelled_event.h"
#include "core/services/bus_service/events/ticket_cancelled_event.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/document_values.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/ticket/ticket_service.h"

namespace kordavel {

namespace {

// Decides whether the order has effects to credit or take back; in other states cancelOrderIn
// skips that step and goes on to the state write.
bool isCommitted(OrderStatus state) {
    return state == OrderStatus::confirmed || state == OrderStatus::blocked;
}

// These states call for a credit note instead of a plain change of state. cancelOrderIn uses the
// same test to choose between the invoice and the ticket.
bool isPosted(InvoiceStatus state) {
    return state == InvoiceStatus::confirmed || state == InvoiceStatus::partiallyPaid ||
           state == InvoiceStatus::paid;
}

// What listeners of a cancelled order are told: the header as it was before the state write.
OrderModel cancelledOrderPayload(const OrderModel& order) {
    return OrderModel({.id = order.id(),
                       .orderRef = order.orderRef(),
                       .discount = order.discount(),
                       .totalAmount = order.totalAmount(),
                       .totalHT = order.totalHT(),
                       .totalTax = order.totalTax(),
                       .paymentTerm = order.paymentTerm(),
                       .paymentMode = order.paymentMode(),
                       .orderState = order.orderState()});
}

// Carries the status read before the update, so a cancelled draft is announced as a draft.
InvoiceModel cancelledInvoicePayload(const InvoiceModel& invoice) {
    return InvoiceModel({.id = invoice.id(),
                         .invoiceRef = invoice.invoiceRef(),
                         .paymentTerm = invoice.paymentTerm(),
                         .paymentMode = invoice.paymentMode(),
                         .invoiceStatus = invoice.invoiceStatus()});
}

}  // namespace

// ---- orders ----

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelOrder(qint64 orderId) {
    co_return co_await cancelOrder(orderId, _credits.database.database());
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelOrder(qint64 orderId,
                                                                      SqlRunner& in) {
    co_return co_await in.transaction(
        [this, orderId](Transaction& tx) { return cancelOrderIn(orderId, tx); });
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelOrderIn(qint64 orderId,
                                                                        Transaction& tx) {
    // Credits take everything left; the service is made afresh, it keeps no state.
    CreditNoteService credits = creditNotes();
    const CreditRequest everything;
    InvoiceService& invoices = _credits.invoices;
    const std::optional<OrderModel> order = co_await invoices.getOrder(orderId, tx);
    // A missing order is not refused here: it counts as not committed, and the state write further
    // down fails because it finds no row.
    const bool committed = order && isCommitted(order->orderState());

    const QList<DeliveryModel> deliveries =
        co_await _credits.deliveries.getDeliveriesAndReturnsByOrderId(orderId, tx);
    // The list was read before the credits run, so no delivery or return they add is cancelled
    // here. The id is tested because it is optional and dereferenced in the call.
    for (const DeliveryModel& delivery : deliveries)
        if (delivery.state() == DeliveryStatus::pending && delivery.deliveryId())
            co_await _credits.deliveries.cancelDelivery(*delivery.deliveryId(), tx);

    const std::optional<InvoiceModel> invoice = co_await invoices.getInvoiceByOrderId(orderId, tx);
    QList<StockOutcome> shortfalls;
    if (committed) {
        // A missing, draft or canceled invoice gives nothing to credit, so the order's confirmed
        // ticket is looked for instead. Only one of three ways runs per order: invoice, ticket, or
        // goods alone.
        if (!invoice || !isPosted(invoice->invoiceStatus())) {
            const SqlRows tickets = co_await tx.select(
                QStringLiteral("SELECT \"ID\" AS id FROM \"Ticket\" WHERE \"Order_ID\" = ? AND "
                               "\"Ticket_state\" = ? LIMIT 1"),
                orderId, enumName(TicketStatus::confirmed));
            if (tickets.isEmpty()) {
                // The order can be dereferenced because committed implies that it was found.
                // Without a reference it is named by its id, for example #42.
                const QString label = order->orderRef() && !order->orderRef()->isEmpty()
                                          ? *order->orderRef()
                                          : QStringLiteral("#") + QString::number(orderId);
                shortfalls = co_await credits.releaseOrReturnOrder(*order, label, tx);
            } else {
                const qint64 ticketId = tickets.first().value(QStringLiteral("id")).toLongLong();
                const CreditNoteResult credit =
                    co_await credits.creditTicket(ticketId, everything, tx);
                shortfalls = credit.shortfalls;
            }
        } else {
            const CreditNoteResult credit =
                co_await credits.creditInvoice(*invoice->id(), everything, tx);
            shortfalls = credit.shortfalls;
        }
    }
    // Stands outside the block above because a draft invoice is set aside whatever state the order
    // was in.
    if (invoice && invoice->invoiceStatus() == InvoiceStatus::draft)
        co_await invoices.updateInvoiceStatus(*invoice->id(), InvoiceStatus::canceled, tx);

    // Read again because the steps above may have changed the order, as crediting its ticket does;
    // listeners get the header as it stands just before the update.
    const std::optional<OrderModel> before = co_await invoices.getOrder(orderId, tx);
    try {
        const qint64 changed = co_await tx.update(
            QStringLiteral("UPDATE \"Order\" SET \"Order_state\" = ? WHERE \"ID\" = ?"),
            enumName(OrderStatus::canceled), orderId);
        // No row changed means no such order. Thrown inside the try, the failure gets the prefix
        // of the catch block, which failures of the earlier steps do not, and it undoes those
        // steps with the transaction.
        if (changed == 0)
            throw DocumentFailure(
                QStringLiteral("order with ID %1 not found for for cancellation.").arg(orderId));
        if (before) {
            const OrderModel payload = cancelledOrderPayload(*before);
            // The payload is captured by value: the callback runs after the commit, when the
            // locals of this coroutine are gone.
            tx.afterCommit([this, payload] { _bus.fireEvent(OrderCancelledEvent(payload)); });
        }
    } catch (...) {
        rethrowDocumentFailure(QStringLiteral("Failed to cancelled order: "));
    }
    co_return shortfalls;
}

// ---- invoices ----

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelInvoice(qint64 invoiceId) {
    co_return co_await cancelInvoice(invoiceId, _credits.database.database());
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelInvoice(qint64 invoiceId,
                                                                        SqlRunner& in) {
    co_return co_await in.transaction(
        [this, invoiceId](Transaction& tx) { return cancelInvoiceIn(invoiceId, tx); });
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelInvoiceIn(qint64 invoiceId,
                                                                          Transaction& tx) {
    // Credits take everything left; the service is made afresh, it keeps no state.
    CreditNoteService credits = creditNotes();
    const CreditRequest everything;
    const std::optional<InvoiceModel> invoice =
        co_await _credits.invoices.getInvoice(invoiceId, tx);
    // Checked before the try block, so the message goes out without a prefix. A missing invoice
    // passes both tests and fails at the update.
    if (invoice && invoice->kind() == InvoiceKind::creditNote)
        throw AppException(QStringLiteral("A credit note cannot be cancelled."));
    // The credit note takes the place of the state write, the reversal and the event below, hence
    // the early return.
    if (invoice && isPosted(invoice->invoiceStatus())) {
        const CreditNoteResult credit = co_await credits.creditInvoice(invoiceId, everything, tx);
        co_return credit.shortfalls;
    }
    try {
        // The current state is not part of the condition, so an invoice that is already canceled
        // matches too; the check on its credit notes below covers that case.
        const qint64 changed = co_await tx.update(
            QStringLiteral("UPDATE \"Invoice\" SET \"Invoice_state\" = ? WHERE \"ID\" = ?"),
            enumName(InvoiceStatus::canceled), invoiceId);
        if (changed == 0)
            throw DocumentFailure(
                QStringLiteral("invoice with ID %1 not found for cancellation.").arg(invoiceId));
        // An invoice cancelled by its credit notes had its sale reversed by them already: a
        // second reversal would take the revenue out of the books twice.
        const QList<InvoiceModel> notes =
            co_await credits.creditNotesOf(invoiceId, std::nullopt, tx);
        // The source type and id must be those the sale entry was posted under, or the reversal
        // would not find it.
        if (notes.isEmpty())
            co_await _credits.accounting.reverseMoveForSource(QStringLiteral("INVOICE_SALE"),
                                                              invoiceId, tx);
        if (invoice) {
            const InvoiceModel payload = cancelledInvoicePayload(*invoice);
            tx.afterCommit([this, payload] { _bus.fireEvent(InvoiceCancelledEvent(payload)); });
        }
    } catch (...) {
        rethrowDocumentFailure(QStringLiteral("Failed to cancelled invoice: "));
    }
    // This path starts no stock move, so there is no shortfall to report.
    co_return QList<StockOutcome>();
}

// ---- tickets ----

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelTicket(qint64 ticketId) {
    co_return co_await cancelTicket(ticketId, _credits.database.database());
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelTicket(qint64 ticketId,
                                                                       SqlRunner& in) {
    co_return co_await in.transaction(
        [this, ticketId](Transaction& tx) { return cancelTicketIn(ticketId, tx); });
}

QCoro::Task<QList<StockOutcome>> CancellationServiceImpl::cancelTicketIn(qint64 ticketId,
                                                                         Transaction& tx) {
    // Credits take everything left; the service is made afresh, it keeps no state.
    CreditNoteService credits = creditNotes();
    const CreditRequest everything;
    const std::optional<TicketModel> ticket = co_await _tickets.getTicket(ticketId, tx);
    // Thrown outside the try, so a missing ticket keeps its plain message while a failed credit
    // gets the prefix.
    if (!ticket)
        throw AppException(
            QStringLiteral("Ticket with ID %1 not found for cancellation.").arg(ticketId));
    QList<StockOutcome> shortfalls;
    try {
        const CreditNoteResult credit = co_await credits.creditTicket(ticketId, everything, tx);
        shortfalls = credit.shortfalls;
    } catch (...) {
        rethrowDocumentFailure(QStringLiteral("Failed to cancel Ticket: "));
    }
    // Reached only once the credit has succeeded. Unlike the order and invoice events, this one
    // carries no payload.
    tx.afterCommit([this] { _bus.fireEvent(TicketCancelledEvent()); });
    co_return shortfalls;
}

}  // namespace kordavel
