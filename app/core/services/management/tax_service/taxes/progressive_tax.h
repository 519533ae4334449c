#pragma once

#include "core/models/business/business_tax.h"
#include "core/models/json/ordered_json.h"

#include <QJsonObject>
#include <QList>

namespace kordavel {

// One range of a progressive rule: from `start` upward at `pourcentage` percent. `end` is kept
// for the stored form only.
class TaxRrang {
  public:
    TaxRrang(Decimal start, std::optional<Decimal> end, Decimal pourcentage)
        : _start(std::move(start)), _end(std::move(end)), _pourcentage(std::move(pourcentage)) {}
    // Decimals are texts: a number, or a missing "start" or "pourcentage", throws TypeError.
    static TaxRrang fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const Decimal& start() const { return _start; }
    const std::optional<Decimal>& end() const { return _end; }
    const Decimal& pourcentage() const { return _pourcentage; }

  private:
    Decimal _start;
    std::optional<Decimal> _end;
    Decimal _pourcentage;
};

// {"ranges": [...]}: the rate of the highest range the base reaches applies to the whole base
// (the ranges are not marginal slices), so a scale that the law applies slice by slice cannot be
// written as this rule.
class ProgressiveTax : public BusinessTax {
  public:
    explicit ProgressiveTax(QList<TaxRrang> ranges);
    static ProgressiveTax fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    // In ascending start.
    const QList<TaxRrang>& ranges() const { return _ranges; }
    Decimal apply(const Decimal& base) const override;

  private:
    QList<TaxRrang> _ranges;
};

}  // namespace kordavel
