#pragma once

#include "core/models/business/order_model.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/invoice/invoice_service.h"

#include <QCoro/QCoroTask>

#include <utility>

namespace kordavel {

namespace numbered_order_detail {

inline QCoro::Task<std::pair<qint64, QString>> insertIn(InvoiceService& invoices,
                                                        CurrentContextService& context,
                                                        OrderModel::Fields fields,
                                                        Transaction& tx) {
    const QString reference = co_await context.takeReference(DocumentCounter::order, tx);
    fields.orderRef = reference;
    const qint64 id = co_await invoices.addOrder(OrderModel(std::move(fields)), tx);
    co_return std::pair<qint64, QString>(id, reference);
}

}  // namespace numbered_order_detail

// Stores a new order under the next order reference, taken in the same transaction: two
// documents stored at once never share a number, and a failed insert consumes none. The id and
// the reference.
inline QCoro::Task<std::pair<qint64, QString>> addNumberedOrder(DatabaseService& database,
                                                                InvoiceService& invoices,
                                                                CurrentContextService& context,
                                                                OrderModel::Fields fields) {
    co_return co_await database.database().transaction(
        [&invoices, &context, &fields](Transaction& tx) {
            return numbered_order_detail::insertIn(invoices, context, fields, tx);
        });
}

}  // namespace kordavel
