#pragma once

#include "core/services/secure_storage/secure_storage.h"

#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kordavel {

// Where the signed-in user's tokens are kept between runs: entries under the prefix "oidc" in
// a credential store of their own, apart from the application's secure entries (which the
// fresh-install wipe clears).
class OidcTokenStore {
  public:
    static constexpr const char* kUserKey = "oidc.user";

    explicit OidcTokenStore(std::shared_ptr<SecureStorage> storage);
    // Beside the application's secure storage and of the same kind: the user's credential store
    // under its own service name, a file of its own, or memory.
    static std::unique_ptr<OidcTokenStore> besides(const SecureStorage& application);

    QCoro::Task<std::optional<QJsonObject>> loadUser();
    QCoro::Task<void> saveUser(QJsonObject user);
    QCoro::Task<void> removeUser();

  private:
    std::shared_ptr<SecureStorage> _storage;
};

}  // namespace kordavel
