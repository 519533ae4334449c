#include "apps/core/main/main.h"
#include "apps/core/app/kordavel_app.h"
#include "core/helpers/async/latch.h"
#include "core/helpers/clock/clock.h"
#include "core/locator/locator_imp.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service.h"
#include "core/services/database/platform/platform_app.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/secure_storage/file_secure_storage.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "core/services/secure_storage/secure_storage_column_key.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"
#include "tests/support/local_env.h"
#include "tests/support/temp_app_support.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::await;

namespace {

// What happened, in order: frame calls and the steps of the stand-in services.
QStringList events;

// Stand-ins for services whose own subsystems are not built yet, so that the order of start-up
// can be watched. A gate is a latch that the test finishes to let the step finish.
struct GatedAuth : AuthServiceImpl {
    // Built over the registered collaborators, as the application's own is.
    GatedAuth()
        : AuthServiceImpl({.storage = locator<SecureStorage>(),
                           .tokenStore = locator<OidcTokenStore>(),
                           .browser = locator<BrowserLauncher>(),
                           .http = locator<HttpClient>(),
                           .clock = locator<Clock>(),
                           .bus = locator<BusService>(),
                           .account = locator<AccountHooks>()}) {}
    // Null means that init does not wait. The pointer is borrowed: the test owns the latch and
    // keeps it alive until the step has run.
    Latch* gate = nullptr;
    bool fail = false;
    QCoro::Task<void> init() override {
        // Two entries frame the wait: "auth.init" says the step was started, "auth" that it got
        // past the gate. A test can so tell an account that has not begun to load from one that is
        // still loading.
        events << "auth.init";
        if (gate) co_await gate->wait();
        events << "auth";
        // Thrown after "auth" is recorded, so a failing account still leaves its mark in the order
        // of events. Inside a coroutine the exception reaches the caller at its co_await, not at
        // the call.
        if (fail) throw AppException(QStringLiteral("identity provider unreachable"));
    }
};
struct RecordingPermissions : PermissionService {
    QCoro::Task<void> refresh() override {
        events << "permissions";
        co_return;
    }
    // Grants whatever is asked, so the screens built by start-up do not depend on a stored
    // permission set.
    bool hasPermission(const QString&) const override { return true; }
};
struct StoredContext : CurrentContextServiceImpl {
    StoredContext() : CurrentContextServiceImpl(locator<SecureStorage>(), locator<Clock>()) {}
    // Stands for what was read from storage: true makes start-up look for the company of the
    // context, false leaves the context as one not set up yet.
    bool initialized = false;
    bool failInit = false;
    QCoro::Task<void> init() override {
        events << "context.init";
        // The co_return below makes this function a coroutine, so the failure is carried by the
        // task and surfaces where start-up awaits it. "context.init" is already recorded by then.
        if (failInit) throw AppException(QStringLiteral("Failed to decode user_context"));
        co_return;
    }
    QCoro::Task<void> reinit() override {
        events << "context.reinit";
        // After a reinit the context reports itself as not initialised, as a fresh one does.
        initialized = false;
        co_return;
    }
    bool contextInitialized() const override { return initialized; }
};
// The company service over the registered collaborators, with the row start-up reads replaced.
struct CompanyStandIn : CompanyServiceImpl {
    // Asks the locator for its collaborators while it is being constructed, so they must be
    // registered by then. This is why the tests hand overrideForTesting a factory and not a
    // finished object.
    CompanyStandIn()
        : CompanyServiceImpl(locator<FilesService>(), locator<DatabaseService>(),
                             locator<ResourcesService>()) {}
};
struct NoCompany : CompanyStandIn {
    QCoro::Task<std::optional<CompanyModel>> getCompany() override {
        events << "company";
        // An empty optional is the answer for a context whose company row is gone; it is no
        // failure, and start-up answers it with a reinit.
        co_return std::nullopt;
    }
};
struct OneCompany : CompanyStandIn {
    QCoro::Task<std::optional<CompanyModel>> getCompany() override {
        events << "company";
        // The fields keep their defaults, because the tests that use this look at whether a
        // company is there and not at what it holds.
        co_return CompanyModel(CompanyModel::Fields{});
    }
};
struct GatedCash : CashAppState {
    Latch* gate = nullptr;
    QCoro::Task<void> init() override {
        // "cash" is recorded after the wait, unlike the account's first entry, so its place in the
        // list is the moment the step finished. Without a gate the step completes at once.
        if (gate) co_await gate->wait();
        events << "cash";
    }
    // Start-up only awaits init; the screens resolve the till's sale service over the real
    // cash services, built as the application builds them.
    CashServices& services() override {
        // Built on the first call and kept, because callers hold on to the returned reference.
        // Building it later than the constructor also means that the store and the cash services
        // are looked up when a screen needs them. The register service gets the same store as the
        // rest, so both work on one set of data.
        if (!_services) {
            CashStore& store = locator<CashStore>();
            _services = std::make_unique<CashServices>(
                store, locator<CashAuthService>(), locator<CashStationService>(),
                std::make_unique<CashRegisterServiceImpl>(store, locator<CashAuthService>(),
                                                          locator<CashAccounting>()));
        }
        return *_services;
    }
    std::unique_ptr<CashServices> _services;
    QString currency() const override { return QStringLiteral("DA"); }
    // No station, nobody signed in and no administrator: the till looks untouched to the screens.
    // The setters below do nothing, so this state holds for the whole test.
    std::optional<CashStation> station() const override { return std::nullopt; }
    std::optional<CashActor> admin() const override { return std::nullopt; }
    std::optional<CashActor> till() const override { return std::nullopt; }
    bool adminExists() const override { return false; }
    void setTill(std::optional<CashActor>) override {}
    void setAdmin(CashActor) override {}
    void forgetEveryone() override {}
    void touch() override {}
    void dispose() override {}
};

// Gives each test its own storage, view and log, and puts the process-wide state (events, locator,
// log sink, configuration) back afterwards. Order matters on the way out: running tasks are
// settled first, since they may still use the view, the services and the sink.
class MainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        events.clear();
        storage = std::make_shared<MemorySecureStorage>();
        // The locator is given the object itself and not the shared pointer, so the fixture's
        // member has to hold the storage until TearDown has reset the locator.
        locator().useForTesting<SecureStorage>(*storage);
        // Two entries of an earlier installation. A wipe shows by "local_data_account"
        // disappearing and by "user_context" no longer being the bare "{}"; without a wipe both
        // keys are still there.
        await(storage->write(QStringLiteral("user_context"), QStringLiteral("{}")));
        await(storage->write(QStringLiteral("local_data_account"), QStringLiteral("old")));
        view = new QWidget;
        new QVBoxLayout(view);
        // The sink captures the fixture, so it must be taken out before the fixture is destroyed.
        ConsoleLogger::setSink([this](const QString& text) { logged << text; });
    }
    void TearDown() override {
        // The first-frame steps queued by the last start-up run now, over this test's services,
        // and are settled with the rest, instead of starting in the next test.
        QCoreApplication::processEvents();
        // The shell asks a set-up company without a business profile for one once it is shown;
        // the question left open ends here.
        QDeadlineTimer deadline(5000);
        // Each round closes the visible dialogs with result 0, which is a rejection, and then
        // gives the event loop up to 10 ms. Closing has to be repeated because a resumed task may
        // open another dialog. The deadline of 5 s turns a task that never ends into a failed
        // expectation below instead of a hang.
        while (detachedTasksRunning() > 0 && !deadline.hasExpired()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                    dialog->done(0);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_TRUE(test::settleDetached());
        ConsoleLogger::setSink(nullptr);
        // Deletes the root as well, since it is a child of the view. The services are still
        // registered at this point, so widgets that reach for them while being destroyed find
        // them.
        delete view;
        locator().reset();
        DotEnv::clear();
        // A test may have pointed the configuration at a temporary folder that is gone by now; the
        // next test has to read the built-in one again.
        DotEnv::setAssetDirectory(QStringLiteral(":/"));
    }

    AppBinding binding() {
        // The callbacks write to the global list and capture nothing, so a binding may outlive the
        // call that made it.
        return AppBinding{view, [] { events << "defer"; }, [] { events << "allow"; }};
    }
    // Null until the root has been put into the view. The view keeps ownership.
    KordavelApp* root() const { return view->findChild<KordavelApp*>(); }
    bool waitForRoot() const {
        // The task returned by main can be finished before the root exists, because the root is
        // put in by a later turn of the event loop. Tests therefore wait here after awaiting main.
        return QTest::qWaitFor([this] { return root() != nullptr; }, 5000);
    }
    void createDatabaseFile() {
        QFile file(PlatformInterface::databasePath());
        // Opening for writing creates an empty file. Start-up decides between a fresh install and
        // a later start by the presence of the file, so no content is needed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    test::TempAppSupport support;
    std::shared_ptr<MemorySecureStorage> storage;
    QWidget* view = nullptr;
    QStringList logged;
};

}  // namespace

TEST_F(MainTest, AFirstRunEmptiesTheSecureStorageAndShowsTheRoot) {
    // No database file was created beforehand, which is what makes this a first run.
    await(kordavel::main(binding()));
    // Only the key of the encrypted columns, made again for the new database, and the fresh
    // company context written by start-up before the first frame are left.
    QStringList keys = storage->entries().keys();
    keys.sort();
    // The name of the column key comes from a constant, so its place in the alphabet is not
    // assumed: both lists are sorted before they are compared.
    QStringList expected{QString::fromLatin1(kColumnKeyStorageKey), QStringLiteral("user_context")};
    expected.sort();
    EXPECT_EQ(keys, expected);
    const QString context = storage->entries().value(QStringLiteral("user_context"));
    EXPECT_TRUE(context.startsWith(QStringLiteral("{\"initialized\":false,")))
        << context.toStdString();
    EXPECT_TRUE(context.contains(QStringLiteral("\"preferredCurrency\":\"DZD\"")));
    // Both callbacks ran once, deferral first. The application's own services record nothing here,
    // so a further entry would mean a frame callback called twice.
    EXPECT_EQ(events, QStringList({"defer", "allow"}));
    ASSERT_TRUE(waitForRoot());
    // The root shows the shell around the router's pages; a company not set up yet starts at
    // the onboarding.
    EXPECT_EQ(root()->page()->objectName(), QStringLiteral("shell_host"));
    EXPECT_NE(root()->page()->findChild<QWidget*>(QStringLiteral("onboarding_page")), nullptr);
    // Steps whose services are not registered yet fail and are logged without holding the first
    // frame back; the context and the cash state are registered and started.
    EXPECT_FALSE(logged.join(QString()).contains(
        QStringLiteral("kordavel::CurrentContextService is not registered")));
    EXPECT_FALSE(logged.join(QString()).contains(
        QStringLiteral("kordavel::CashAppState is not registered")));
}

TEST_F(MainTest, ASecondStartIsNoFreshInstallAndKeepsTheSecureStorage) {
    await(kordavel::main(binding()));
    ASSERT_TRUE(QFile::exists(PlatformInterface::databasePath()));
    // An entry that start-up does not write itself: if the second start took itself for a fresh
    // install, the wipe would remove it and the comparison with afterFirst would fail.
    await(storage->write(QStringLiteral("permission_set"), QStringLiteral("[\"sell\"]")));
    const QMap<QString, QString> afterFirst = storage->entries();
    // The first run's tasks have to end before the locator is reset, or they would look up
    // services that are no longer registered.
    ASSERT_TRUE(test::settleDetached());
    locator().reset();
    ASSERT_TRUE(waitForRoot());
    // Takes the first run's root out of the view, so that the second start finds the view as the
    // first did.
    delete root();

    await(kordavel::main(binding()));
    EXPECT_EQ(storage->entries(), afterFirst);
#if defined(Q_OS_UNIX)
    // The mask keeps the owner, group and other bits and leaves out 0x0700, the bits in which Qt
    // repeats the rights of the current user. What remains must be 0x4000 + 0x2000: the owner
    // reads and writes, nobody else has access.
    EXPECT_EQ(QFile::permissions(PlatformInterface::databasePath()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

TEST_F(MainTest, APresentDatabaseLeavesTheSecureStorageAlone) {
    createDatabaseFile();
    await(kordavel::main(binding()));
    // The two entries stay; the column key joins them.
    EXPECT_EQ(storage->entries().size(), 3);
    EXPECT_TRUE(storage->entries().contains(QString::fromLatin1(kColumnKeyStorageKey)));
    ASSERT_TRUE(waitForRoot());
}

TEST_F(MainTest, AMissingOrEmptyEnvStopsStartUpNamingTheFile) {
    QTemporaryDir assets;
    DotEnv::setAssetDirectory(assets.path());
    // The first pass has no .env in the folder, the second an empty one; both have to end in the
    // same exception. The list is cleared in each pass, or the second would start with the first
    // one's "defer".
    for (bool create : {false, true}) {
        events.clear();
        if (create) {
            QFile file(assets.filePath(QStringLiteral(".env")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        try {
            // DotEnvException is the one type caught here, so a failure of another kind ends the
            // test with an error instead of passing as a configuration problem.
            await(kordavel::main(binding()));
            FAIL() << "start-up went on without its configuration";
        } catch (const DotEnvException& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral(".env"))) << error.what();
        }
        // The configuration is read after the frame is deferred and before anything else: there is
        // no "allow", the two stored entries are untouched and nothing is left registered. A
        // start-up that stops here can be repeated without cleaning up.
        EXPECT_EQ(events, QStringList({"defer"}));
        EXPECT_EQ(storage->entries().size(), 2);
        EXPECT_EQ(locator().registrationCount(), 0u);
        // The root is created from the event loop, so the loop gets a turn before its absence is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(root(), nullptr);
    }
}

TEST_F(MainTest, AConfigurationOfOurOwnPointsAtALocalBackEnd) {
    // Has to exist before main reads the configuration. The test starts no server at that address,
    // so start-up must also finish without an answer from it.
    test::LocalEnv env({{"backendWeb", "http://127.0.0.1:4010"}});
    await(kordavel::main(binding()));
    EXPECT_EQ(DotEnv::get(QStringLiteral("backendWeb")), QStringLiteral("http://127.0.0.1:4010"));
}

TEST_F(MainTest, TheFirstFrameWaitsForTheCashStateButNotForTheAccount) {
    // Two separate gates let the test hold the cash state and the account independently and see
    // which of them the first frame waits for.
    Latch authGate, cashGate;
    locator().overrideForTesting<AuthService>([&] {
        auto auth = std::make_unique<GatedAuth>();
        auth->gate = &authGate;
        return auth;
    });
    locator().overrideForTesting<PermissionService>(
        [] { return std::make_unique<RecordingPermissions>(); });
    locator().overrideForTesting<CashAppState>([&] {
        auto cash = std::make_unique<GatedCash>();
        cash->gate = &cashGate;
        return cash;
    });
    // The task is kept instead of awaited, because main cannot finish while the cash gate is shut.
    // Awaiting it here would never return.
    auto start = kordavel::main(binding());
    // Several turns of the event loop give start-up the chance to go further than it should.
    // "defer" alone then shows that neither the frame was allowed nor the account started.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(start.isReady());
    EXPECT_EQ(events, QStringList({"defer"}));

    cashGate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.isReady(); }, 5000));
    // The task is ready already; awaiting it hands on an exception that start-up may have ended
    // with, which isReady does not tell.
    await(std::move(start));
    // Shown before the account begins to load (its first request would load the network and
    // TLS libraries), and the permissions are not refreshed yet.
    EXPECT_EQ(events, QStringList({"defer", "cash", "allow"}));
    ASSERT_TRUE(waitForRoot());
    ASSERT_TRUE(QTest::qWaitFor([] { return events.contains("auth.init"); }, 5000));

    authGate.finish();
    ASSERT_TRUE(QTest::qWaitFor([] { return events.contains("permissions"); }, 5000));
    // The first three entries were checked above. Of the rest, "permissions" comes after "auth",
    // so the refresh waits for the account to finish loading and not just to start.
    EXPECT_EQ(events.mid(3), QStringList({"auth.init", "auth", "permissions"}));
}

TEST_F(MainTest, AFailingAccountStillRefreshesAndAContextWithoutItsCompanyStartsAfresh) {
    locator().overrideForTesting<AuthService>([] {
        auto auth = std::make_unique<GatedAuth>();
        auth->fail = true;
        return auth;
    });
    locator().overrideForTesting<PermissionService>(
        [] { return std::make_unique<RecordingPermissions>(); });
    locator().overrideForTesting<CurrentContextService>([] {
        auto context = std::make_unique<StoredContext>();
        // An initialised context makes start-up ask for its company, and NoCompany then answers
        // that there is none.
        context->initialized = true;
        return context;
    });
    locator().overrideForTesting<CompanyService>([] { return std::make_unique<NoCompany>(); });
    await(kordavel::main(binding()));
    ASSERT_TRUE(QTest::qWaitFor([] { return events.contains("permissions"); }, 5000));
    // The search compares whole entries, so "auth" does not match "auth.init". If "auth" were
    // missing, indexOf would give -1 and the sum 0, which is the place of "defer", and the check
    // would still fail.
    EXPECT_EQ(events.indexOf("auth") + 1, events.indexOf("permissions"));
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral("identity provider unreachable")));
    // The context is initialised afresh before the first frame.
    const qsizetype reinit = events.indexOf("context.reinit");
    // indexOf gives -1 for a missing entry, which would pass the "less than" below, so presence is
    // checked first. The expected run is "context.init", "company", "context.reinit" and later
    // "allow".
    ASSERT_GE(reinit, 0);
    EXPECT_LT(reinit, events.indexOf("allow"));
    EXPECT_EQ(events.indexOf("company") + 1, reinit);
}

TEST_F(MainTest, AFailingContextChainIsLoggedAndStillLetsTheFirstFrameGo) {
    locator().overrideForTesting<CurrentContextService>([] {
        auto context = std::make_unique<StoredContext>();
        context->initialized = true;
        context->failInit = true;
        return context;
    });
    locator().overrideForTesting<CompanyService>([] { return std::make_unique<NoCompany>(); });
    await(kordavel::main(binding()));
    EXPECT_TRUE(events.contains("allow"));
    // The chain stops at the step that failed: the company is not looked up for a context that
    // could not be read.
    EXPECT_FALSE(events.contains("company"));
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral("Failed to decode user_context")));
}

TEST_F(MainTest, AFailingFreshInstallWipeIsLoggedAndStartUpGoesOn) {
    // A folder where the storage file should be: it cannot be deleted as a file.
    QTemporaryDir blocked;
    // Takes the place of the in-memory storage from SetUp. With no database file present start-up
    // tries the wipe, and removing a folder as if it were a file fails.
    locator().overrideForTesting<SecureStorage>(
        [&] { return std::make_unique<FileSecureStorage>(blocked.path()); });
    await(kordavel::main(binding()));
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral("Failed to delete secure storage")));
    EXPECT_EQ(events, QStringList({"defer", "allow"}));
    ASSERT_TRUE(waitForRoot());
}

TEST_F(MainTest, AContextWhoseCompanyIsThereIsKept) {
    locator().overrideForTesting<CurrentContextService>([] {
        auto context = std::make_unique<StoredContext>();
        context->initialized = true;
        return context;
    });
    // With AFailingAccountStillRefreshesAndAContextWithoutItsCompanyStartsAfresh this covers both
    // answers to the company lookup: a row keeps the context, none resets it.
    locator().overrideForTesting<CompanyService>([] { return std::make_unique<OneCompany>(); });
    await(kordavel::main(binding()));
    EXPECT_TRUE(events.contains("company"));
    EXPECT_FALSE(events.contains("context.reinit"));
}

TEST_F(MainTest, AStartWithoutAnAccountContactsNoHostAndLogsNoError) {
    test::BackendPeer peer;
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    // Web back end and identity provider both point at the peer, so a request to either would be
    // recorded there.
    test::LocalEnv env({{"backendWeb", peer.baseUrl().toString()},
                        {"oidcIssuer", peer.issuer().toString()},
                        {"oidcClientId", test::BackendPeer::clientId()}});
    await(kordavel::main(binding()));
    ASSERT_TRUE(waitForRoot());
    // The steps started once the first frame is shown (account, permissions, synchronisation)
    // run to their end.
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::settleDetached());
    EXPECT_EQ(peer.requests(), QJsonArray());
    // The peer does log what it is asked.
    peer.request("GET", peer.url(QStringLiteral("/companies")));
    EXPECT_EQ(peer.requests().size(), 1);
    EXPECT_TRUE(logged.filter(QStringLiteral("[ERROR]")).isEmpty())
        << logged.join(QString()).toStdString();
}
