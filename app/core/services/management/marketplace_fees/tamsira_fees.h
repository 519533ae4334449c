#pragma once

#include "core/models/decimal/decimal.h"

#include <QList>
#include <QMap>

#include <QCoro/QCoroTask>

namespace kordavel {

class AppDatabase;

// What the marketplace took and billed, over the whole company.
struct TamsiraFeeTotals {
    Decimal commission;
    // The operator's invoices to the company, paid and not yet paid.
    Decimal invoicedDeducted;
    Decimal invoicedOwed;
    Decimal deliveryBilled;
    // Sales invoices carrying a commission or a delivery-fee line.
    int invoiceCount = 0;

    Decimal invoiced() const { return invoicedDeducted + invoicedOwed; }
    bool isEmpty() const { return invoiceCount == 0 && invoiced().isZero(); }
};

struct TamsiraInvoiceFees {
    Decimal commission;
    Decimal delivery;
};

// The marketplace's fees, computed from the sales tables when asked.
class TamsiraFees {
  public:
    static QCoro::Task<TamsiraFeeTotals> totals(AppDatabase& db);
    // Per invoice id: the invoices with a commission in id order, then those with only
    // delivery fees.
    struct InvoiceFees {
        qint64 invoiceId;
        TamsiraInvoiceFees fees;
    };
    static QCoro::Task<QList<InvoiceFees>> byInvoice(AppDatabase& db);

    // How the delivery-fee lines of the marketplace's orders begin.
    static constexpr const char* kDeliveryFeePattern = "Frais de livraison Tamsira%";
};

}  // namespace kordavel
