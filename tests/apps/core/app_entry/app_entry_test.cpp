#include "apps/core/app/kordavel_app.h"
#include "core/helpers/locator/locator.h"
#include "core/services/config/dot_env.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "engine/engine.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/test_paths.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace kordavel;

namespace {

// The engine enters the built application library, as the host has it do.
class AppEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Locator::instance().overrideForTesting<SecureStorage>(
            [] { return std::make_unique<MemorySecureStorage>(); });
        new QVBoxLayout(&view);
        ConsoleLogger::setSink([this](const QString& text) { logged << text; });
    }
    void TearDown() override {
        EXPECT_TRUE(test::settleDetached());
        // The program's exit (QCoreApplication::exit outside exec) leaves every later event loop
        // of this process returning at once; a short run of the application's own loop clears it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        ConsoleLogger::setSink(nullptr);
        Locator::instance().reset();
        DotEnv::clear();
        DotEnv::setAssetDirectory(QStringLiteral(":/"));
    }

    test::TempAppSupport support;
    QWidget view;
    miranel::Engine engine{miranel::Project::forDataDirectory(test::runtimeDir() + "/data")};
    QStringList logged;
};

}  // namespace

TEST_F(AppEntryTest, TheRootFollowsTheFirstFrame) {
    ASSERT_TRUE(engine.run(&view)) << engine.errorText().toStdString();
    // Translations are read after the first frame, and the root is attached once they are.
    std::optional<bool> rootAtFirstFrame;
    engine.setNextFrameCallback(
        [&] { rootAtFirstFrame = view.findChild<KordavelApp*>() != nullptr; });
    engine.forceRedraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.firstFrameRendered(); }, 5000));
    EXPECT_EQ(rootAtFirstFrame, std::optional<bool>(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.findChild<KordavelApp*>() != nullptr; }, 5000));
}

#if defined(Q_OS_LINUX)
// Qt's network stack and the libraries it brings (TLS, Kerberos, proxies) cost the start-up a few
// milliseconds and the idle program megabytes: they are mapped once the application first goes
// on the network, never before the frame, and not at all by a start without an account.
TEST_F(AppEntryTest, TheNetworkStackIsMappedOnlyWhenTheApplicationGoesOnline) {
    const auto networkStackMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
    };
    if (networkStackMapped()) GTEST_SKIP() << "an earlier test of this process went online";
    ASSERT_TRUE(engine.run(&view)) << engine.errorText().toStdString();
    std::optional<bool> mappedAtFirstFrame;
    engine.setNextFrameCallback([&] { mappedAtFirstFrame = networkStackMapped(); });
    engine.forceRedraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.firstFrameRendered(); }, 5000));
    ASSERT_TRUE(mappedAtFirstFrame.has_value());
    EXPECT_FALSE(*mappedAtFirstFrame);
    // Signed out, the steps that follow the frame (the account, the synchronisation, the
    // connectivity watcher) have nothing to ask the network.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<KordavelApp*>() != nullptr; }, 5000));
    ASSERT_TRUE(test::settleDetached(30000));
    EXPECT_FALSE(networkStackMapped());
}
#endif

TEST_F(AppEntryTest, WithoutItsConfigurationTheProgramEndsWithCodeOneAndShowsNothing) {
    QTemporaryDir assets;
    DotEnv::setAssetDirectory(assets.path());
    ASSERT_TRUE(engine.run(&view));
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
    EXPECT_EQ(loop.exec(), 1);
    EXPECT_FALSE(engine.firstFrameRendered());
    EXPECT_EQ(view.findChild<KordavelApp*>(), nullptr);
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral(".env")));
}
