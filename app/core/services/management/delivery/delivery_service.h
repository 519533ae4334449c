#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/pagination.h"
#include "core/models/sorting_property.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// The delivery records of orders. None of these moves stock: the flows that ship or receive
// goods move it themselves. The calls taking `in` join the caller's transaction; every write of
// a header with its lines is one transaction (a savepoint inside the caller's).
class DeliveryService {
  public:
    virtual ~DeliveryService() = default;

    // The fields `fetchDelivery` sorts by: "deliveryDate" (or "date"), "deliveryRef" and
    // "state"; any other fails the listing.
    static QStringList deliverySortKeys();
    // One page of the deliveries of that type that are not cancelled, sorted before the page
    // is cut, each with its address and lines. `date` matches the same instant; `reference` and
    // `state` match contained text. Fails with "Failed to fetch deliveries: ...".
    virtual QCoro::Task<Pagination<DeliveryModel>> fetchDelivery(std::optional<QDateTime> date,
                                                                 std::optional<QString> reference,
                                                                 std::optional<QString> state,
                                                                 int page, int pageSize,
                                                                 QList<SortingProperty> sorts,
                                                                 DeliveryType type) = 0;

    // The delivery with all its lines (no address), or none. Fails with "Failed to get delivery
    // with ID:<id> ...".
    virtual QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64 deliveryId) = 0;
    virtual QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64 deliveryId,
                                                                  SqlRunner& in) = 0;
    // The order's delivery with its own lines: the first by id that is neither cancelled nor a
    // return, else the first cancelled one, else its first return; none without any. Fails with
    // "Failed to get delivery with orderID:<id> ...".
    virtual QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64 orderId) = 0;
    virtual QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64 orderId,
                                                                           SqlRunner& in) = 0;
    // Every delivery and return of the order, headers only, by id.
    virtual QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64 orderId) = 0;
    virtual QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64 orderId,
                                                                               SqlRunner& in) = 0;

    // Inserts the delivery and its lines; the new id. Fails with "Failed to add delivery: ...".
    virtual QCoro::Task<qint64> addDelivery(DeliveryModel delivery) = 0;
    virtual QCoro::Task<qint64> addDelivery(DeliveryModel delivery, SqlRunner& in) = 0;
    // Rewrites the header's set fields; a non-empty line list replaces the stored lines (with
    // new ids), an empty one leaves them. Fails with "Failed to update delivery: ...".
    virtual QCoro::Task<void> updateDelivery(DeliveryModel delivery) = 0;
    virtual QCoro::Task<void> updateDelivery(DeliveryModel delivery, SqlRunner& in) = 0;
    // Stores the lines under the delivery, every column as the models hold it.
    virtual QCoro::Task<void> insertNewDeliveryLines(qint64 deliveryId,
                                                     QList<DeliveryLineModel> lines,
                                                     SqlRunner& in) = 0;

    // The delivery and every line become `canceled`; fires DeliveryCancelledEvent after the
    // commit. Fails with "Failed to cancelled delivery: ..." when there is nothing of that id.
    virtual QCoro::Task<void> cancelDelivery(qint64 deliveryId) = 0;
    virtual QCoro::Task<void> cancelDelivery(qint64 deliveryId, SqlRunner& in) = 0;
    // The delivery and its lines become `sent`, each line delivering its quantity to deliver.
    // Fails with "Failed to sent delivery: ..." (a missing delivery included).
    virtual QCoro::Task<void> sentDelivery(qint64 deliveryId) = 0;
    virtual QCoro::Task<void> sentDelivery(qint64 deliveryId, SqlRunner& in) = 0;
    // A `sent` delivery and its `sent` lines become `done`, in one transaction; any other state
    // fails with "Delivery <id> is not in the sent state.".
    virtual QCoro::Task<void> markDelivered(qint64 deliveryId) = 0;
    virtual QCoro::Task<void> markDelivered(qint64 deliveryId, SqlRunner& in) = 0;

    // Stores the parcel weight when it is above 0, clears it otherwise. A delivery that is not
    // stored fails with "Delivery with ID <id> not found.", as below.
    virtual QCoro::Task<void> setParcelWeight(qint64 deliveryId, std::optional<Decimal> weight) = 0;
    // Clears the cost, tracking reference and driver of a booked shipment; the carrier, method,
    // weight and state stay, so that it can be booked again with the same carrier.
    virtual QCoro::Task<void> forgetCarrierShipment(qint64 deliveryId) = 0;

    // Per order line: what the order's deliveries of that type that are not cancelled already
    // carry (for `outgoing`, the deliveries without a type count too).
    virtual QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(
        qint64 orderId, DeliveryType type) = 0;
    virtual QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                              DeliveryType type,
                                                                              SqlRunner& in) = 0;
    // Whether a line of the delivery was returned; false for an unknown id.
    virtual QCoro::Task<bool> deliveryHasReturnedLine(qint64 deliveryId) = 0;
};

}  // namespace kordavel
