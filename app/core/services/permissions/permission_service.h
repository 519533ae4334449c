#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The permissions of the signed-in member in the current company.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class PermissionService {
  public:
    virtual ~PermissionService() = default;
    // Reloads the permission set; keeps the previous one on any error.
    virtual QCoro::Task<void> refresh() = 0;
};

}  // namespace kordavel
