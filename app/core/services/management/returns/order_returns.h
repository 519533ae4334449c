#pragma once

#include "core/models/business/order_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/returns/creditable_line.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace kordavel {

class DeliveryService;
class SqlRunner;
class Transaction;

// Takes goods of credited or cancelled lines out of an order's stock bookkeeping. What is still
// reserved (a sale) or expected (a purchase) is released and recorded as cancelled on the order
// line, its pending packages cut down to match; what already left (or arrived) is expected back
// through one pending return delivery "RET-<reference>". A till ticket has no such bookkeeping:
// its goods only go back on the shelf. Both join the caller's transaction (a savepoint) and give
// back the stock moves that fell short; the rest of the work is done all the same.
class OrderReturns {
  public:
    OrderReturns(ProductStock& stock, DeliveryService& deliveries)
        : _stock(stock), _deliveries(deliveries) {}

    // Fails when the order has no id.
    QCoro::Task<QList<StockOutcome>> releaseOrReturn(OrderModel order, QList<LineTakenBack> lines,
                                                     QString reference, QDateTime date,
                                                     SqlRunner& in);
    QCoro::Task<QList<StockOutcome>> backOnShelf(QList<LineTakenBack> lines, SqlRunner& in);

    // Per order line, what the order's sent or delivered deliveries of its direction carried.
    static QCoro::Task<QHash<qint64, Decimal>> movedByOrderLine(qint64 orderId, bool purchase,
                                                                SqlRunner& in);
    // Cuts the newest pending packages of the line until they carry no more than `open`; a line
    // left with nothing is cancelled, its delivery keeps its state.
    static QCoro::Task<void> shrinkPendingPackages(qint64 orderId, qint64 orderLineId, Decimal open,
                                                   bool purchase, SqlRunner& in);

  private:
    QCoro::Task<QList<StockOutcome>> releaseOrReturnIn(const OrderModel& order,
                                                       const QList<LineTakenBack>& lines,
                                                       const QString& reference,
                                                       const QDateTime& date, Transaction& tx);
    QCoro::Task<QList<StockOutcome>> backOnShelfIn(const QList<LineTakenBack>& lines,
                                                   Transaction& tx);

    ProductStock& _stock;
    DeliveryService& _deliveries;
};

}  // namespace kordavel
