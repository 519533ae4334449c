#pragma once

#include "core/models/decimal/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kordavel::fin {

// The declaration and report amounts: the language's number form, no trailing zeros.
QString amount(const Decimal& value);
// A journal line's amount as money (display::money): nothing when absent or zero.
QString lineAmount(const std::optional<Decimal>& value);
// Exactly two decimals, halves away from zero, in the language's number form.
QString twoDecimals(const Decimal& value);
// Money with the company's symbol in the language's form (display::money).
QString frenchMoney(const Decimal& value);
// The language's date form (display::date).
QString date(const QDate& value);
QString date(const QDateTime& value);

}  // namespace kordavel::fin
