/*
 * Turns stored movements into signed drawer amounts and session totals, and holds the amount
 * limits and the JSON form of a breakdown. totalsOf walks a session's movements, asks
 * CashMath::effect for the sign of each cash one and gathers the other payment modes in nonCash,
 * which theoretical leaves out. Nothing here reads the database or keeps state between calls.
 */
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/models/cash/cash_exception.h"
#include "core/models/cash/money.h"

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
            return Money::subtract(0, amount);
        case MovementDirection::none:
            return 0;
    }
    return 0;
}

void CashMath::requireAmount(qint64 amount, qint64 least) {
    if (amount < least) throw CashException(QStringLiteral("amount_invalid"));
    if (amount > Money::kMaxMinor) throw CashException(QStringLiteral("amount_too_large"));
}

qint64 SessionTotals::theoretical() const {
    return Money::subtract(Money::add(opening, cashIn), cashOut);
}

// Every sum is checked: a stored amount (a synchronised one among them) never wraps a total.
SessionTotals CashRegisterService::totalsOf(const CashSession& session,
                                            const QList<CashMovement>& movements) {
    SessionTotals totals{.opening = session.openingAmount};
    for (const CashMovement& movement : movements) {
        // The opening money already enters through session.openingAmount, so counting its movement
        // as well would add it twice.
        if (movement.kind == MovementKind::openingFloat ||
            movement.kind == MovementKind::responsibilityTransfer)
            continue;
        ++totals.count;
        // A reversed movement still counts: its correction cancels it out.
        if (movement.status == MovementStatus::reversed) ++totals.reversedCount;
        // nonCash is a net figure: 800 in and 300 out by another mode leave 500, while cashIn and
        // cashOut stay as they were.
        if (movement.paymentMode != CashPaymentMode::cash) {
            totals.nonCash = movement.direction == MovementDirection::outflow
                                 ? Money::subtract(totals.nonCash, movement.amount)
                                 : Money::add(totals.nonCash, movement.amount);
            continue;
        }
        const qint64 effect = CashMath::effect(movement.amount, movement.direction, movement.kind,
                                               movement.paymentMode);
        // An outflow of 300 has the effect -300, and subtracting that raises cashOut by 300. An
        // effect of 0 also lands in the else branch and changes nothing.
        if (effect > 0)
            totals.cashIn = Money::add(totals.cashIn, effect);
        else
            totals.cashOut = Money::subtract(totals.cashOut, effect);
    }
    return totals;
}

std::optional<QString> CashRegisterServiceImpl::breakdownJson(
    const std::optional<CashBreakdown>& breakdown) {
    // No breakdown gives nullopt, whereas an empty one, or one with only zero counts, gives an
    // empty JSON object.
    if (!breakdown) return std::nullopt;
    QJsonObject pieces;
    for (auto it = breakdown->cbegin(); it != breakdown->cend(); ++it)
        if (it.value() > 0) pieces.insert(QString::number(it.key()), it.value());
    return QString::fromUtf8(QJsonDocument(pieces).toJson(QJsonDocument::Compact));
}

}  // namespace kordavel
