#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

namespace kordavel {

// The status an invoice takes from what was paid on it: nothing paid is confirmed, the total or
// more is paid, anything between is partly paid. Cancelled invoices never come here.
InvoiceStatus computeInvoiceStatus(const Decimal& paid, const Decimal& total);

}  // namespace kordavel
