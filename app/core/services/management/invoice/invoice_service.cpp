#include "core/services/management/invoice/invoice_service.h"

namespace kordavel {

InvoiceLineModel invoiceLineOf(const OrderLineModel& line) {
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
