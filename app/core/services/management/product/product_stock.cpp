/*
 * Turns stock outcomes into warnings and offers each stock move as a named call. Every named call
 * builds a one-element request list through `one` and hands it to the virtual `apply`, which does
 * the actual work, so the moves share a single path whether or not the caller supplies a runner.
 * The outcomes that come back can then be filtered or translated for display.
 */
#include "core/services/management/product/product_stock.h"

#include "core/services/localization/localization.h"

namespace kordavel {

QString StockOutcome::warning() const {
    if (complete()) return {};
    const QString product = QString::number(request.productId);
    const QString requested = request.quantity.toString();
    // A missing product is tested first because no held figure applies to it.
    if (status == Status::productMissing)
        return translate(QStringLiteral("stock.warn.product_missing"), {{"product", product}});
    // Reserving 5 when 3 are available is refused with `held` 3, so the text receives requested 5
    // and held 3.
    if (status == Status::notEnough) {
        QString key;
        switch (request.operation) {
            case StockOperation::reserve:
                key = QStringLiteral("stock.warn.not_enough_available");
                break;
            case StockOperation::releaseReserved:
                key = QStringLiteral("stock.warn.not_enough_reserved");
                break;
            // Of the remaining operations only `releasePreview` can be refused, hence the incoming
            // wording. A new refusable operation needs its own case, or it would be reported as a
            // shortage of incoming stock.
            default:
                key = QStringLiteral("stock.warn.not_enough_incoming");
                break;
        }
        return translate(
            key, {{"product", product}, {"requested", requested}, {"held", held.toString()}});
    }
    // Reached only when the status is `applied` but `unrecorded` is not zero. Shipping 10 with 4
    // reserved and 3 available leaves 3 unrecorded.
    return translate(
        QStringLiteral("stock.warn.shipped_beyond_stock"),
        {{"product", product}, {"requested", requested}, {"unrecorded", unrecorded.toString()}});
}

QList<StockOutcome> incompleteOf(const QList<StockOutcome>& outcomes) {
    QList<StockOutcome> incomplete;
    for (const StockOutcome& outcome : outcomes)
        if (!outcome.complete()) incomplete.append(outcome);
    return incomplete;
}

// Uses the same filter and order as `incompleteOf`, so for the same input the entries of both
// lists match by index.
QStringList warningsOf(const QList<StockOutcome>& outcomes) {
    QStringList warnings;
    for (const StockOutcome& outcome : outcomes)
        if (!outcome.complete()) warnings.append(outcome.warning());
    return warnings;
}

QCoro::Task<StockOutcome> ProductStock::one(StockOperation operation, qint64 productId,
                                            Decimal quantity) {
    QList<StockRequest> requests;
    requests.append(StockRequest{operation, productId, std::move(quantity)});
    const QList<StockOutcome> outcomes = co_await apply(std::move(requests));
    // `first()` requires a non-empty list, so every `apply` implementation must return an outcome
    // for the single request.
    co_return outcomes.first();
}

QCoro::Task<StockOutcome> ProductStock::one(StockOperation operation, qint64 productId,
                                            Decimal quantity, SqlRunner& in) {
    QList<StockRequest> requests;
    requests.append(StockRequest{operation, productId, std::move(quantity)});
    const QList<StockOutcome> outcomes = co_await apply(std::move(requests), in);
    co_return outcomes.first();
}

// The generated methods are plain functions that return the task of `one` directly, moving the
// quantity into it, so no extra coroutine frame is created.
#define KORDAVEL_STOCK_PRIMITIVE(name, operation)                                      \
    QCoro::Task<StockOutcome> ProductStock::name(qint64 productId, Decimal quantity) { \
        return one(StockOperation::operation, productId, std::move(quantity));         \
    }                                                                                  \
    QCoro::Task<StockOutcome> ProductStock::name(qint64 productId, Decimal quantity,   \
                                                 SqlRunner& in) {                      \
        return one(StockOperation::operation, productId, std::move(quantity), in);     \
    }

// The first argument is the method name and the second the `StockOperation` enumerator. A
// mismatched pair still compiles and would silently perform another move.
KORDAVEL_STOCK_PRIMITIVE(addToReservedStock, reserve)
KORDAVEL_STOCK_PRIMITIVE(releaseReservedStock, releaseReserved)
KORDAVEL_STOCK_PRIMITIVE(addToPreviewStock, addPreview)
KORDAVEL_STOCK_PRIMITIVE(releasePreviewStock, releasePreview)
KORDAVEL_STOCK_PRIMITIVE(shipReservedStock, shipReserved)
KORDAVEL_STOCK_PRIMITIVE(receivePreviewStock, receivePreview)
KORDAVEL_STOCK_PRIMITIVE(addToStock, addToStock)

#undef KORDAVEL_STOCK_PRIMITIVE

}  // namespace kordavel
