#pragma once

#include "core/models/decimal/decimal.h"

#include <optional>

namespace kordavel {

// The computation rule of one tax (fixed rate or progressive ranges), read from the tax row by
// the tax service.
class BusinessTax {
  public:
    virtual ~BusinessTax() = default;
    // The tax on a net amount.
    virtual Decimal apply(const Decimal& amount) const = 0;
    // The rate in percent of a fixed-rate rule; none for every other rule.
    virtual std::optional<Decimal> fixedRate() const { return std::nullopt; }
};

}  // namespace kordavel
