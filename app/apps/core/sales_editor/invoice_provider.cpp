/*
 * Guards the editor, awaits the checkout, and only then sets the returned invoice. Confirming an
 * invoice, or paying one that was still a draft, also blocks the order it belongs to. The two
 * lookups pass the answer through and leave the editor alone.
 */
#include "apps/core/sales_editor/invoice_provider.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/invoice/invoice_service.h"

#include <QPointer>

namespace kordavel {

InvoiceProvider::InvoiceProvider(InvoiceService& invoices, InvoiceCheckout& checkout,
                                 OrderProvider& editor, QObject* parent)
    : QObject(parent), _invoices(invoices), _checkout(checkout), _editor(editor) {}

QCoro::Task<void> InvoiceProvider::addInvoice(qint64 orderId) {
    // The editor may be destroyed while the checkout is awaited; the pointer then reads null and
    // nothing is written.
    QPointer<OrderProvider> editor(&_editor);
    InvoiceModel invoice = co_await _checkout.create(orderId);
    if (editor) editor->setInvoice(std::move(invoice));
}

QCoro::Task<void> InvoiceProvider::confirmInvoice(InvoiceModel invoice) {
    QPointer<OrderProvider> editor(&_editor);
    InvoiceModel confirmed = co_await _checkout.confirm(std::move(invoice));
    if (!editor) co_return;
    // Read before the move below, which may leave the invoice empty.
    const bool ofOrder = confirmed.orderID().has_value();
    editor->setInvoice(std::move(confirmed));
    if (ofOrder) editor->setOrderState(OrderStatus::blocked);
}

QCoro::Task<PaymentModel> InvoiceProvider::recordPayment(Decimal amount, QDateTime date,
                                                         InvoiceModel invoice, PaymentMode mode) {
    QPointer<OrderProvider> editor(&_editor);
    // Both facts are taken before the invoice is moved away. An invoice already past draft leaves
    // the order's state as it is.
    const bool wasDraft = invoice.invoiceStatus() == InvoiceStatus::draft;
    const bool ofOrder = invoice.orderID().has_value();
    InvoicePayment paid = co_await _checkout.pay(std::move(invoice), amount, date, mode);
    if (editor) {
        if (wasDraft && ofOrder) editor->setOrderState(OrderStatus::blocked);
        editor->setInvoice(paid.invoice);
    }
    // Returned even when the editor is gone: the caller still gets its payment.
    co_return paid.payment;
}

QCoro::Task<std::optional<InvoiceModel>> InvoiceProvider::getInvoiceByOrder(qint64 orderId) {
    co_return co_await _invoices.getInvoiceByOrderId(orderId);
}

QCoro::Task<Decimal> InvoiceProvider::stillDue(InvoiceModel invoice) {
    co_return co_await _checkout.stillDue(std::move(invoice));
}

}  // namespace kordavel
