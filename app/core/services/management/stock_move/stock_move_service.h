#pragma once

#include "core/models/business/stock_move_model.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// Stock moves as records: a move and its lines say what left or entered for an order (and its
// delivery); they change no quantity, the stock primitives do.
class StockMoveService {
  public:
    virtual ~StockMoveService() = default;
    // The new move's id; the move and its lines are written together or not at all.
    virtual QCoro::Task<qint64> addStockMove(StockMoveModel move) = 0;
    virtual QCoro::Task<qint64> addStockMove(StockMoveModel move, SqlRunner& in) = 0;
};

}  // namespace kordavel
