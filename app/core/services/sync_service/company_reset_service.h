#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Wipes the local data when the back end resets the bound company.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class CompanyResetService {
  public:
    virtual ~CompanyResetService() = default;
    virtual void start() = 0;
};

}  // namespace kordavel
