#pragma once

#include "core/models/decimal/decimal.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

// The stock figures of one product that the journal holds but the back end has not received.
struct PendingStockFigures {
    Decimal quantity;
    Decimal reserved;
    Decimal preview;
};

// The reads of the stock-delta journal, on the runner given (the database, or one of its open
// transactions). The object must outlive the tasks it returns.
class StockDeltaJournal {
  public:
    StockDeltaJournal(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}
    explicit StockDeltaJournal(AppDatabase& database) : StockDeltaJournal(database, database) {}

    // The sums of the product's deltas that carry no server id yet, from zero.
    QCoro::Task<PendingStockFigures> pendingFigures(qint64 productId);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
