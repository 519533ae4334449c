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

class StockDeltaJournal {
  public:
    // The sums of the product's deltas that carry no server id yet, from zero.
    static QCoro::Task<PendingStockFigures> pendingFigures(AppDatabase& database, SqlRunner& runner,
                                                           qint64 productId);
};

}  // namespace kordavel
