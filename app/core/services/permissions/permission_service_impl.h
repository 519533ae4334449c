#pragma once

#include "core/services/permissions/permission_service.h"
#include "core/services/secure_storage/secure_storage.h"

#include <QSet>

#include <optional>

namespace kordavel {

class AuthService;
class CompanySelection;

// Permission checks from the member's role in the company the device works with. Once a company
// is bound, a check fails unless a permission set grants it: the last set obtained for the user
// and company is kept in secure storage and answers whenever the back end cannot (offline, not
// yet refreshed, signed out).
class PermissionServiceImpl : public PermissionService {
  public:
    static constexpr const char* kStoredKey = "permission_cache";

    PermissionServiceImpl(AuthService& auth, CompanySelection& company, SecureStorage& storage);

    QCoro::Task<void> refresh() override;
    bool hasPermission(const QString& key) const override;

  private:
    struct Grant {
        bool unrestricted = false;
        QSet<QString> keys;
    };
    struct Stored {
        std::optional<QString> user;
        qint64 company = 0;
        Grant grant;
    };
    QCoro::Task<Grant> fromBackEnd(qint64 company, const QString& user);
    QCoro::Task<std::optional<Stored>> readStored();
    QCoro::Task<void> writeStored(const Stored& stored);

    AuthService& _auth;
    CompanySelection& _company;
    SecureStorage& _storage;
    // None until the first refresh ends: nothing is granted meanwhile.
    std::optional<Grant> _grant;
    std::optional<Stored> _current;
};

}  // namespace kordavel
