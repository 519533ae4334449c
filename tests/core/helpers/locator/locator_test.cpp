/*
 * Exercises the program-wide Locator, first with small local types and then with the application's
 * real registrations. A registration only stores a factory; the first lookup runs it, and the
 * object is kept until reset. Factories and constructors may look up other types, which creates a
 * whole chain from one call. As the locator is shared by the whole process, the fixture resets it
 * after each test, and anything a test instance or a service refers to must last as long as it is
 * used.
 */
#include "core/helpers/locator/locator.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/api/token_source.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/database/database_service.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "core/services/secure_storage/secure_storage.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <gtest/gtest.h>

using kordavel::Locator;
using kordavel::LocatorException;

namespace {

// A small chain like the services': C looks up A and B when it is created, B looks up A.
int created = 0;
struct A {
    virtual ~A() = default;
};
struct AImpl : A {
    AImpl() { ++created; }
};
// Gets its dependency as an argument, so the lookup of A happens in the factory. C does its
// lookups in its own constructor, and both ways must end at the same A.
struct B {
    explicit B(A& a) : a(a) { ++created; }
    A& a;
};
// Members are initialised in the order they are declared: A is created for a first, then B for b,
// whose factory finds the A already there.
struct C {
    C() : a(kordavel::locator<A>()), b(kordavel::locator<B>()) { ++created; }
    A& a;
    B& b;
};
// Looks itself up while it is still being built, the shortest possible cycle.
struct Cyclic {
    Cyclic() { kordavel::locator<Cyclic>(); }
};

// created is a global too, so it starts from 0 in each test. The reset in TearDown clears
// registrations as well as objects, or the next test's registration of A would be a second one and
// throw.
class LocatorTest : public ::testing::Test {
  protected:
    void SetUp() override { created = 0; }
    void TearDown() override { kordavel::locator().reset(); }
    Locator& registry = kordavel::locator();
};

}  // namespace

TEST_F(LocatorTest, RegisteringCreatesNothingAndLookupsCreateTheirDependenciesOnce) {
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    registry.registerLazySingleton<B>([] { return std::make_unique<B>(kordavel::locator<A>()); });
    registry.registerLazySingleton<C>([] { return std::make_unique<C>(); });
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(registry.isCreated<A>());

    C& c = registry.get<C>();
    // One lookup of C made three objects: A, B and C itself. A second A would make it 4.
    EXPECT_EQ(created, 3);
    EXPECT_TRUE(registry.isCreated<A>());
    EXPECT_TRUE(registry.isCreated<B>());
    // One object per type, whoever asks.
    EXPECT_EQ(&c.a, &registry.get<A>());
    EXPECT_EQ(&c.b, &registry.get<B>());
    EXPECT_EQ(&c.b.a, &c.a);
    EXPECT_EQ(&registry.get<C>(), &c);
    EXPECT_EQ(created, 3);
}

TEST_F(LocatorTest, UnregisteredTypesAndSecondRegistrationsAreErrors) {
    try {
        registry.get<A>();
        // Reached only if the lookup did not throw.
        FAIL();
    } catch (const LocatorException& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("A is not registered")))
            << error.what();
    }
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    EXPECT_THROW(registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); }),
                 LocatorException);
}

TEST_F(LocatorTest, AFailingFactoryKeepsNothingAndRunsAgainOnTheNextLookup) {
    int attempts = 0;
    // The factory captures attempts by reference, which holds because it only runs within this
    // test.
    registry.registerLazySingleton<A>([&]() -> std::unique_ptr<A> {
        if (++attempts == 1) throw kordavel::AppException(QStringLiteral("not yet"));
        return std::make_unique<AImpl>();
    });
    // The factory's own exception reaches the caller unchanged, not wrapped in a LocatorException.
    EXPECT_THROW(registry.get<A>(), kordavel::AppException);
    EXPECT_FALSE(registry.isCreated<A>());
    A& a = registry.get<A>();
    EXPECT_EQ(&a, &registry.get<A>());
    // The first run threw, the second made the object, and the lookup after that found it: 2 runs
    // for 3 lookups.
    EXPECT_EQ(attempts, 2);
}

TEST_F(LocatorTest, ACycleOfLookupsIsReportedInsteadOfRecursing) {
    registry.registerLazySingleton<Cyclic>([] { return std::make_unique<Cyclic>(); });
    // The inner lookup finds the type still under construction and throws through the constructor,
    // where otherwise the calls would nest until the stack ran out.
    EXPECT_THROW(registry.get<Cyclic>(), LocatorException);
}

TEST_F(LocatorTest, EnsureAllReadyCompletesAtOnceBeforeAndAfterRegistrations) {
    auto before = registry.ensureAllReady();
    EXPECT_TRUE(before.isReady());
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    auto after = registry.ensureAllReady();
    EXPECT_TRUE(after.isReady());
}

TEST_F(LocatorTest, AnOverrideReplacesTheRegisteredFactory) {
    struct Other : A {};
    // The override comes before the regular registration, as in a test that sets up its fakes and
    // then registers the services. The later registration must neither replace it nor throw as a
    // second one.
    registry.overrideForTesting<A>([] { return std::make_unique<Other>(); });
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    EXPECT_NE(dynamic_cast<Other*>(&registry.get<A>()), nullptr);
    // AImpl counts itself and Other does not, so 0 shows that the regular factory never ran.
    EXPECT_EQ(created, 0);
}

TEST_F(LocatorTest, RegisterDependenciesRegistersTheBusAmongTheServices) {
    kordavel::test::await(kordavel::registerDependencies());
    // Nothing has looked these up yet, so registering alone must not have created them. The lookup
    // below then makes the bus and finds the same object twice.
    EXPECT_FALSE(registry.isCreated<kordavel::BusService>());
    EXPECT_FALSE(registry.isCreated<kordavel::DatabaseService>());
    EXPECT_EQ(&kordavel::locator<kordavel::BusService>(),
              &kordavel::locator<kordavel::BusService>());
}

TEST_F(LocatorTest, AnAliasAnswersWithTheTargetsOneInstanceAndATestInstanceIsNotOwned) {
    struct Second {
        virtual ~Second() = default;
    };
    // Second is the second base, so its part of the object normally lies at another address than
    // the A part. The alias has to convert the pointer properly rather than reinterpret it, which
    // the comparison below checks.
    struct Both : A, Second {};
    registry.registerLazySingleton<Both>([] { return std::make_unique<Both>(); });
    registry.registerAlias<Second, Both>();
    Second& second = registry.get<Second>();
    EXPECT_EQ(&second, static_cast<Second*>(&registry.get<Both>()));
    registry.reset();  // the alias must not destroy the instance a second time

    struct Counted : A {
        ~Counted() override { ++destroyed; }
        int destroyed = 0;
    };
    // Lives on the stack, so the registry must not delete it on reset. The counter in its
    // destructor shows whether it tried.
    Counted own;
    registry.useForTesting<A>(own);
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    EXPECT_EQ(&registry.get<A>(), &own);
    registry.reset();
    EXPECT_EQ(own.destroyed, 0);
    EXPECT_EQ(created, 0);
}

// Every registration of the application resolves in a fresh locator: a missing collaborator,
// a lookup cycle or a factory that fails shows here.
TEST_F(LocatorTest, EveryRegisteredServiceResolvesOnAFreshApplicationFolder) {
    // Declared first so that the folder is in place before any service is created.
    kordavel::test::TempAppSupport folder;
    // Has to be set before resolveAll creates the services, and is removed right after so that it
    // does not leak into other tests of the process.
    qputenv("KORDAVEL_SECURE_STORAGE", "file");
    kordavel::registerServices();
    const QStringList names = registry.resolveAll();
    qunsetenv("KORDAVEL_SECURE_STORAGE");
    // Equal counts mean that no registration was skipped. The list of names below adds what a
    // count cannot show: that none of these was dropped from the registrations themselves.
    EXPECT_EQ(static_cast<std::size_t>(names.size()), registry.registrationCount());
    for (const char* name : {"kordavel::Clock",
                             "kordavel::SecureStorage",
                             "kordavel::HttpClient",
                             "kordavel::BusService",
                             "kordavel::DatabaseService",
                             "kordavel::AuthService",
                             "kordavel::TokenSource",
                             "kordavel::BackendClient",
                             "kordavel::PermissionService",
                             "kordavel::NotificationService",
                             "kordavel::AccountingService",
                             "kordavel::TaxService",
                             "kordavel::StampDutyService",
                             "kordavel::SyncChangeDetector",
                             "kordavel::ConnectivityWatcher",
                             "kordavel::SignInSync",
                             "kordavel::CompanyResetService",
                             "kordavel::SyncCoordinator",
                             "kordavel::CouponService",
                             "kordavel::InvoiceCheckout",
                             "kordavel::TicketCheckout",
                             "kordavel::CashAppState"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    // The token source is the account itself, not a second one.
    EXPECT_EQ(static_cast<kordavel::TokenSource*>(&kordavel::locator<kordavel::AuthService>()),
              &kordavel::locator<kordavel::TokenSource>());
    // The start-up road reaches what it needs.
    EXPECT_EQ(&kordavel::startUpServices().secureStorage,
              &kordavel::locator<kordavel::SecureStorage>());
    // The stamp-duty step reads the company row of the fresh database (a failed read is only
    // logged).
    QStringList logged;
    // The sink refers to the local list, so it must be removed again before logged goes out of
    // scope.
    kordavel::ConsoleLogger::setSink([&logged](const QString& text) { logged << text; });
    kordavel::test::await(kordavel::startUpServices().initializer.stampDuty().start());
    kordavel::ConsoleLogger::setSink(nullptr);
    // A failed read does not reach await as an exception, so the log is the only place where it
    // shows. Other lines may be logged without failing the test.
    EXPECT_TRUE(logged.filter("Stamp-duty settings not reloaded").isEmpty())
        << logged.join('\n').toStdString();
    // The folder goes out of scope at the end of this body, before TearDown resets the registry,
    // so the database is closed here while the folder still exists.
    kordavel::test::await(kordavel::locator<kordavel::DatabaseService>().close());
}
