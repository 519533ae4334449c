#pragma once

#include "core/models/company/company_model.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The local company (row 1 of the company table).
class CompanyService {
  public:
    virtual ~CompanyService() = default;
    // The company of row 1, or none when there is no such row.
    virtual QCoro::Task<std::optional<CompanyModel>> getCompany() = 0;
};

}  // namespace kordavel
