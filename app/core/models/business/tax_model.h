#pragma once

#include "core/models/business/business_tax.h"

#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// A tax as documents and catalogues select it; two taxes are the same tax when their ids are.
class TaxModel {
  public:
    struct Fields {
        qint64 id = 0;
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::shared_ptr<const BusinessTax> tax{};
    };

    explicit TaxModel(Fields fields) : _f(std::move(fields)) {}

    qint64 id() const { return _f.id; }
    const std::optional<QString>& name() const { return _f.name; }
    const std::optional<QString>& description() const { return _f.description; }
    // The computation rule; null for a tax without one.
    const std::shared_ptr<const BusinessTax>& tax() const { return _f.tax; }

    bool operator==(const TaxModel& other) const { return _f.id == other._f.id; }

  private:
    Fields _f;
};

}  // namespace kordavel
