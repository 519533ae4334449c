/*
 * Converts amounts to and from dinars and reads positive numbers typed by a user, with results in
 * decimal arithmetic.
 */
#include "core/helpers/exchange_rate.h"

namespace kordavel {

Decimal ExchangeRate::toDinar(const Decimal& amount, const Decimal& rate) {
    return (amount * rate).round(2);
}

std::optional<Decimal> ExchangeRate::fromDinar(const Decimal& amount,
                                               const std::optional<Decimal>& rate) {
    // Also keeps a zero rate away from the division below.
    if (!rate || rate->sign() <= 0) return std::nullopt;
    return amount.divide(*rate, 10).round(2);
}

std::optional<Decimal> ExchangeRate::parsePositive(const QString& text) {
    QString cleaned = text.trimmed();
    cleaned.remove(u' ');
    cleaned.replace(u',', u'.');
    // By now " 1 234,50 " has become "1234.50".
    auto value = Decimal::tryParse(cleaned);
    if (!value || value->sign() <= 0) return std::nullopt;
    return value;
}

}  // namespace kordavel
