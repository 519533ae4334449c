#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/business/order_model.h"
#include "core/services/management/stock_move/order_stock.h"

#include <QDateTime>
#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class CurrentContextService;
class DatabaseService;
class DeliveryService;
class ProductStock;

struct OrderDeliveryServices {
    DatabaseService& database;
    DeliveryService& deliveries;
    ProductStock& stock;
    CurrentContextService& context;
};

// The deliveries an order's screens make. Each takes its delivery reference in the transaction
// that stores the delivery, so two deliveries never share a number and a failed one uses none.

// One pending delivery of what the order's deliveries of its type that are not cancelled do not
// carry yet (ordered less cancelled less packed, services never), addressed to the partner's
// default address; none when nothing is left. Read and written in one transaction, so two
// packings cannot both take the same goods.
QCoro::Task<std::optional<qint64>> packRemaining(OrderDeliveryServices services, OrderModel order,
                                                 QDateTime date);

// The hand-over of what is left (OrderStock::handOver) under the next delivery reference; none,
// and no reference used, when nothing was left.
QCoro::Task<std::optional<HandOverResult>> handOverNumbered(OrderDeliveryServices services,
                                                            OrderStock& stock, OrderModel order);

// What the order's lines send, each line's quantity less what was cancelled (services never).
QCoro::Task<QList<DeliveryLineModel>> deliveryLinesOf(OrderDeliveryServices services,
                                                      OrderModel order);

// A new pending delivery of the order's lines, outgoing for a sale and incoming for a purchase;
// a sale without an address given goes to the order's delivery address. Its id.
QCoro::Task<qint64> addNumberedDelivery(OrderDeliveryServices services, OrderModel order,
                                        std::optional<qint64> address, QDateTime date);

}  // namespace kordavel
