#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Wipes the local data when the back end resets the bound company.
class CompanyResetService {
  public:
    virtual ~CompanyResetService() = default;
    virtual void start() = 0;
};

}  // namespace kordavel
