#pragma once

#include "core/models/enums/cash_enums.h"
#include "core/models/labels/label_translator.h"

#include <QString>

namespace kordavel {

// Translation keys of the cash register's values ("cash.enum.<family>.<stored name>") and their
// translated labels. Station modes, count purposes and cash permissions are never shown.
QString cashLabelKey(CashRole value);
QString cashLabelKey(RegisterStatus value);
QString cashLabelKey(SessionStatus value);
QString cashLabelKey(OpeningKind value);
QString cashLabelKey(TransferStatus value);
QString cashLabelKey(MovementKind value);
QString cashLabelKey(MovementDirection value);
QString cashLabelKey(CashPaymentMode value);
QString cashLabelKey(CashCounterpart value);
QString cashLabelKey(MovementStatus value);
QString cashLabelKey(ClosingKind value);
QString cashLabelKey(AuditSeverity value);

template <typename E>
QString cashLabel(E value) {
    return translateLabel(cashLabelKey(value));
}

}  // namespace kordavel
