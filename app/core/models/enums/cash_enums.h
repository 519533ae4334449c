#pragma once

#include "core/models/enums/enum_support.h"

namespace kordavel {

// The cash register's closed sets, stored by name in the cash tables.

KORDAVEL_ENUM(StationMode, admin, till)
KORDAVEL_ENUM(CashRole, admin, cashier)
KORDAVEL_ENUM(RegisterStatus, closed, open, transferPending, awaitingConfirmation, anomaly)
KORDAVEL_ENUM(AuditSeverity, info, warning, security)
KORDAVEL_ENUM(SessionStatus, open, transferPending, transferred, closed, forceClosed)
KORDAVEL_ENUM(CountPurpose, opening, handoverOut, handoverIn, closing)
KORDAVEL_ENUM(ClosingKind, normal, forced)
KORDAVEL_ENUM(MovementKind, openingFloat, cashSale, manualIn, manualOut, cashRefund, withdrawal,
              adjustment, responsibilityTransfer, correction)
KORDAVEL_ENUM(MovementDirection, inflow, outflow, none)
KORDAVEL_ENUM(CashPaymentMode, cash, card, cheque, transfer)
KORDAVEL_ENUM(CashCounterpart, owner, bank, safe, expense, otherIncome)
KORDAVEL_ENUM(MovementStatus, valid, reversed)
KORDAVEL_ENUM(TransferStatus, pending, inReview, accepted, refused, cancelled)
// What a cash role may do; never stored.
KORDAVEL_ENUM(CashPermission, operateTill, administration, manageUsers, manageRegisters,
              manageSettings, intervene, correctMovements, viewAccounting, exportData,
              backupRestore)
// An owner's movement of working capital, told by the source type of its accounting entry.
KORDAVEL_ENUM(CapitalMovementKind, injection, withdrawal)

// "float" is a C++ keyword: the enumerator is `floatAmount`, its stored name stays "float".
enum class OpeningKind { floatAmount, handover };
template <>
struct EnumNames<OpeningKind> {
    static constexpr std::string_view declaration = "float, handover";
};

}  // namespace kordavel
