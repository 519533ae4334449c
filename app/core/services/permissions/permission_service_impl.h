#pragma once

#include "core/services/permissions/permission_service.h"
#include "core/services/secure_storage/secure_storage.h"

#include <QSet>

#include <optional>

namespace kordavel {

class AuthService;
class BusService;
class CompanySelection;

// Permission checks from the member's role in the company the device works with. Once a company
// is bound, a check fails unless a permission set grants it: the last set obtained for the user
// and company is kept in secure storage and answers whenever the back end cannot (offline, not
// yet refreshed, signed out).
//
// Before the first refresh the checks answer at once: from the stored set when it belongs to the
// selected company (or no company is known yet) and to the signed-in user (or nobody is known
// yet); with nothing stored and no company selected, the device works alone and every check
// passes; with a company selected and nothing stored for it, every check fails. The stored set
// is read on the first check; while a slow store is still reading, checks fail. Every change of
// the answers fires a PermissionsChangedEvent on the bus.
class PermissionServiceImpl : public PermissionService {
  public:
    static constexpr const char* kStoredKey = "permission_cache";

    PermissionServiceImpl(AuthService& auth, CompanySelection& company, SecureStorage& storage,
                          BusService& bus);

    QCoro::Task<void> refresh() override;
    bool hasPermission(const QString& key) const override;
    bool isOwner() const override;

  private:
    struct Grant {
        bool unrestricted = false;
        QSet<QString> keys;
        // The membership found was the owner's (an unrestricted set may also mean no company).
        bool owner = false;
    };
    struct Stored {
        std::optional<QString> user;
        qint64 company = 0;
        Grant grant;
    };
    // The stored set as read on the first check; owned here, reached weakly by the read.
    struct Restored {
        bool done = false;
        // The read outlived the check that started it: its end may change the answers seen.
        bool awaited = false;
        std::optional<Stored> stored;
    };

    QCoro::Task<void> recompute();
    // The grant that answers now; none: every check fails.
    std::optional<Grant> effective() const;
    void startRestoring() const;
    static QCoro::Task<void> restore(const PermissionServiceImpl* self, SecureStorage& storage,
                                     std::weak_ptr<Restored> into);
    static std::optional<Stored> parseStored(const QString& text);
    static bool sameAnswers(const std::optional<Grant>& a, const std::optional<Grant>& b);
    void announceIfChanged(const std::optional<Grant>& before) const;
    QCoro::Task<Grant> fromBackEnd(qint64 company, const QString& user);
    QCoro::Task<std::optional<Stored>> readStored();
    QCoro::Task<void> writeStored(const Stored& stored);

    AuthService& _auth;
    CompanySelection& _company;
    SecureStorage& _storage;
    BusService& _bus;
    // None until the first refresh ends: nothing is granted meanwhile.
    std::optional<Grant> _grant;
    // The company `_grant` was worked out for: another selection makes it stale.
    std::optional<qint64> _grantCompany;
    std::optional<Stored> _current;
    mutable std::shared_ptr<Restored> _restored;
};

}  // namespace kordavel
