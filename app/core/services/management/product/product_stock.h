#pragma once

#include "core/models/decimal/decimal.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// The moves between the three running quantities of a variant: available (`Quantity`),
// reserved for confirmed sales (`reservedQuantity`) and incoming from confirmed purchases
// (`previewQuantity`).
enum class StockOperation {
    reserve,          // available - q, reserved + q; refused when less than q is available
    releaseReserved,  // reserved - q, available + q; refused when less than q is reserved
    addPreview,       // incoming + q
    releasePreview,   // incoming - q; refused when less than q is incoming
    shipReserved,     // reserved first, then what is available
    receivePreview,   // incoming - min(q, incoming), available + q
    addToStock,       // available + q
};

struct StockRequest {
    StockOperation operation = StockOperation::addToStock;
    qint64 productId = 0;
    Decimal quantity;
};

// What one request did. A request that was refused, or that shipped more than the stock held,
// is not a failure of the call: the caller shows its warning.
struct StockOutcome {
    enum class Status {
        applied,
        productMissing,  // nothing written
        notEnough,       // refused, nothing written; `held` is what was there
    };

    StockRequest request;
    Status status = Status::applied;
    // Refused: the quantity that was there (available, reserved or incoming).
    Decimal held;
    // Shipping: the units beyond reserved plus a positive available, which left no trace.
    Decimal unrecorded;

    bool complete() const { return status == Status::applied && unrecorded.isZero(); }
    // The translated warning; empty when complete.
    QString warning() const;
};

// The outcomes that did not fully happen, in request order.
QList<StockOutcome> incompleteOf(const QList<StockOutcome>& outcomes);
QStringList warningsOf(const QList<StockOutcome>& outcomes);

// A variant's figures as stored (NULL read as 0).
struct StockLevels {
    std::optional<QString> description;
    Decimal quantity;
    Decimal reserved;
    Decimal preview;
};

// The stock primitives. Every call is one read-modify-write unit, so calls started at once on
// the same variant never lose an update; the calls that take `in` join the caller's
// transaction (as a savepoint) instead of opening their own. No events, no permission checks.
class ProductStock {
  public:
    virtual ~ProductStock() = default;

    // The requests in order as one unit; their outcomes in the same order. A write failure
    // rolls all of them back and propagates.
    virtual QCoro::Task<QList<StockOutcome>> apply(QList<StockRequest> requests) = 0;
    virtual QCoro::Task<QList<StockOutcome>> apply(QList<StockRequest> requests, SqlRunner& in) = 0;

    // The ids that exist, have a catalogue and whose catalogue is not a service.
    virtual QCoro::Task<QSet<qint64>> shippableProductIds(QList<qint64> ids) = 0;
    virtual QCoro::Task<QSet<qint64>> shippableProductIds(QList<qint64> ids, SqlRunner& in) = 0;

    // The stored figures of the variants that exist among `ids`.
    virtual QCoro::Task<QHash<qint64, StockLevels>> levels(QList<qint64> ids, SqlRunner& in) = 0;

    QCoro::Task<StockOutcome> addToReservedStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> addToReservedStock(qint64 productId, Decimal quantity, SqlRunner& in);
    QCoro::Task<StockOutcome> releaseReservedStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> releaseReservedStock(qint64 productId, Decimal quantity,
                                                   SqlRunner& in);
    QCoro::Task<StockOutcome> addToPreviewStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> addToPreviewStock(qint64 productId, Decimal quantity, SqlRunner& in);
    QCoro::Task<StockOutcome> releasePreviewStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> releasePreviewStock(qint64 productId, Decimal quantity,
                                                  SqlRunner& in);
    QCoro::Task<StockOutcome> shipReservedStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> shipReservedStock(qint64 productId, Decimal quantity, SqlRunner& in);
    QCoro::Task<StockOutcome> receivePreviewStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> receivePreviewStock(qint64 productId, Decimal quantity,
                                                  SqlRunner& in);
    QCoro::Task<StockOutcome> addToStock(qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> addToStock(qint64 productId, Decimal quantity, SqlRunner& in);

  private:
    QCoro::Task<StockOutcome> one(StockOperation operation, qint64 productId, Decimal quantity);
    QCoro::Task<StockOutcome> one(StockOperation operation, qint64 productId, Decimal quantity,
                                  SqlRunner& in);
};

}  // namespace kordavel
