#pragma once

#include "core/services/management/product/product_stock.h"

namespace kordavel {

class DatabaseService;

// The primitives on the `Product` rows: each batch of requests is one unit of work on the
// connection's thread, every figure read and written inside it, so nothing interleaves between
// a read and its write and the decimals stay exact (SQLite would add the texts as doubles).
class ProductStockImpl : public ProductStock {
  public:
    explicit ProductStockImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<QList<StockOutcome>> apply(QList<StockRequest> requests) override;
    QCoro::Task<QList<StockOutcome>> apply(QList<StockRequest> requests, SqlRunner& in) override;
    QCoro::Task<QSet<qint64>> shippableProductIds(QList<qint64> ids) override;
    QCoro::Task<QSet<qint64>> shippableProductIds(QList<qint64> ids, SqlRunner& in) override;
    QCoro::Task<QHash<qint64, StockLevels>> levels(QList<qint64> ids, SqlRunner& in) override;

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
