#pragma once

// A signed-in session against the local back end: the peer, a configuration pointing at it, the
// authentication service registered in the locator with in-memory secure storage, and the
// browser stand-in that performs the provider's login.
#include "core/locator/locator_imp.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/localization/localization.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"
#include "tests/support/temp_app_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace kordavel::test {

// Opens addresses in the browser stand-in, as the system browser would.
class PeerBrowserLauncher : public BrowserLauncher {
  public:
    explicit PeerBrowserLauncher(PeerBrowser& browser) : _browser(browser) {}
    void open(const QUrl& address) override {
        ++opened;
        [](PeerBrowser& browser, QUrl address) -> QCoro::Task<void> {
            co_await browser.open(address);
        }(_browser, address);
    }
    int opened = 0;

  private:
    PeerBrowser& _browser;
};

class AuthSession {
  public:
    explicit AuthSession(QStringList peerArguments = {}) : peer(std::move(peerArguments)) {
        // Services not under test: a change of account finds nothing to re-initialise or reset.
        collaborators.reinitContext = []() -> QCoro::Task<void> { co_return; };
        collaborators.resetLocalData = []() -> QCoro::Task<QString> { co_return QString(); };
    }
    ~AuthSession() {
        locator().reset();
        SecureStorage::setDefaultStorage(nullptr);
        HttpClient::setDefaultTimeoutMs(0);
        DotEnv::clear();
        Config::forget();
    }

    // Starts the peer, points the configuration at it and registers a fresh service.
    bool start() {
        if (!peer.start()) {
            ADD_FAILURE() << peer.errorText().toStdString();
            return false;
        }
        HttpClient::setDefaultTimeoutMs(2000);
        DotEnv::loadFromText(
            QStringLiteral("backendWeb=%1\noidcIssuer=%2\noidcClientId=%3\n")
                .arg(peer.baseUrl().toString(), peer.issuer().toString(), BackendPeer::clientId()));
        Config::forget();
        SecureStorage::setDefaultStorage(storage);
        Localization::instance().setLanguage(QStringLiteral("en"));
        registerAuth();
        return true;
    }

    // A new service over the same stores, as at the next start of the program.
    void registerAuth() {
        locator().reset();
        collaborators.storage = storage;
        collaborators.tokenStore = tokens;
        collaborators.browser = launcher;
        collaborators.browserTimeoutMs = 5000;
        locator().registerLazySingleton<AuthService>(
            [this] { return std::make_unique<AuthServiceImpl>(collaborators); });
        auth = dynamic_cast<AuthServiceImpl*>(&locator<AuthService>());
    }

    void signIn(const PeerAccount& account) {
        browser.setAccount(account);
        await(auth->signIn());
    }

    TempAppSupport appSupport;
    BackendPeer peer;
    PeerBrowser browser{peer};
    std::shared_ptr<PeerBrowserLauncher> launcher = std::make_shared<PeerBrowserLauncher>(browser);
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<OidcTokenStore> tokens =
        std::make_shared<OidcTokenStore>(std::make_shared<MemorySecureStorage>());
    AuthServiceImpl::Collaborators collaborators;
    AuthServiceImpl* auth = nullptr;
};

}  // namespace kordavel::test
