#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class InvoiceCheckout;
class InvoiceService;
class OrderProvider;

// The editor's invoice operations: they run through the invoice checkout and write what it
// answers back into the editor's record. A failure reaches the caller with the record as it was.
class InvoiceProvider : public QObject {
    Q_OBJECT

  public:
    InvoiceProvider(InvoiceService& invoices, InvoiceCheckout& checkout, OrderProvider& editor,
                    QObject* parent = nullptr);

    QCoro::Task<void> addInvoice(qint64 orderId);
    QCoro::Task<void> confirmInvoice(InvoiceModel invoice);
    QCoro::Task<PaymentModel> recordPayment(Decimal amount, QDateTime date, InvoiceModel invoice,
                                            PaymentMode mode);
    QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrder(qint64 orderId);
    // What the invoice still asks, stamp duty included, as the payment is checked against it.
    QCoro::Task<Decimal> stillDue(InvoiceModel invoice);

  private:
    InvoiceService& _invoices;
    InvoiceCheckout& _checkout;
    OrderProvider& _editor;
};

}  // namespace kordavel
