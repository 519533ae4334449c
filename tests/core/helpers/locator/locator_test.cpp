#include "core/helpers/locator/locator.h"
#include "core/locator/locator_imp.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/database/database_service.h"
#include "tests/support/async.h"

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
struct B {
    explicit B(A& a) : a(a) { ++created; }
    A& a;
};
struct C {
    C() : a(kordavel::locator<A>()), b(kordavel::locator<B>()) { ++created; }
    A& a;
    B& b;
};
struct Cyclic {
    Cyclic() { kordavel::locator<Cyclic>(); }
};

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
    registry.registerLazySingleton<A>([&]() -> std::unique_ptr<A> {
        if (++attempts == 1) throw kordavel::AppException(QStringLiteral("not yet"));
        return std::make_unique<AImpl>();
    });
    EXPECT_THROW(registry.get<A>(), kordavel::AppException);
    EXPECT_FALSE(registry.isCreated<A>());
    A& a = registry.get<A>();
    EXPECT_EQ(&a, &registry.get<A>());
    EXPECT_EQ(attempts, 2);
}

TEST_F(LocatorTest, ACycleOfLookupsIsReportedInsteadOfRecursing) {
    registry.registerLazySingleton<Cyclic>([] { return std::make_unique<Cyclic>(); });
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
    registry.overrideForTesting<A>([] { return std::make_unique<Other>(); });
    registry.registerLazySingleton<A>([] { return std::make_unique<AImpl>(); });
    EXPECT_NE(dynamic_cast<Other*>(&registry.get<A>()), nullptr);
    EXPECT_EQ(created, 0);
}

TEST_F(LocatorTest, RegisterDependenciesRegistersTheBusAmongTheServices) {
    kordavel::test::await(kordavel::registerDependencies());
    EXPECT_TRUE(registry.isRegistered<kordavel::BusService>());
    EXPECT_TRUE(registry.isRegistered<kordavel::DatabaseService>());
    EXPECT_FALSE(registry.isCreated<kordavel::BusService>());
    EXPECT_FALSE(registry.isCreated<kordavel::DatabaseService>());
    EXPECT_EQ(&kordavel::locator<kordavel::BusService>(),
              &kordavel::locator<kordavel::BusService>());
}
