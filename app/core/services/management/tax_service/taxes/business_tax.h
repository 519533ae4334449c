#pragma once

#include "core/models/business/business_tax.h"

#include <QString>

#include <memory>
#include <optional>

namespace kordavel::business_tax {

// The rule of a tax row: "fixed_tax" and "progressive_tax" read their JSON `data`; another
// class, or no data, is no rule (null). Unreadable JSON or members throw.
std::shared_ptr<const BusinessTax> loadData(const QString& calculatorClass,
                                            const std::optional<QString>& data);

}  // namespace kordavel::business_tax
