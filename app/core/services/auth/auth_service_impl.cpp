#include "core/services/auth/auth_service_impl.h"

#include "core/helpers/async/detached.h"
#include "core/locator/locator_imp.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/config/config.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/notification/notification_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QRegularExpression>

namespace kordavel {

namespace {

QString issuerSetting() {
    static const QRegularExpression trailing(QString::fromUtf8("/+$"));
    return Config::oidcIssuer().replace(trailing, QString());
}

}  // namespace

AuthServiceImpl::AuthServiceImpl() : AuthServiceImpl(Collaborators{}) {}

AuthServiceImpl::AuthServiceImpl(Collaborators collaborators) : _c(std::move(collaborators)) {
    if (!_c.storage) _c.storage = SecureStorage::defaultStorage();
    if (!_c.browser) _c.browser = BrowserLauncher::systemBrowser();
    if (!_c.reinitContext)
        _c.reinitContext = []() -> QCoro::Task<void> {
            co_await locator<CurrentContextService>().reinit();
        };
    if (!_c.notificationsSignedIn)
        _c.notificationsSignedIn = []() -> QCoro::Task<void> {
            if (locator().isRegistered<NotificationService>())
                co_await locator<NotificationService>().onSignedIn();
        };
    if (!_c.notificationsSignedOut)
        _c.notificationsSignedOut = []() -> QCoro::Task<void> {
            if (locator().isRegistered<NotificationService>())
                co_await locator<NotificationService>().onSignedOut();
        };
    if (!_c.resetLocalData)
        _c.resetLocalData = []() -> QCoro::Task<QString> {
            // The reset copies the file aside first and logs where the copy went.
            co_await locator<DatabaseService>().database().resetLocalData(
                AppDatabase::KeepCopy::Yes);
            co_return QString();
        };
}

AuthServiceImpl::~AuthServiceImpl() {
    *_alive = false;
}

QCoro::Task<OidcUserManager*> AuthServiceImpl::readyManager() {
    if (_manager) co_return _manager.get();
    if (!_c.tokenStore) _c.tokenStore = OidcTokenStore::defaultStore();
    OidcUserManager::Settings settings;
    settings.issuer = issuerSetting();
    settings.clientId = Config::oidcClientId();
    settings.scopes = QString::fromLatin1(kScopes);
    settings.browserTimeoutMs = _c.browserTimeoutMs;
    auto manager = std::make_unique<OidcUserManager>(settings, _c.tokenStore, _c.browser);
    // Kept only once initialised: a failed build is tried again by the next call.
    std::weak_ptr<bool> alive = _alive;
    manager->onUserChanged = [this, alive](const std::optional<OidcUser>& user) {
        if (alive.expired()) return;
        onUserChanged(user ? std::optional<QString>(user->subject()) : std::nullopt);
    };
    OidcUserManager* raw = manager.get();
    std::optional<QString> restored;
    // The restored user is reported once the manager is kept, so that the handler sees it.
    auto report = std::move(manager->onUserChanged);
    manager->onUserChanged = [&restored](const std::optional<OidcUser>& user) {
        if (user) restored = user->subject();
    };
    co_await raw->initialize();
    manager->onUserChanged = std::move(report);
    _manager = std::move(manager);
    if (restored) {
        onUserChanged(restored);
        // Cache first: the restored user is checked with the provider afterwards.
        startDetached(_manager->revalidate(),
                      QString::fromUtf8("Could not revalidate the signed-in user"));
    }
    co_return _manager.get();
}

QCoro::Task<void> AuthServiceImpl::init() {
    try {
        co_await readyManager();
    } catch (const std::exception& error) {
        Logger::error(error);
    }
}

QCoro::Task<void> AuthServiceImpl::signIn(std::optional<QString> loginHint) {
    OidcUserManager* manager = nullptr;
    try {
        manager = co_await readyManager();
    } catch (const std::exception& error) {
        Logger::error(error);
        throw AuthException(translate(QString::fromUtf8("auth.unreachable")));
    }
    std::optional<OidcUser> user;
    _claim.reset();
    try {
        user = co_await manager->signIn(loginHint);
    } catch (const OidcException& error) {
        throw AuthException(error.message());
    } catch (const InsecureTransportException&) {
        throw;
    } catch (const HttpTransportException& error) {
        Logger::error(error);
        throw AuthException(translate(QString::fromUtf8("auth.unreachable")));
    }
    if (!user) throw AuthException(translate(QString::fromUtf8("auth.cancelled")));
    co_await claimLocalData(user->subject());
}

void AuthServiceImpl::onUserChanged(std::optional<QString> subject) {
    if (_subjectSeen && subject == _lastSubject) return;
    _subjectSeen = true;
    _lastSubject = subject;
    startDetached(handleUserChanged(std::move(subject)), QString::fromUtf8("User change"));
}

QCoro::Task<void> AuthServiceImpl::handleUserChanged(std::optional<QString> subject) {
    if (!subject) {
        _claim.reset();
        if (_c.disconnectRealtime) co_await _c.disconnectRealtime();
        co_return;
    }
    co_await claimLocalData(subject);
    if (_c.connectRealtime) co_await _c.connectRealtime();
    if (_c.syncOnSignIn) _c.syncOnSignIn();
    startDetached(_c.notificationsSignedIn, QString::fromUtf8("Notifications sign-in"));
}

QCoro::Task<void> AuthServiceImpl::claimLocalData(std::optional<QString> subject) {
    if (!subject) co_return;
    // One claim per sign-in: the sign-in and the user-change stream share it, even when it ended
    // before the second asked. A new sign-in or a sign-out starts afresh.
    if (!_claim || _claim->first != *subject) {
        auto latch = std::make_shared<Latch>();
        _claim = std::make_pair(*subject, latch);
        Latch::settleWith(latch, resetIfAnotherAccount(*subject));
    }
    const std::shared_ptr<Latch> latch = _claim->second;
    co_await latch->wait();
}

QCoro::Task<void> AuthServiceImpl::resetIfAnotherAccount(QString subject) {
    const QString key = QString::fromLatin1(kLocalDataAccountKey);
    const std::optional<QString> owner = co_await _c.storage->read(key);
    if (owner == subject) co_return;
    if (owner) {
        Logger::info(QString::fromUtf8("Account changed: destroying local data"));
        if (_c.disconnectRealtime) co_await _c.disconnectRealtime();
        co_await _c.reinitContext();
        const QString copy = co_await _c.resetLocalData();
        if (!copy.isEmpty())
            Logger::info(
                QString::fromUtf8("The previous account's local data was copied to %1").arg(copy));
    }
    co_await _c.storage->write(key, subject);
}

QCoro::Task<void> AuthServiceImpl::logout() {
    if (!_manager) co_return;
    co_await _c.notificationsSignedOut();
    bool failed = false;
    try {
        co_await _manager->logout();
    } catch (const std::exception& error) {
        Logger::error(error);
        failed = true;
    }
    // The provider may still hold the session; this device forgets the user anyway.
    if (failed) co_await _manager->forgetUser();
}

bool AuthServiceImpl::isLoggedIn() const {
    return _manager && _manager->user().has_value();
}

std::optional<QString> AuthServiceImpl::currentUserId() const {
    if (!isLoggedIn()) return std::nullopt;
    return _manager->user()->subject();
}

std::optional<QString> AuthServiceImpl::currentUserName() const {
    if (!isLoggedIn()) return std::nullopt;
    const QJsonObject& claims = _manager->user()->claims;
    for (const char* claim : {"name", "preferred_username"}) {
        const QJsonValue value = claims.value(QString::fromLatin1(claim));
        if (value.isString()) return value.toString();
    }
    return std::nullopt;
}

std::optional<QString> AuthServiceImpl::accessToken() const {
    if (!isLoggedIn()) return std::nullopt;
    return _manager->user()->accessToken;
}

QCoro::Task<std::optional<QString>> AuthServiceImpl::freshAccessToken(bool forceRefresh) {
    if (!isLoggedIn()) co_return std::nullopt;
    try {
        co_return co_await _manager->accessToken(forceRefresh);
    } catch (const std::exception& error) {
        Logger::error(QString::fromUtf8("Token refresh failed: %1").arg(messageOf(error)));
    }
    co_return accessToken();
}

}  // namespace kordavel
