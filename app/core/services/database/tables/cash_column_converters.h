#pragma once

// The converters of the cash tables' enumeration columns: each value kept by its name. A stored
// text that names no value makes the row unreadable (StateError "No element"), as a wrong name
// must never be guessed.

#include "core/models/enums/cash_enums.h"
#include "core/services/database/tables/model_column_converter.h"

namespace kordavel {

using AuditSeverityConverter = EnumConverter<AuditSeverity>;
using CashCounterpartConverter = EnumConverter<CashCounterpart>;
using CashPaymentModeConverter = EnumConverter<CashPaymentMode>;
using CashRoleConverter = EnumConverter<CashRole>;
using ClosingKindConverter = EnumConverter<ClosingKind>;
using CountPurposeConverter = EnumConverter<CountPurpose>;
using MovementDirectionConverter = EnumConverter<MovementDirection>;
using MovementKindConverter = EnumConverter<MovementKind>;
using MovementStatusConverter = EnumConverter<MovementStatus>;
using OpeningKindConverter = EnumConverter<OpeningKind>;
using RegisterStatusConverter = EnumConverter<RegisterStatus>;
using SessionStatusConverter = EnumConverter<SessionStatus>;
using StationModeConverter = EnumConverter<StationMode>;
using TransferStatusConverter = EnumConverter<TransferStatus>;

}  // namespace kordavel
