#pragma once

#include "core/models/business/tax_model.h"
#include "core/models/decimal/decimal.h"

#include <QList>

#include <optional>

namespace kordavel {

// The amounts of one priced line. Rounding to cents happens on the gross amount, the discount and
// each tax; the sums are exact.
class LineTotals {
  public:
    static LineTotals compute(const Decimal& quantity, const Decimal& unitPrice,
                              const std::optional<Decimal>& discountPercent = std::nullopt,
                              const QList<TaxModel>& taxes = {});

    const Decimal& discountAmount() const { return _discountAmount; }
    const Decimal& totalHT() const { return _totalHT; }
    const Decimal& totalTax() const { return _totalTax; }
    const Decimal& totalAmount() const { return _totalAmount; }

  private:
    LineTotals(Decimal discountAmount, Decimal totalHT, Decimal totalTax, Decimal totalAmount);

    Decimal _discountAmount;
    Decimal _totalHT;
    Decimal _totalTax;
    Decimal _totalAmount;
};

}  // namespace kordavel
