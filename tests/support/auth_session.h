#pragma once

// A signed-in session against the local back end: the peer, a configuration pointing at it, the
// application's services registered in the locator as start-up registers them, with in-memory
// secure storage, a clock the test moves, and the browser stand-in that performs the provider's
// login.
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kordavel::test {

// The company the test says the device works with.
class ChosenCompany : public CompanySelection {
  public:
    std::optional<qint64> selectedCompanyId() const override { return id; }
    std::optional<qint64> id;
};

// What the sign-in asks of the rest of the device, as the test scripts it; every step does
// nothing unless given.
class ScriptedAccountHooks : public AccountHooks {
  public:
    QCoro::Task<void> connectRealtime() override {
        if (onConnect) co_await onConnect();
    }
    QCoro::Task<void> disconnectRealtime() override {
        if (onDisconnect) co_await onDisconnect();
    }
    void syncOnSignIn() override {
        if (onSync) onSync();
    }
    QCoro::Task<void> reinitContext() override {
        if (onReinit) co_await onReinit();
    }
    QCoro::Task<QString> resetLocalData() override {
        if (onReset) co_return co_await onReset();
        co_return QString();
    }

    std::function<QCoro::Task<void>()> onConnect;
    std::function<QCoro::Task<void>()> onDisconnect;
    std::function<void()> onSync;
    std::function<QCoro::Task<void>()> onReinit;
    std::function<QCoro::Task<QString>()> onReset;
};

// Opens addresses in the browser stand-in, as the system browser would.
class PeerBrowserLauncher : public BrowserLauncher {
  public:
    explicit PeerBrowserLauncher(PeerBrowser& browser) : _browser(browser) {}
    void open(const QUrl& address) override {
        ++opened;
        startDetached(
            [](PeerBrowser& browser, QUrl address) -> QCoro::Task<void> {
                co_await browser.open(address);
            }(_browser, address),
            QStringLiteral("the browser stand-in"));
    }
    int opened = 0;

  private:
    PeerBrowser& _browser;
};

class AuthSession {
  public:
    explicit AuthSession(QStringList peerArguments = {}) : peer(std::move(peerArguments)) {}
    ~AuthSession() {
        locator().reset();
        DotEnv::clear();
        Config::forget();
    }

    // Starts the peer, points the configuration at it and registers fresh services.
    bool start() {
        if (!peer.start()) {
            ADD_FAILURE() << peer.errorText().toStdString();
            return false;
        }
        DotEnv::loadFromText(
            QStringLiteral("backendWeb=%1\noidcIssuer=%2\noidcClientId=%3\n")
                .arg(peer.baseUrl().toString(), peer.issuer().toString(), BackendPeer::clientId()));
        Config::forget();
        Localization::instance().setLanguage(QStringLiteral("en"));
        registerAuth();
        return true;
    }

    // New services over the same stores, as at the next start of the program.
    void registerAuth() {
        locator().reset();
        locator().useForTesting<SecureStorage>(*storage);
        locator().useForTesting<OidcTokenStore>(*tokens);
        locator().useForTesting<BrowserLauncher>(*launcher);
        locator().useForTesting<Clock>(clock);
        locator().useForTesting<CompanySelection>(company);
        if (!deviceAccountHooks) locator().useForTesting<AccountHooks>(hooks);
        locator().overrideForTesting<HttpClient>([] { return std::make_unique<HttpClient>(2000); });
        locator().overrideForTesting<AuthService>([this] {
            AuthServiceImpl::Collaborators services{.storage = locator<SecureStorage>(),
                                                    .tokenStore = locator<OidcTokenStore>(),
                                                    .browser = locator<BrowserLauncher>(),
                                                    .http = locator<HttpClient>(),
                                                    .clock = locator<Clock>(),
                                                    .bus = locator<BusService>(),
                                                    .account = locator<AccountHooks>()};
            return std::make_unique<AuthServiceImpl>(
                services, AuthServiceImpl::Options{.browserTimeoutMs = 5000});
        });
        registerServices();
        auth = dynamic_cast<AuthServiceImpl*>(&locator<AuthService>());
    }

    void signIn(const PeerAccount& account) {
        browser.setAccount(account);
        await(auth->signIn());
    }

    BackendClient& backend() { return locator<BackendClient>(); }
    BusService& bus() { return locator<BusService>(); }

    TempAppSupport appSupport;
    BackendPeer peer;
    PeerBrowser browser{peer};
    std::shared_ptr<PeerBrowserLauncher> launcher = std::make_shared<PeerBrowserLauncher>(browser);
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<OidcTokenStore> tokens =
        std::make_shared<OidcTokenStore>(std::make_shared<MemorySecureStorage>());
    ManualClock clock;
    ChosenCompany company;
    ScriptedAccountHooks hooks;
    // The device's own hooks (the real database reset) instead of the scripted ones.
    bool deviceAccountHooks = false;
    AuthServiceImpl* auth = nullptr;
};

}  // namespace kordavel::test
