#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// Orders and invoices as stored documents.
class InvoiceService {
  public:
    virtual ~InvoiceService() = default;

    // Sets the order's state to `blocked`, whatever it was; a missing order is no error. Fails
    // with "Failed to block order: ...".
    virtual QCoro::Task<void> blockOrder(qint64 orderId) = 0;
    virtual QCoro::Task<void> blockOrder(qint64 orderId, SqlRunner& in) = 0;
};

}  // namespace kordavel
