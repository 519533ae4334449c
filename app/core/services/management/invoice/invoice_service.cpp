/*
 * Holds the parts of the invoice service that need no database: the sort keys, taken from the
 * query class that builds the listings so that both agree, and the conversion of an order line
 * into an invoice line.
 */
#include "core/services/management/invoice/invoice_service.h"

#include "core/services/management/invoice/sales_document_queries.h"

namespace kordavel {

QStringList InvoiceService::orderSortKeys() {
    return SalesDocumentQueries::orderSortKeys();
}

QStringList InvoiceService::invoiceSortKeys() {
    return SalesDocumentQueries::invoiceSortKeys();
}

InvoiceLineModel invoiceLineOf(const OrderLineModel& line) {
    // The total is copied, not worked out again, so the bill matches the order to the last digit.
    // The order line id is the link back to what was billed.
    return InvoiceLineModel({.productId = line.productId(),
                             .description = line.description(),
                             .quantity = line.quantity(),
                             .discount = line.discount(),
                             .unitOfMesure = line.unitOfMesure().value_or(UnitOfMesure::unit),
                             .unitPrice = line.unitPrice().value_or(Decimal()),
                             .taxIds = line.taxIds(),
                             .totalAmount = line.totalAmount(),
                             .orderLineID = line.id()});
}

}  // namespace kordavel
