#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_register_service_impl.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel {

qint64 CashMath::effect(qint64 amount, MovementDirection direction, MovementKind kind,
                        CashPaymentMode paymentMode) {
    if (kind == MovementKind::openingFloat || kind == MovementKind::responsibilityTransfer ||
        paymentMode != CashPaymentMode::cash)
        return 0;
    switch (direction) {
        case MovementDirection::inflow:
            return amount;
        case MovementDirection::outflow:
            return -amount;
        case MovementDirection::none:
            return 0;
    }
    return 0;
}

SessionTotals CashRegisterService::totalsOf(const CashSession& session,
                                            const QList<CashMovement>& movements) {
    SessionTotals totals{.opening = session.openingAmount};
    for (const CashMovement& movement : movements) {
        if (movement.kind == MovementKind::openingFloat ||
            movement.kind == MovementKind::responsibilityTransfer)
            continue;
        ++totals.count;
        // A reversed movement still counts: its correction cancels it out.
        if (movement.status == MovementStatus::reversed) ++totals.reversedCount;
        if (movement.paymentMode != CashPaymentMode::cash) {
            totals.nonCash += movement.direction == MovementDirection::outflow ? -movement.amount
                                                                               : movement.amount;
            continue;
        }
        const qint64 effect = CashMath::effect(movement.amount, movement.direction, movement.kind,
                                               movement.paymentMode);
        if (effect > 0)
            totals.cashIn += effect;
        else
            totals.cashOut -= effect;
    }
    return totals;
}

std::optional<QString> CashRegisterServiceImpl::breakdownJson(
    const std::optional<CashBreakdown>& breakdown) {
    if (!breakdown) return std::nullopt;
    QJsonObject pieces;
    for (auto it = breakdown->cbegin(); it != breakdown->cend(); ++it)
        if (it.value() > 0) pieces.insert(QString::number(it.key()), it.value());
    return QString::fromUtf8(QJsonDocument(pieces).toJson(QJsonDocument::Compact));
}

}  // namespace kordavel
