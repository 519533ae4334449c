#pragma once

#include "core/models/business/business_tax.h"
#include "core/models/json/ordered_json.h"

#include <QJsonObject>

namespace kordavel {

// One rate in percent of the whole base: {"value": "19"}.
class FixedTax : public BusinessTax {
  public:
    explicit FixedTax(Decimal value) : _value(std::move(value)) {}
    // Throws TypeError when "value" is missing or not text, FormatError when it is no decimal.
    static FixedTax fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const Decimal& value() const { return _value; }
    // base x rate / 100, rounded half away from zero to 2 decimals.
    Decimal apply(const Decimal& base) const override;
    std::optional<Decimal> fixedRate() const override { return _value; }

  private:
    Decimal _value;
};

}  // namespace kordavel
