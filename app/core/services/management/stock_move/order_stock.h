#pragma once

#include "core/errors/app_exception.h"
#include "core/models/business/order_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/stock_move/order_blocking.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class DatabaseService;
class DeliveryService;
class Transaction;

// A product that an order needs more of than is available.
class StockShortage {
  public:
    StockShortage(QString label, Decimal needed, Decimal available)
        : _label(std::move(label)), _needed(std::move(needed)), _available(std::move(available)) {}
    const QString& label() const { return _label; }
    const Decimal& needed() const { return _needed; }
    const Decimal& available() const { return _available; }
    // "<label> (ordered <needed>, available <available>)" in the current language.
    QString toString() const;

  private:
    QString _label;
    Decimal _needed;
    Decimal _available;
};

// A sale that the available stock cannot cover; its message lists every short product, in the
// order they were examined. Its key is "stock.insufficient", its text read in the current
// language when asked for (the lines are "stock.shortage_line"); the detail is English.
class InsufficientStockException : public AppException {
  public:
    explicit InsufficientStockException(QList<StockShortage> shortages);
    const QList<StockShortage>& shortages() const { return _shortages; }
    QString message() const override;

  private:
    QList<StockShortage> _shortages;
};

// Quantities per product, kept in the order the products first came.
class ProductQuantities {
  public:
    void add(qint64 productId, const Decimal& quantity);
    // 0 for a product not held.
    Decimal value(qint64 productId) const { return _values.value(productId); }
    bool contains(qint64 productId) const { return _values.contains(productId); }
    const QList<qint64>& products() const { return _products; }
    bool isEmpty() const { return _products.isEmpty(); }
    qsizetype size() const { return _products.size(); }

  private:
    QList<qint64> _products;
    QHash<qint64, Decimal> _values;
};

// The delivery of a hand-over, and the stock moves of it that did not fully happen.
struct HandOverResult {
    qint64 deliveryId = 0;
    QList<StockOutcome> shortfalls;
};

// The stock effect of an order's life: confirming it (a sale reserves, a purchase expects),
// changing its lines while confirmed, shipping what is left, packaging it into a pending
// delivery and handing it over in one step. Only products of stock catalogues count. Every
// operation is one transaction (a savepoint of the caller's when given `in`), so a shortage
// check and the reservations it allows cannot interleave with another order's. The moves that
// fell short (a release beyond what is reserved, a shipment beyond the stock) are returned.
class OrderStock {
  public:
    OrderStock(DatabaseService& database, ProductStock& stock, DeliveryService& deliveries,
               OrderBlocking& invoices)
        : _database(database), _stock(stock), _deliveries(deliveries), _invoices(invoices) {}

    // InsufficientStockException for a sale the stock cannot cover; then nothing is reserved.
    QCoro::Task<QList<StockOutcome>> onConfirm(OrderModel order);
    QCoro::Task<QList<StockOutcome>> onConfirm(OrderModel order, SqlRunner& in);
    // Moves the difference per product; only an increase of a sale is checked.
    QCoro::Task<QList<StockOutcome>> onLinesChanged(OrderModel order,
                                                    QList<OrderLineModel> oldLines,
                                                    QList<OrderLineModel> newLines);
    QCoro::Task<QList<StockOutcome>> onLinesChanged(OrderModel order,
                                                    QList<OrderLineModel> oldLines,
                                                    QList<OrderLineModel> newLines, SqlRunner& in);

    // Quantity minus cancelled quantity per stock product, summed over the lines.
    QCoro::Task<ProductQuantities> goodsByProduct(QList<OrderLineModel> lines, SqlRunner& in);
    // The products needing more than is available (a missing product has 0).
    QCoro::Task<QList<StockShortage>> shortages(ProductQuantities goods,
                                                QHash<qint64, QString> labels, SqlRunner& in);
    // Per stock product, what is ordered and not yet sent or delivered (more than 0 only).
    QCoro::Task<ProductQuantities> remaining(OrderModel order);
    QCoro::Task<ProductQuantities> remaining(OrderModel order, SqlRunner& in);

    // Ships (a sale) or receives (a purchase) what remains.
    QCoro::Task<QList<StockOutcome>> shipRemaining(OrderModel order);
    QCoro::Task<QList<StockOutcome>> shipRemaining(OrderModel order, SqlRunner& in);

    // A pending outgoing delivery of what is not packaged yet; none when nothing is left.
    QCoro::Task<std::optional<qint64>> package(OrderModel order, QString deliveryRef);
    QCoro::Task<std::optional<qint64>> package(OrderModel order, QString deliveryRef,
                                               SqlRunner& in);

    // A delivery sent and delivered at once, its goods shipped or received and the order
    // blocked; none (nothing written) when nothing is left to hand over.
    QCoro::Task<std::optional<HandOverResult>> handOver(OrderModel order, QString deliveryRef);
    QCoro::Task<std::optional<HandOverResult>> handOver(OrderModel order, QString deliveryRef,
                                                        SqlRunner& in);

    // Per product, the trimmed description of the last line that has one.
    static QHash<qint64, QString> labels(const QList<OrderLineModel>& lines);

  private:
    struct OpenLine {
        qint64 lineId;
        qint64 productId;
        Decimal open;
    };

    QCoro::Task<QList<StockOutcome>> confirmIn(const OrderModel& order, Transaction& tx);
    QCoro::Task<QList<StockOutcome>> changeIn(const OrderModel& order,
                                              const QList<OrderLineModel>& oldLines,
                                              const QList<OrderLineModel>& newLines,
                                              Transaction& tx);
    QCoro::Task<QList<StockOutcome>> shipIn(const OrderModel& order, Transaction& tx);
    QCoro::Task<std::optional<qint64>> packageIn(const OrderModel& order, const QString& ref,
                                                 Transaction& tx);
    QCoro::Task<std::optional<HandOverResult>> handOverIn(const OrderModel& order,
                                                          const QString& ref, Transaction& tx);
    QCoro::Task<ProductQuantities> movedByProduct(qint64 orderId, bool purchase, SqlRunner& in);
    QCoro::Task<QList<OpenLine>> openLines(const OrderModel& order, DeliveryType type,
                                           SqlRunner& in);

    DatabaseService& _database;
    ProductStock& _stock;
    DeliveryService& _deliveries;
    OrderBlocking& _invoices;
};

}  // namespace kordavel
