#pragma once

#include "core/models/enums/cash_enums.h"

#include <optional>

namespace kordavel {

// The permissions of the two cash roles: an administrator holds all of them, a cashier only
// `operateTill`.
struct CashPermissions {
    static bool has(CashRole role, CashPermission permission);
};

// The changes of a register's status that the till allows. Two equal statuses answer false:
// staying put is no change, and callers skip the check.
struct RegisterTransitions {
    static bool can(RegisterStatus from, RegisterStatus to);
};

// The direction a kind of movement always has; none for adjustments and corrections, whose
// operation chooses.
std::optional<MovementDirection> fixedDirection(MovementKind kind);

}  // namespace kordavel
