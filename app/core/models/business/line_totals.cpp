/*
 * Computes a line's amounts in a fixed order: gross, discount, net, taxes on that net, then the
 * total with tax.
 */
#include "core/models/business/line_totals.h"

namespace kordavel {

namespace {
// Built on first use, so it does not depend on the initialization order of other static objects.
const Decimal& hundred() {
    static const Decimal value(100);
    return value;
}
}  // namespace

LineTotals::LineTotals(Decimal discountAmount, Decimal totalHT, Decimal totalTax,
                       Decimal totalAmount)
    : _discountAmount(std::move(discountAmount)),
      _totalHT(std::move(totalHT)),
      _totalTax(std::move(totalTax)),
      _totalAmount(std::move(totalAmount)) {}

LineTotals LineTotals::compute(const Decimal& quantity, const Decimal& unitPrice,
                               const std::optional<Decimal>& discountPercent,
                               const QList<TaxModel>& taxes) {
    const Decimal gross = (quantity * unitPrice).round(2);
    Decimal discount;
    // For 3 at 9.99 with 10 percent off, the gross is 29.97, the discount 2.997 becomes 3.00 and
    // the net is 26.97; a 20 percent tax then adds 5.39, for a total of 32.36.
    if (discountPercent) discount = (gross * *discountPercent).divide(hundred(), 10).round(2);
    Decimal totalHT = gross - discount;

    // Each tax on the net amount alone: taxes are not compounded.
    Decimal totalTax;
    for (const TaxModel& tax : taxes) {
        const auto& rule = tax.tax();
        if (!rule) continue;
        if (const auto rate = rule->fixedRate()) {
            totalTax += (totalHT * *rate).divide(hundred(), 10).round(2);
        } else {
            // Added exactly as the rule returns it.
            totalTax += rule->apply(totalHT);
        }
    }
    Decimal totalAmount = totalHT + totalTax;
    return LineTotals(std::move(discount), std::move(totalHT), std::move(totalTax),
                      std::move(totalAmount));
}

}  // namespace kordavel
