/*
 * Holds the device's session with the identity provider and ties the local data to the account
 * that signed in. The first call that needs the session builds a user manager, which reports user
 * changes to onUserChanged(). That handler and an interactive sign-in both pass through
 * claimLocalData(), whose latch lets them share one ownership check. Realtime, synchronisation and
 * the signed-in event come only after it. Token and user reads give nothing until the manager
 * exists.
 */
#include "core/services/auth/auth_service_impl.h"

#include "core/helpers/async/detached.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/signed_in_event.h"
#include "core/services/bus_service/events/signed_out_event.h"
#include "core/services/config/config.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

namespace {

// Trailing slashes are all removed, so an issuer ending in "/realm//" ends in "/realm".
QString issuerSetting() {
    QString issuer = Config::oidcIssuer();
    while (issuer.endsWith(QLatin1Char('/'))) issuer.chop(1);
    return issuer;
}

}  // namespace

AuthServiceImpl::AuthServiceImpl(Collaborators collaborators)
    : AuthServiceImpl(collaborators, Options{}) {}

// The back-end client receives this object as its TokenSource.
AuthServiceImpl::AuthServiceImpl(Collaborators collaborators, Options options)
    : _c(collaborators), _options(options), _backend(collaborators.http, *this) {}

AuthServiceImpl::~AuthServiceImpl() {
    *_alive = false;
}

QCoro::Task<OidcUserManager*> AuthServiceImpl::readyManager() {
    if (_manager) co_return _manager.get();
    OidcUserManager::Settings settings;
    settings.issuer = issuerSetting();
    settings.clientId = Config::oidcClientId();
    settings.scopes = QString::fromLatin1(kScopes);
    settings.browserTimeoutMs = _options.browserTimeoutMs;
    auto manager =
        std::make_unique<OidcUserManager>(settings, _c.tokenStore, _c.browser, _c.http, _c.clock);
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

// After a failure here no manager is kept, and the next signIn() builds one again.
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
        throw AuthException(QString::fromUtf8("auth.unreachable"), {},
                            QString::fromUtf8("The identity provider cannot be reached"));
    }
    std::optional<OidcUser> user;
    // Forgetting the earlier claim makes the ownership check run again, even for the same account.
    _claim.reset();
    try {
        user = co_await manager->signIn(loginHint);
    } catch (const OidcException& error) {
        throw AuthException(error.message());
    } catch (const InsecureTransportException&) {
        throw;
    } catch (const HttpTransportException& error) {
        Logger::error(error);
        throw AuthException(QString::fromUtf8("auth.unreachable"), {},
                            QString::fromUtf8("The identity provider cannot be reached"));
    }
    if (!user)
        throw AuthException(QString::fromUtf8("auth.cancelled"), {},
                            QString::fromUtf8("The sign-in was abandoned"));
    // The sign-in completes only once the local data belongs to this account; a refused change
    // fails it.
    co_await claimLocalData(user->subject());
}

// Passes on only real changes: the reports A, A, none start two runs. `_subjectSeen` lets a first
// report of "none" through, although `_lastSubject` is empty then too.
void AuthServiceImpl::onUserChanged(std::optional<QString> subject) {
    if (_subjectSeen && subject == _lastSubject) return;
    _subjectSeen = true;
    _lastSubject = subject;
    startDetached(handleUserChanged(std::move(subject)), QString::fromUtf8("User change"));
}

// The claim must finish before realtime connects, or the new account would synchronise into the
// previous one's data. If it throws, no later step runs.
QCoro::Task<void> AuthServiceImpl::handleUserChanged(std::optional<QString> subject) {
    if (!subject) {
        _claim.reset();
        co_await _c.account.disconnectRealtime();
        co_return;
    }
    co_await claimLocalData(subject);
    co_await _c.account.connectRealtime();
    _c.account.syncOnSignIn();
    _c.bus.fireEvent(SignedInEvent(*subject));
}

QCoro::Task<void> AuthServiceImpl::claimLocalData(std::optional<QString> subject) {
    if (!subject) co_return;
    // One claim per sign-in: the sign-in and the user-change stream share it, even when it ended
    // before the second asked. A new sign-in or a sign-out starts afresh.
    if (!_claim || _claim->first != *subject) {
        auto latch = std::make_shared<Latch>();
        // Stored before the check starts, so a second caller arriving meanwhile finds this latch
        // instead of starting another reset.
        _claim = std::make_pair(*subject, latch);
        Latch::settleWith(latch, resetIfAnotherAccount(*subject));
    }
    // A copy of its own keeps the latch alive if a sign-out clears `_claim` during the wait.
    const std::shared_ptr<Latch> latch = _claim->second;
    co_await latch->wait();
}

// With no recorded owner, the account takes the data as it is, without asking the guard. With the
// same owner, nothing changes.
QCoro::Task<void> AuthServiceImpl::resetIfAnotherAccount(QString subject) {
    const QString key = QString::fromLatin1(kLocalDataAccountKey);
    const std::optional<QString> owner = co_await _c.storage.read(key);
    if (owner == subject) co_return;
    if (owner) {
        // Copied: the guard's owner may go while it asks.
        if (const AccountChangeGuard guard = _accountChangeGuard; guard && !co_await guard()) {
            co_await _manager->forgetUser();
            throw AuthException(QString::fromUtf8("auth.account_change_refused"), {},
                                QString::fromUtf8("The account change was refused"));
        }
        Logger::info(QString::fromUtf8("Account changed: destroying local data"));
        // Realtime stops first, so that it is not running while the context and the data are
        // replaced.
        co_await _c.account.disconnectRealtime();
        co_await _c.account.reinitContext();
        const QString copy = co_await _c.account.resetLocalData();
        if (!copy.isEmpty())
            Logger::info(
                QString::fromUtf8("The previous account's local data was copied to %1").arg(copy));
    }
    // Written last: if the reset fails, the old owner stays recorded and the next claim tries
    // again.
    co_await _c.storage.write(key, subject);
}

QCoro::Task<void> AuthServiceImpl::logout() {
    if (!_manager) co_return;
    // Handlers run later: the event carries the token while the session still holds it.
    _c.bus.fireEvent(SignedOutEvent(accessToken()));
    // C++ does not allow co_await inside a catch block, so the failure is noted and handled after
    // it.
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

// A claim that is missing or not a string is passed over: without a usable "name",
// "preferred_username" is tried.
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
    // When the refresh fails, the token still held is given, even if it has expired; there is none
    // if the user is gone by then.
    co_return accessToken();
}

}  // namespace kordavel
