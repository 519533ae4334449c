#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The signed-in account (OpenID Connect).
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class AuthService {
  public:
    virtual ~AuthService() = default;
    // Restores the account from the token store; logs and swallows its own failures.
    virtual QCoro::Task<void> init() = 0;
};

}  // namespace kordavel
