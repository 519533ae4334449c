#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QHash>

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// The delivery records of orders. None of these moves stock: the flows that ship or receive
// goods move it themselves. The calls taking `in` join the caller's transaction.
class DeliveryService {
  public:
    virtual ~DeliveryService() = default;

    // Inserts the delivery and its lines; the new id. Fails with "Failed to add delivery: ...".
    virtual QCoro::Task<qint64> addDelivery(DeliveryModel delivery) = 0;
    virtual QCoro::Task<qint64> addDelivery(DeliveryModel delivery, SqlRunner& in) = 0;

    // The delivery and its lines become `sent`, each line delivering its quantity to deliver.
    // Fails with "Failed to sent delivery: ..." (a missing delivery included).
    virtual QCoro::Task<void> sentDelivery(qint64 deliveryId) = 0;
    virtual QCoro::Task<void> sentDelivery(qint64 deliveryId, SqlRunner& in) = 0;

    // A `sent` delivery and its `sent` lines become `done`, in one transaction; any other state
    // fails with "Delivery <id> is not in the sent state.".
    virtual QCoro::Task<void> markDelivered(qint64 deliveryId) = 0;
    virtual QCoro::Task<void> markDelivered(qint64 deliveryId, SqlRunner& in) = 0;

    // Per order line: what the order's deliveries of that type that are not cancelled already
    // carry (for `outgoing`, the deliveries without a type count too).
    virtual QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                              DeliveryType type,
                                                                              SqlRunner& in) = 0;
};

}  // namespace kordavel
