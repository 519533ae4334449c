/*
 * Declares the StockMoveService that writes through the database service given at construction,
 * held by reference, so that service must outlive this object.
 */
#pragma once

#include "core/services/management/stock_move/stock_move_service.h"

namespace kordavel {

class DatabaseService;

class StockMoveServiceImpl : public StockMoveService {
  public:
    explicit StockMoveServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<qint64> addStockMove(StockMoveModel move) override;
    QCoro::Task<qint64> addStockMove(StockMoveModel move, SqlRunner& in) override;

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
