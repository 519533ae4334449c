#pragma once

#include <QtGlobal>

#include <optional>

namespace kordavel {

// Which back-end company the device works with.
class CompanySelection {
  public:
    virtual ~CompanySelection() = default;
    // The back end's id of the company; none before one is chosen.
    virtual std::optional<qint64> selectedCompanyId() const = 0;
};

// A device that has not chosen a company: used alone, or still choosing.
class NoCompanySelected : public CompanySelection {
  public:
    std::optional<qint64> selectedCompanyId() const override { return std::nullopt; }
};

}  // namespace kordavel
