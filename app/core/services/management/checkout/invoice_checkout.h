#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// A payment recorded on an invoice, and the invoice with the state it took.
struct InvoicePayment {
    PaymentModel payment;
    InvoiceModel invoice;
};

// The road from an order to its invoice and from the invoice to its payments: `create` makes
// the draft invoice under the next invoice number, `confirm` posts the sale (or purchase),
// confirms the invoice and blocks the order, `pay` records a payment with its entry and moves
// the invoice to partly paid or paid. Each step is one transaction (a savepoint of the
// caller's with `in`); a step that fails leaves nothing, its invoice number included.
class InvoiceCheckout {
  public:
    virtual ~InvoiceCheckout() = default;

    // "Order not found: <id>"; an order that already has an invoice that is not cancelled is
    // refused with the StateError "checkout.already_invoiced", one sold at the till (a ticket that
    // is not cancelled) with "checkout.already_ticketed".
    virtual QCoro::Task<InvoiceModel> create(qint64 orderId,
                                             std::optional<QDateTime> date = std::nullopt) = 0;
    virtual QCoro::Task<InvoiceModel> create(qint64 orderId, std::optional<QDateTime> date,
                                             SqlRunner& in) = 0;

    // The invoice must carry its id, its order id and its reference. Confirming twice posts the
    // sale once.
    virtual QCoro::Task<InvoiceModel> confirm(InvoiceModel invoice) = 0;
    virtual QCoro::Task<InvoiceModel> confirm(InvoiceModel invoice, SqlRunner& in) = 0;

    // A draft invoice is confirmed first, and stays confirmed when the payment is refused. The
    // payment, its entry and the invoice's new state are written together; the amount due is
    // the order's total with its stamp duty for the invoice's payment mode.
    virtual QCoro::Task<InvoicePayment> pay(InvoiceModel invoice, Decimal amount, QDateTime date,
                                            PaymentMode mode,
                                            std::optional<QString> reference = std::nullopt) = 0;
    virtual QCoro::Task<InvoicePayment> pay(InvoiceModel invoice, Decimal amount, QDateTime date,
                                            PaymentMode mode, std::optional<QString> reference,
                                            SqlRunner& in) = 0;

    // What the invoice still asks: the amount due as `pay` counts it (the order's total with its
    // stamp duty for the invoice's payment mode) less the payments that are not cancelled, never
    // below zero.
    virtual QCoro::Task<Decimal> stillDue(InvoiceModel invoice) = 0;

    // The three steps inside a sale that has just read the order in the same transaction
    // (`in`), which they take instead of reading it again. Its state does not count.
    virtual QCoro::Task<InvoiceModel> createFrom(const OrderModel& order, QDateTime date,
                                                 SqlRunner& in) = 0;
    virtual QCoro::Task<InvoiceModel> confirmWith(InvoiceModel invoice, const OrderModel& order,
                                                  SqlRunner& in) = 0;
    virtual QCoro::Task<InvoicePayment> payWith(InvoiceModel invoice, Decimal amount,
                                                QDateTime date, PaymentMode mode,
                                                std::optional<QString> reference,
                                                const OrderModel& order, SqlRunner& in) = 0;
};

}  // namespace kordavel
