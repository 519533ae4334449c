/*
 * Derives an invoice's status by comparing the amount paid with the total.
 */
#include "core/helpers/invoice_status_helper.h"

namespace kordavel {

InvoiceStatus computeInvoiceStatus(const Decimal& paid, const Decimal& total) {
    // Tested first, so a zero total with nothing paid is confirmed, not paid.
    if (paid.sign() <= 0) return InvoiceStatus::confirmed;
    if (paid >= total) return InvoiceStatus::paid;
    return InvoiceStatus::partiallyPaid;
}

}  // namespace kordavel
