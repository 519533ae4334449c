/*
 * Holds one OpenID Connect session and makes the company and role requests that belong to it. Its
 * working parts arrive as a bundle of references, while the user manager is owned here. A change
 * of user travels through the private methods as an optional subject, in which none stands for
 * nobody signed in. The last subject, the claim on the local data and the guard are members, so
 * overlapping coroutines see the same state.
 */
#pragma once

#include "core/helpers/async/latch.h"
#include "core/models/labels/label_translator.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/account_hooks.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/auth/browser_launcher.h"
#include "core/services/auth/oidc_token_store.h"
#include "core/services/auth/oidc_user_manager.h"
#include "core/services/secure_storage/secure_storage.h"

#include <memory>

namespace kordavel {

class BusService;
class Clock;

// Sign-in with OpenID Connect, the session's tokens, the protection of the local data against
// another account, and the identity and company administration calls.
class AuthServiceImpl : public AuthService {
  public:
    static constexpr const char* kLocalDataAccountKey = "local_data_account";
    // "openid" makes the provider issue an identity token, and "offline_access" asks for the
    // refresh token that lets a session outlive its first access token.
    static constexpr const char* kScopes =
        "openid profile email offline_access norvane.identity_api";

    // What the sign-in works with.
    struct Collaborators {
        // These are references, so whoever builds the service must keep all seven objects alive
        // until it is destroyed.
        SecureStorage& storage;
        OidcTokenStore& tokenStore;
        BrowserLauncher& browser;
        HttpClient& http;
        Clock& clock;
        BusService& bus;
        AccountHooks& account;
    };
    // The default of 300000 ms is five minutes, time enough for a user to type a password or
    // register.
    struct Options {
        // How long the browser may take for a sign-in or sign-out page.
        int browserTimeoutMs = 300000;
    };

    // A separate overload, since a default argument of Options{} is rejected by common compilers:
    // the nested struct's member initializers are not usable until the outer class is complete.
    explicit AuthServiceImpl(Collaborators collaborators);
    AuthServiceImpl(Collaborators collaborators, Options options);
    ~AuthServiceImpl() override;

    QCoro::Task<void> init() override;
    QCoro::Task<void> signIn(std::optional<QString> loginHint = std::nullopt) override;
    QCoro::Task<void> logout() override;
    // One guard is held at a time; a second call replaces the first.
    void setAccountChangeGuard(AccountChangeGuard guard) override {
        _accountChangeGuard = std::move(guard);
    }
    bool isLoggedIn() const override;
    std::optional<QString> currentUserId() const override;
    std::optional<QString> currentUserName() const override;
    // A plain call cannot wait for a refresh, so it can only give a token already at hand;
    // freshAccessToken() is a coroutine and can wait.
    std::optional<QString> accessToken() const override;
    QCoro::Task<std::optional<QString>> freshAccessToken(bool forceRefresh = false) override;

    // Arguments are taken by value here and below: a coroutine keeps its own copies across a
    // co_await, where a reference to a caller's temporary would dangle.
    QCoro::Task<CompanyModel> registerAccount(CompanyModel company, Registration account) override;
    QCoro::Task<QList<CompanyModel>> fetchMyCompanies() override;
    QCoro::Task<CompanyModel> createCompany(CompanyModel company) override;
    QCoro::Task<CompanyModel> updateCompanyActivity(qint64 companyId,
                                                    QString activityCategory) override;
    QCoro::Task<CompanyModel> setCompanyTaxRegime(qint64 companyId, TaxRegime regime,
                                                  std::optional<IfuActivity> activity) override;
    QCoro::Task<QList<RoleModel>> fetchRoles(qint64 companyId) override;
    QCoro::Task<RoleModel> createRole(RoleModel role) override;
    QCoro::Task<RoleModel> updateRole(RoleModel role) override;
    QCoro::Task<void> deleteRole(qint64 companyId, qint64 roleId) override;
    QCoro::Task<QList<MembershipModel>> fetchMemberships(qint64 companyId) override;
    QCoro::Task<void> removeMember(qint64 companyId, qint64 membershipId) override;
    QCoro::Task<void> assignMembershipRole(qint64 companyId, qint64 membershipId,
                                           std::optional<qint64> roleId) override;
    QCoro::Task<void> inviteDelegate(qint64 companyId, Invitation invitation) override;
    QCoro::Task<void> resetCompany(qint64 companyId) override;
    QCoro::Task<TamsiraDeliverySettings> fetchTamsiraDelivery(qint64 companyId) override;
    QCoro::Task<TamsiraDeliverySettings> updateTamsiraDelivery(
        qint64 companyId, TamsiraDeliverySettings settings) override;

    // The failure of an identity call answered otherwise than it expects; its message is the
    // user text, from the answer's code or the call's fallback text.
    static AuthException failureOf(const BackendError& answer, const QString& fallbackKey,
                                   const TranslationArgs& fallbackArgs);

    HttpClient& http() { return _c.http; }

  private:
    QCoro::Task<OidcUserManager*> readyManager();
    void onUserChanged(std::optional<QString> subject);
    QCoro::Task<void> handleUserChanged(std::optional<QString> subject);
    QCoro::Task<void> claimLocalData(std::optional<QString> subject);
    QCoro::Task<void> resetIfAnotherAccount(QString subject);

    // The success argument is the one HTTP status the call expects; the fallback key and its
    // arguments give the user text for failures that carry no known code.
    QCoro::Task<QJsonValue> call(QByteArray method, QString path, QByteArray body, int success,
                                 QString fallbackKey, TranslationArgs fallbackArgs = {},
                                 bool withToken = true);

    // Declared first, hence built first and destroyed last, so the members below can be built from
    // it.
    Collaborators _c;
    Options _options;
    // The company administration calls: the bearer token is this service's own.
    BackendClient _backend;
    std::unique_ptr<OidcUserManager> _manager;
    std::optional<QString> _lastSubject;
    // Tells "no subject reported yet" from "reported as signed out"; _lastSubject is empty in both
    // cases.
    bool _subjectSeen = false;
    // Pairs a subject with a latch, so that several coroutines can wait for the outcome of one
    // claim.
    std::optional<std::pair<QString, std::shared_ptr<Latch>>> _claim;
    AccountChangeGuard _accountChangeGuard;
    // Shared ownership lets a callback or coroutine keep this flag beyond the life of the service.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kordavel
