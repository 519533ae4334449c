#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enum_support.h"
#include "core/models/enums/enums.h"

#include <QHash>
#include <QList>

#include <QCoro/QCoroTask>

namespace kordavel {

class DatabaseService;
class ProductStock;

// How far an order has been delivered; computed when asked, never stored. Labels are
// "enum.order_progress.<sell|buy>.<name>" (orderProgressLabel).
KORDAVEL_ENUM(OrderProgress, draft, confirmed, toDeliver, partiallyDelivered, delivered, completed,
              canceled)

// The delivery progress of a page of orders, in four queries whatever their number.
class OrderProgressService {
  public:
    OrderProgressService(DatabaseService& database, ProductStock& stock)
        : _database(database), _stock(stock) {}

    // One entry per id that has an order.
    QCoro::Task<QHash<qint64, OrderProgress>> of(QList<qint64> orderIds);

    // The rule: the order's state, its ordered and delivered quantities per stock product, and
    // whether goods of it are on their way.
    static OrderProgress progress(OrderStatus state, const QHash<qint64, Decimal>& ordered,
                                  const QHash<qint64, Decimal>& delivered, bool onTheWay);

  private:
    DatabaseService& _database;
    ProductStock& _stock;
};

}  // namespace kordavel
