/*
 * Takes an order through drafting, confirming and paying its invoice, each step in a flat
 * transaction on the caller's runner or, without one, on the service's own database. The public
 * methods check the ids that will be dereferenced, then pass references to their own parameters to
 * a private step, which does its reads, postings and writes on that single Transaction. Callers
 * that already hold the order use createFrom, confirmWith and payWith, which spare the read.
 * Paying a draft first runs the confirmation as a transaction of its own.
 */
#include "core/services/management/checkout/invoice_checkout_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/invoice_status_helper.h"
#include "core/models/business/order_model.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/payment/payment_service.h"

#include <QList>

namespace kordavel {

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::create(qint64 orderId,
                                                      std::optional<QDateTime> date) {
    co_return co_await create(orderId, std::move(date), _database.database());
}

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::create(qint64 orderId, std::optional<QDateTime> date,
                                                      SqlRunner& in) {
    // Fixed once before the transaction. It lives in this coroutine's frame, so the reference the
    // lambda captures stays valid until the awaited transaction ends.
    const QDateTime at = date ? *date : _clock.now().toLocalTime();
    co_return co_await in.flatTransaction(
        [this, orderId, &at](Transaction& tx) { return createIn(orderId, at, tx); });
}

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::createFrom(const OrderModel& order, QDateTime date,
                                                          SqlRunner& in) {
    // createOf dereferences the id without a test of its own, so it must be present here.
    if (!order.id()) throw ArgumentError(QStringLiteral("The order to invoice has no id."));
    const QDateTime& at = date;
    co_return co_await in.flatTransaction(
        [this, &order, &at](Transaction& tx) { return createOf(order, at, tx); });
}

// Reads the order inside the transaction that will invoice it, so the checks and the copied terms
// rest on the same state of the database. The order stays in this frame while createOf works on a
// reference to it.
QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::createIn(qint64 orderId, QDateTime date,
                                                        Transaction& tx) {
    const std::optional<OrderModel> order = co_await _invoices.getOrder(orderId, tx);
    if (!order) throw AppException(QStringLiteral("Order not found: %1").arg(orderId));
    co_return co_await createOf(*order, std::move(date), tx);
}

// Shared by createIn and createFrom. Refuses first, then takes a number and inserts the draft with
// the order's partner, currency, discount and payment terms. The order must have an id and must
// outlive the call.
QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::createOf(const OrderModel& found, QDateTime date,
                                                        Transaction& tx) {
    const qint64 orderId = *found.id();
    const OrderModel* const order = &found;
    // One invoice per order: a second would bill and post the same sale again.
    const std::optional<InvoiceModel> existing =
        co_await _invoices.getInvoiceByOrderId(orderId, tx);
    // A cancelled invoice does not count, so its order can be invoiced again.
    if (existing && existing->invoiceStatus() != InvoiceStatus::canceled)
        throw StateError::refusal(QStringLiteral("checkout.already_invoiced"),
                                  QStringLiteral("Order %1 is already invoiced").arg(orderId));
    // Nor an order sold at the till: its ticket already billed and posted the sale.
    const SqlRows tickets =
        co_await tx.select(QStringLiteral("SELECT 1 FROM \"Ticket\" WHERE \"Order_ID\" = ? AND "
                                          "\"Ticket_state\" <> 'canceled' LIMIT 1"),
                           orderId);
    if (!tickets.isEmpty())
        throw StateError::refusal(
            QStringLiteral("checkout.already_ticketed"),
            QStringLiteral("Order %1 is already sold at the till").arg(orderId));
    // Keeps "no lines loaded" apart from "no lines": an order without a line list gives a draft
    // without one, an order with an empty list gives an empty list.
    std::optional<QList<InvoiceLineModel>> lines;
    if (order->orderLines()) {
        lines.emplace();
        for (const OrderLineModel& line : *order->orderLines()) lines->append(invoiceLineOf(line));
    }
    // Taken only after the refusals above and in the transaction that inserts the invoice, so the
    // counter and the row using its number are committed or undone together.
    const QString reference = co_await _context.takeReference(DocumentCounter::invoice, tx);
    const InvoiceModel draft({.invoiceRef = reference,
                              .partnerID = order->partnerID(),
                              .orderID = order->id(),
                              .invoiceDate = date,
                              .currencySymbol = order->currencySymbol(),
                              .discount = order->discount(),
                              .paymentTerm = order->paymentTerm(),
                              .paymentMode = order->paymentMode(),
                              .invoiceStatus = InvoiceStatus::draft,
                              .invoiceLines = lines,
                              .kind = InvoiceKind::invoice});
    const qint64 id = co_await _invoices.addInvoice(draft, tx);
    // The id exists only once the row is inserted. The result is the draft in memory with that id
    // added, not a row read back.
    co_return draft.copyWith({.id = id});
}

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::confirm(InvoiceModel invoice) {
    co_return co_await confirm(std::move(invoice), _database.database());
}

// confirmIn dereferences the invoice id and the order id unchecked and puts the reference on the
// postings. Both ways into a confirmation call this before opening a transaction.
void InvoiceCheckoutImpl::requireConfirmable(const InvoiceModel& invoice) {
    if (!invoice.id()) throw ArgumentError(QStringLiteral("The invoice to confirm has no id."));
    if (!invoice.orderID())
        throw ArgumentError(QStringLiteral("The invoice to confirm has no order id."));
    if (invoice.invoiceRef().isEmpty())
        throw ArgumentError(QStringLiteral("The invoice to confirm has no reference."));
}

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::confirm(InvoiceModel invoice, SqlRunner& in) {
    requireConfirmable(invoice);
    // Refers to the parameter held in this coroutine's frame, which lasts until the awaited
    // transaction is over, so the lambda needs no copy of the invoice.
    const InvoiceModel& value = invoice;
    co_return co_await in.flatTransaction(
        [this, &value](Transaction& tx) { return confirmIn(value, nullptr, tx); });
}

QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::confirmWith(InvoiceModel invoice,
                                                           const OrderModel& order, SqlRunner& in) {
    requireConfirmable(invoice);
    const InvoiceModel& value = invoice;
    // The order is passed by address and read after suspensions, so the caller must keep it alive
    // until this task completes.
    co_return co_await in.flatTransaction(
        [this, &value, &order](Transaction& tx) { return confirmIn(value, &order, tx); });
}

// Posts the sale or purchase, confirms the invoice, then blocks the order. With `known` null the
// full order is read in the transaction, since the posting works from it. An order that is not
// found or has no type posts nothing, and the invoice is still confirmed.
QCoro::Task<InvoiceModel> InvoiceCheckoutImpl::confirmIn(const InvoiceModel& invoice,
                                                         const OrderModel* known, Transaction& tx) {
    std::optional<OrderModel> order;
    if (known)
        order = *known;
    else
        order = co_await _invoices.getOrder(*invoice.orderID(), tx);
    if (order && order->orderType()) {
        SaleAccountingMoves moves(_accounting, _taxes, _database);
        const std::optional<PaymentMode> mode = invoice.paymentMode();
        const QString source = QString::fromLatin1(kSaleSource);
        const InvoicePostingOptions options;
        if (*order->orderType() == OrderType::sell)
            co_await moves.postInvoiceSell(*order, invoice.invoiceRef(), invoice.invoiceDate(),
                                           mode, *invoice.id(), source, options, tx);
        else if (*order->orderType() == OrderType::buy)
            co_await moves.postInvoiceBuy(*order, invoice.invoiceRef(), invoice.invoiceDate(), mode,
                                          *invoice.id(), source, options, tx);
    }
    co_await _invoices.confirmInvoice(invoice, tx);
    if (order) co_await _invoices.blockOrder(*order->id(), tx);
    // The caller's invoice is left as it was; only this returned copy carries the confirmed state,
    // so callers must go on with the result.
    co_return invoice.copyWith({.invoiceStatus = InvoiceStatus::confirmed});
}

QCoro::Task<InvoicePayment> InvoiceCheckoutImpl::pay(InvoiceModel invoice, Decimal amount,
                                                     QDateTime date, PaymentMode mode,
                                                     std::optional<QString> reference) {
    co_return co_await pay(std::move(invoice), std::move(amount), std::move(date), mode,
                           std::move(reference), _database.database());
}

QCoro::Task<InvoicePayment> InvoiceCheckoutImpl::pay(InvoiceModel invoice, Decimal amount,
                                                     QDateTime date, PaymentMode mode,
                                                     std::optional<QString> reference,
                                                     SqlRunner& in) {
    // Comes before the confirmation, so an invoice without an id or order id is refused before
    // anything is written.
    requirePayable(invoice);
    // The confirmation is a step of its own: a refused payment leaves the invoice confirmed.
    if (invoice.invoiceStatus() == InvoiceStatus::draft)
        invoice = co_await confirm(std::move(invoice), in);
    // Bound after the possible confirmation, so payIn works on the confirmed invoice and not on
    // the draft that was passed in.
    const InvoiceModel& value = invoice;
    co_return co_await in.flatTransaction(
        [this, &value, &amount, &date, mode, &reference](Transaction& tx) {
            return payIn(value, amount, date, mode, reference, nullptr, tx);
        });
}

QCoro::Task<InvoicePayment> InvoiceCheckoutImpl::payWith(InvoiceModel invoice, Decimal amount,
                                                         QDateTime date, PaymentMode mode,
                                                         std::optional<QString> reference,
                                                         const OrderModel& order, SqlRunner& in) {
    requirePayable(invoice);
    // Same sequence as in pay, but the order in hand serves both the confirmation and the payment,
    // and neither reads it again.
    if (invoice.invoiceStatus() == InvoiceStatus::draft)
        invoice = co_await confirmWith(std::move(invoice), order, in);
    const InvoiceModel& value = invoice;
    co_return co_await in.flatTransaction(
        [this, &value, &amount, &date, mode, &reference, &order](Transaction& tx) {
            return payIn(value, amount, date, mode, reference, &order, tx);
        });
}

QCoro::Task<Decimal> InvoiceCheckoutImpl::stillDue(InvoiceModel invoice) {
    requirePayable(invoice);
    const InvoiceModel& value = invoice;
    co_return co_await _database.database().flatTransaction(
        [this, &value](Transaction& tx) { return stillDueIn(value, tx); });
}

// With 100 due, a confirmed payment of 60 and a cancelled one of 50, 40 is left. With 120 paid the
// difference is -20 and the answer is zero.
QCoro::Task<Decimal> InvoiceCheckoutImpl::stillDueIn(const InvoiceModel& invoice, Transaction& tx) {
    const std::optional<OrderModel> order =
        co_await _invoices.getOrderHeader(*invoice.orderID(), tx);
    if (!order)
        throw AppException(QStringLiteral("Order not found for invoice %1").arg(*invoice.id()));
    // The invoice's own payment mode decides the amount due, as in payIn, whatever modes the
    // payments were made in.
    Decimal left = SaleAccountingMoves::amountDue(*order, invoice.paymentMode());
    for (const PaymentModel& p : co_await _payments.listPaymentsByInvoice(*invoice.id(), tx))
        if (p.state() != PaymentState::canceled) left -= p.amount();
    co_return left.sign() > 0 ? left : Decimal();
}

// Shared by pay, payWith and stillDue, whose private steps dereference both ids without testing
// them.
void InvoiceCheckoutImpl::requirePayable(const InvoiceModel& invoice) {
    // The payment service's own refusal, checked here before the draft is confirmed.
    if (!invoice.id())
        throw AppException(QStringLiteral("Cannot add a payment without an invoiceID."));
    if (!invoice.orderID())
        throw ArgumentError(QStringLiteral("The invoice to pay has no order id."));
}

// Stores the payment, posts its entry, then works out the invoice's state from the payments now on
// record. The three writes share one transaction, so an exception in a later one also undoes the
// payment.
QCoro::Task<InvoicePayment> InvoiceCheckoutImpl::payIn(const InvoiceModel& invoice,
                                                       const Decimal& amount, const QDateTime& date,
                                                       PaymentMode mode,
                                                       const std::optional<QString>& reference,
                                                       const OrderModel* known, Transaction& tx) {
    const qint64 invoiceId = *invoice.id();
    // Only the order's own row counts here: its total, stamp duty and kind.
    std::optional<OrderModel> order;
    if (known)
        order = *known;
    else
        order = co_await _invoices.getOrderHeader(*invoice.orderID(), tx);
    if (!order) throw AppException(QStringLiteral("Order not found for invoice %1").arg(invoiceId));
    const std::optional<PaymentMode> invoiceMode = invoice.paymentMode();
    // Uses the invoice's mode, not `mode`, which belongs to this payment alone: the stamp duty
    // does not change when the customer pays another way.
    const Decimal due = SaleAccountingMoves::amountDue(*order, invoiceMode);
    PaymentModel payment({.transactionRef = reference,
                          .partnerID = invoice.partnerID().value_or(0),
                          .invoiceID = invoiceId,
                          .amount = amount,
                          .state = PaymentState::confirmed,
                          .paymentDate = date,
                          .paymentMode = mode});
    // Stored before the posting because the entry needs the payment's id, which only the stored
    // copy is relied on to carry. Being tied to the payment and not to the invoice, the entries of
    // two instalments stay distinct.
    const PaymentModel stored = co_await _payments.addPayment(due, std::move(payment), tx);
    if (order->orderType()) {
        SaleAccountingMoves moves(_accounting, _taxes, _database);
        const std::optional<PaymentMode> paidIn = mode;
        const QString source = QString::fromLatin1(kPaymentSource);
        // The entry carries the amount of this payment, not the amount due, so each instalment is
        // posted for its own value.
        if (*order->orderType() == OrderType::sell)
            co_await moves.postPaymentSell(invoice.invoiceRef(), amount, date, paidIn, *stored.id(),
                                           source, tx);
        else if (*order->orderType() == OrderType::buy)
            co_await moves.postPaymentBuy(invoice.invoiceRef(), amount, date, paidIn, *stored.id(),
                                          source, tx);
    }
    // Summed again from the stored payments, the one just added included, instead of adding to an
    // earlier total. With 100 due, 60 paid before and 40 now, paid comes to 100 and the invoice is
    // settled; cancelled payments are left out.
    Decimal paid;
    for (const PaymentModel& p : co_await _payments.listPaymentsByInvoice(invoiceId, tx))
        if (p.state() != PaymentState::canceled) paid += p.amount();
    const InvoiceStatus status = computeInvoiceStatus(paid, due);
    co_await _invoices.updateInvoiceStatus(invoiceId, status, tx);
    // Returns the stored payment with its id, and a copy of the invoice in the state just written,
    // so the caller need not read either back.
    co_return InvoicePayment{stored, invoice.copyWith({.invoiceStatus = status})};
}

}  // namespace kordavel
