/*
 * Declares the delivery service that works on the application's database. Many operations come in
 * two forms: one stands alone, the other takes an SqlRunner so that a caller such as
 * DeliveryLifeCycle can join several calls in a single transaction. The private write steps ask
 * for a Transaction in their signature, which keeps them from being called on a plain runner.
 * Between calls the object holds no delivery data, only references to the services it was given.
 */
#pragma once

#include "core/services/database/queries/paged_query.h"
#include "core/services/management/delivery/delivery_service.h"

namespace kordavel {

class BusService;
class DatabaseService;
class ResourcesService;
class Transaction;

// Callers holding an open transaction must use the SqlRunner overloads, so that their reads and
// writes go through that same transaction.
class DeliveryServiceImpl : public DeliveryService {
  public:
    // Stores references without taking ownership: the three services must outlive this object and
    // its running tasks, which reach them through it after each suspension.
    DeliveryServiceImpl(BusService& bus, DatabaseService& database, ResourcesService& resources)
        : _bus(bus), _database(database), _resources(resources) {}

    // Arguments come by value because a coroutine can suspend: the copies live in its frame, while
    // a reference to a caller's temporary could dangle.
    QCoro::Task<Pagination<DeliveryModel>> fetchDelivery(std::optional<QDateTime> date,
                                                         std::optional<QString> reference,
                                                         std::optional<QString> state, int page,
                                                         int pageSize, QList<SortingProperty> sorts,
                                                         DeliveryType type) override;
    // The list's filters on a query over "Delivery" d.
    static void applyFilterDelivery(PagedQuery& query, const std::optional<QDateTime>& date,
                                    const std::optional<QString>& reference,
                                    const std::optional<QString>& state, DeliveryType type);
    // The list's sort terms, through the query's allowed keys.
    static QList<PagedQuery::SortKey> applySortDelivery(const QList<SortingProperty>& sorts);

    // DeliveryLifeCycle takes an empty result for a delivery that does not exist, so test it
    // before use.
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64 deliveryId) override;
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64 deliveryId,
                                                          SqlRunner& in) override;
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64 orderId) override;
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64 orderId,
                                                                   SqlRunner& in) override;
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64 orderId) override;
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64 orderId,
                                                                       SqlRunner& in) override;

    QCoro::Task<qint64> addDelivery(DeliveryModel delivery) override;
    QCoro::Task<qint64> addDelivery(DeliveryModel delivery, SqlRunner& in) override;
    QCoro::Task<void> updateDelivery(DeliveryModel delivery) override;
    // Expects the full list of lines, unchanged ones included. Line ids read before this call are
    // stale after it, since storing gives the lines new ids.
    QCoro::Task<void> updateDelivery(DeliveryModel delivery, SqlRunner& in) override;
    // Has no form without a runner: the caller decides which transaction the new lines belong to.
    QCoro::Task<void> insertNewDeliveryLines(qint64 deliveryId, QList<DeliveryLineModel> lines,
                                             SqlRunner& in) override;

    QCoro::Task<void> cancelDelivery(qint64 deliveryId) override;
    QCoro::Task<void> cancelDelivery(qint64 deliveryId, SqlRunner& in) override;
    QCoro::Task<void> sentDelivery(qint64 deliveryId) override;
    QCoro::Task<void> sentDelivery(qint64 deliveryId, SqlRunner& in) override;
    QCoro::Task<void> markDelivered(qint64 deliveryId) override;
    QCoro::Task<void> markDelivered(qint64 deliveryId, SqlRunner& in) override;

    QCoro::Task<void> setParcelWeight(qint64 deliveryId, std::optional<Decimal> weight) override;
    QCoro::Task<void> forgetCarrierShipment(qint64 deliveryId) override;

    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                      DeliveryType type) override;
    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64 orderId,
                                                                      DeliveryType type,
                                                                      SqlRunner& in) override;
    QCoro::Task<bool> deliveryHasReturnedLine(qint64 deliveryId) override;

  private:
    // Takes its filters by reference, so they must stay alive until the task has finished.
    QCoro::Task<Pagination<DeliveryModel>> fetchIn(const std::optional<QDateTime>& date,
                                                   const std::optional<QString>& reference,
                                                   const std::optional<QString>& state, int page,
                                                   int pageSize,
                                                   const QList<SortingProperty>& sorts,
                                                   DeliveryType type);
    QCoro::Task<qint64> addIn(const DeliveryModel& delivery, Transaction& tx);
    QCoro::Task<void> updateIn(const DeliveryModel& delivery, Transaction& tx);
    // The bool stays inside the class, as both cancelDelivery forms return void.
    QCoro::Task<bool> cancelIn(qint64 deliveryId, Transaction& tx);
    // Static, so it works on the transaction alone and cannot reach the bus or the resources.
    static QCoro::Task<void> sentIn(qint64 deliveryId, Transaction& tx);
    static QCoro::Task<void> markDeliveredIn(qint64 deliveryId, Transaction& tx);

    BusService& _bus;
    DatabaseService& _database;
    ResourcesService& _resources;
};

}  // namespace kordavel
