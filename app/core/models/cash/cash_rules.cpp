/*
 * Answers three questions of the till from fixed switch tables: what a role may do, which register
 * status may follow which, and which way a kind of movement goes. The functions keep no state and
 * change nothing, so the caller has to ask first and act on the answer.
 */
#include "core/models/cash/cash_rules.h"

#include <initializer_list>

namespace kordavel {

bool CashPermissions::has(CashRole role, CashPermission permission) {
    switch (role) {
        case CashRole::admin:
            return true;
        case CashRole::cashier:
            return permission == CashPermission::operateTill;
    }
    // A role that the switch does not name ends here and is refused.
    return false;
}

namespace {

bool among(RegisterStatus value, std::initializer_list<RegisterStatus> allowed) {
    for (const RegisterStatus status : allowed)
        if (status == value) return true;
    return false;
}

}  // namespace

// awaitingConfirmation is entered only from transferPending. anomaly can be entered from the four
// other statuses but left only for closed or open, so a transfer cannot resume directly from it.
bool RegisterTransitions::can(RegisterStatus from, RegisterStatus to) {
    using S = RegisterStatus;
    switch (from) {
        case S::closed:
            return among(to, {S::open, S::anomaly});
        case S::open:
            return among(to, {S::transferPending, S::closed, S::anomaly});
        case S::transferPending:
            return among(to, {S::awaitingConfirmation, S::open, S::closed, S::anomaly});
        case S::awaitingConfirmation:
            return among(to, {S::open, S::transferPending, S::closed, S::anomaly});
        case S::anomaly:
            return among(to, {S::closed, S::open});
    }
    return false;
}

std::optional<MovementDirection> fixedDirection(MovementKind kind) {
    switch (kind) {
        case MovementKind::cashSale:
        case MovementKind::manualIn:
            return MovementDirection::inflow;
        case MovementKind::manualOut:
        case MovementKind::cashRefund:
        case MovementKind::withdrawal:
            return MovementDirection::outflow;
        case MovementKind::openingFloat:
        case MovementKind::responsibilityTransfer:
            // This is a fixed answer, unlike the nullopt below, which tells the caller to supply
            // the direction.
            return MovementDirection::none;
        case MovementKind::adjustment:
        case MovementKind::correction:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kordavel
