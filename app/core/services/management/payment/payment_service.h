#pragma once

#include "core/models/business/payment_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/pagination.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// One row of the payment list: the payment, its partner's display name and the reference of the
// invoice it pays (none when the row is missing).
struct PaymentListEntry {
    PaymentModel payment;
    std::optional<QString> partnerName;
    std::optional<QString> invoiceRef;
};

// Payments against invoices. Storing one posts nothing and leaves the invoice's state alone:
// the checkout does both, in the same transaction.
class PaymentService {
  public:
    virtual ~PaymentService() = default;

    // Stores the payment when it fits in what is still due (`amountDue` minus the payments of
    // the invoice that are not cancelled), checked and written in one transaction; the payment
    // with its new id. Refused with the translated "pay.exceeds" text beyond it.
    virtual QCoro::Task<PaymentModel> addPayment(Decimal amountDue, PaymentModel payment) = 0;
    virtual QCoro::Task<PaymentModel> addPayment(Decimal amountDue, PaymentModel payment,
                                                 SqlRunner& in) = 0;

    // Every payment of the invoice, cancelled ones included.
    virtual QCoro::Task<QList<PaymentModel>> listPaymentsByInvoice(qint64 invoiceId) = 0;
    virtual QCoro::Task<QList<PaymentModel>> listPaymentsByInvoice(qint64 invoiceId,
                                                                   SqlRunner& in) = 0;

    // One page (from 0), newest payment date first.
    virtual QCoro::Task<Pagination<PaymentListEntry>> listPayments(int page, int pageSize) = 0;
};

}  // namespace kordavel
