/*
 * Value types for a stock move: a header naming its order and date, with a list of lines that each
 * pair a product with a quantity. Callers fill Fields, pass it to the constructor and from then on
 * only read.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace kordavel {

// A line has no direction of its own. The move around it holds one for all its lines, so goods in
// and goods out need separate moves.
class StockMoveLineModel {
  public:
    StockMoveLineModel(Decimal quantity, qint64 productId)
        : _quantity(std::move(quantity)), _productId(productId) {}
    const Decimal& quantity() const { return _quantity; }
    qint64 productId() const { return _productId; }

  private:
    Decimal _quantity;
    qint64 _productId;
};

// Goods coming in (directionIn) or going out (directionOut) for an order.
class StockMoveModel {
  public:
    struct Fields {
        StockMoveDirection direction = StockMoveDirection::directionOut;
        qint64 orderId = 0;
        // Empty when no delivery is given; orderId has no empty state and stays 0 until the caller
        // sets it.
        std::optional<qint64> deliveryId{};
        QDateTime moveDate{};
        QList<StockMoveLineModel> lines{};
    };

    explicit StockMoveModel(Fields fields) : _f(std::move(fields)) {}

    StockMoveDirection direction() const { return _f.direction; }
    qint64 orderId() const { return _f.orderId; }
    const std::optional<qint64>& deliveryId() const { return _f.deliveryId; }
    const QDateTime& moveDate() const { return _f.moveDate; }
    const QList<StockMoveLineModel>& lines() const { return _f.lines; }

  private:
    Fields _f;
};

}  // namespace kordavel
