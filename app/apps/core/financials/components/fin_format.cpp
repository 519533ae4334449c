/*
 * Forwards amounts and dates to the shared display formatters, so rounding and language rules stay
 * there; only lineAmount decides something itself, turning an absent or zero amount into an empty
 * string.
 */
#include "apps/core/financials/components/fin_format.h"
#include "core/models/format/display_format.h"

namespace kordavel::fin {

QString amount(const Decimal& value) {
    return display::number(value);
}

QString lineAmount(const std::optional<Decimal>& value) {
    if (!value || value->isZero()) return {};
    return display::money(*value);
}

QString twoDecimals(const Decimal& value) {
    return display::fixed(value, 2);
}

QString frenchMoney(const Decimal& value) {
    return display::money(value);
}

QString date(const QDate& value) {
    return display::date(value);
}

QString date(const QDateTime& value) {
    return display::date(value);
}

}  // namespace kordavel::fin
