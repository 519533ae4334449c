#pragma once

#include "core/models/decimal/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel::fin {

// The declaration and report amounts: plain decimal text, no grouping, no trailing zeros.
QString amount(const Decimal& value);
// A journal line's amount: nothing when absent or zero.
QString lineAmount(const std::optional<Decimal>& value);
// Exactly two decimals, halves away from zero ("-12.50").
QString twoDecimals(const Decimal& value);
// Working-capital money: the French pattern #,##0.### (groups of three with U+202F, a decimal
// comma, at most three decimals) followed by " DA", written from the exact value.
QString frenchMoney(const Decimal& value);
// "dd/MM/yyyy".
QString date(const QDate& value);
QString date(const QDateTime& value);

}  // namespace kordavel::fin
