#pragma once

#include "core/models/company/company_model.h"
#include "core/models/enums/enums.h"
#include "core/models/roles/role_models.h"
#include "core/models/tamsira/tamsira_category.h"
#include "core/services/api/token_source.h"
#include "core/services/auth/current_user.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

// The signed-in account (OpenID Connect), the access token of every back-end call, and the
// identity and company administration calls of the back end.
class AuthService : public TokenSource, public CurrentUser {
  public:
    // Restores the account from the token store; logs and swallows its own failures.
    virtual QCoro::Task<void> init() = 0;
    // Interactive sign-in in the browser; AuthException on failure or cancellation.
    virtual QCoro::Task<void> signIn(std::optional<QString> loginHint = std::nullopt) = 0;
    virtual QCoro::Task<void> logout() = 0;
    // Asked, while set, before an account other than the one that owns this device's data
    // takes it over (which empties the local data): false keeps the data, forgets the account
    // that just signed in and fails the sign-in with "auth.account_change_refused".
    using AccountChangeGuard = std::function<QCoro::Task<bool>()>;
    virtual void setAccountChangeGuard(AccountChangeGuard guard) { (void)guard; }

    // The "sub" claim of the current user; none when signed out.
    std::optional<QString> currentUserId() const override = 0;
    // "name", else "preferred_username"; none when signed out.
    virtual std::optional<QString> currentUserName() const = 0;
    // The access token as held, without refresh.
    virtual std::optional<QString> accessToken() const = 0;

    // Identity and company administration; AuthException with the user text on failure.
    struct Registration {
        QString email;
        QString firstName;
        QString lastName;
        QString password;
        QString username;
    };
    struct Invitation {
        QString email;
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        std::optional<QString> password;
        std::optional<QString> username;
    };
    virtual QCoro::Task<CompanyModel> registerAccount(CompanyModel company,
                                                      Registration account) = 0;
    virtual QCoro::Task<QList<CompanyModel>> fetchMyCompanies() = 0;
    virtual QCoro::Task<CompanyModel> createCompany(CompanyModel company) = 0;
    virtual QCoro::Task<CompanyModel> updateCompanyActivity(qint64 companyId,
                                                            QString activityCategory) = 0;
    virtual QCoro::Task<CompanyModel> setCompanyTaxRegime(qint64 companyId, TaxRegime regime,
                                                          std::optional<IfuActivity> activity) = 0;
    virtual QCoro::Task<QList<RoleModel>> fetchRoles(qint64 companyId) = 0;
    virtual QCoro::Task<RoleModel> createRole(RoleModel role) = 0;
    virtual QCoro::Task<RoleModel> updateRole(RoleModel role) = 0;
    virtual QCoro::Task<void> deleteRole(qint64 companyId, qint64 roleId) = 0;
    virtual QCoro::Task<QList<MembershipModel>> fetchMemberships(qint64 companyId) = 0;
    virtual QCoro::Task<void> removeMember(qint64 companyId, qint64 membershipId) = 0;
    virtual QCoro::Task<void> assignMembershipRole(qint64 companyId, qint64 membershipId,
                                                   std::optional<qint64> roleId) = 0;
    virtual QCoro::Task<void> inviteDelegate(qint64 companyId, Invitation invitation) = 0;
    virtual QCoro::Task<void> resetCompany(qint64 companyId) = 0;
    virtual QCoro::Task<TamsiraDeliverySettings> fetchTamsiraDelivery(qint64 companyId) = 0;
    virtual QCoro::Task<TamsiraDeliverySettings> updateTamsiraDelivery(
        qint64 companyId, TamsiraDeliverySettings settings) = 0;
};

}  // namespace kordavel
