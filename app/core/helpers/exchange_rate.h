#pragma once

#include "core/models/decimal/decimal.h"

#include <QString>

#include <optional>

namespace kordavel {

// Conversions between dinars and a foreign currency; a rate is the dinars one unit is worth.
class ExchangeRate {
  public:
    // amount × rate, rounded to 2 places.
    static Decimal toDinar(const Decimal& amount, const Decimal& rate);
    // amount ÷ rate to 10 places, rounded to 2; none without a positive rate.
    static std::optional<Decimal> fromDinar(const Decimal& amount,
                                            const std::optional<Decimal>& rate);
    // Trimmed, ordinary spaces removed, "," read as "."; only a value above 0.
    static std::optional<Decimal> parsePositive(const QString& text);
};

}  // namespace kordavel
