#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The local company (row 1 of the company table).
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class CompanyService {
  public:
    virtual ~CompanyService() = default;
    // Whether getCompany() finds the local company row; getCompany() itself comes with the
    // company model.
    virtual QCoro::Task<bool> hasCompany() = 0;
};

}  // namespace kordavel
