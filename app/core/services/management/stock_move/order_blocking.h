#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// What the order stock needs of the sales documents: blocking an order once its goods have left,
// in the caller's transaction. The invoice service answers it.
class OrderBlocking {
  public:
    virtual ~OrderBlocking() = default;
    virtual QCoro::Task<void> blockOrder(qint64 orderId, SqlRunner& in) = 0;
};

}  // namespace kordavel
