#pragma once

#include "apps/core/screen_services/screen_services.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/temp_app_support.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kordavel::test {

// A screen test's ground: every service registered as the application registers them, on a
// fresh application folder with its real database file, the secure storage in memory and the
// clock and the platform's dialogs replaced by doubles; the screens' services resolved from
// there. French and the light theme at the start.
class ScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::instance().setLanguage(QStringLiteral("fr"));
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        setLabelTranslator(
            [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
        // The statement log is the database's own concern: a screen test keeps it quiet.
        _statements = StatementLog::setSink([](const QString&) {});
        locator().useForTesting<SecureStorage>(storage);
        locator().useForTesting<Clock>(seams.clock);
        replaceServices();
        registerServices();
        await(locator<CurrentContextService>().init());
        // The currency the onboarding gives a company, which the pages show.
        locator<CurrentContextService>().setPreferredCurrency(QStringLiteral("DA"));
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    }
    void TearDown() override {
        // Widgets and holders first: they hold references to the services.
        for (QWidget* window : owned) delete window;
        owned.clear();
        // A busy machine can keep the last writes of a sale or a booking running for seconds.
        EXPECT_TRUE(settleDetached(30000));
        await(services->database.close());
        services.reset();
        locator().reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().setLanguage(QStringLiteral("fr"));
        setLabelTranslator({});
        StatementLog::setSink(std::move(_statements));
    }

    // Before the services are registered: a test puts its own in the locator here.
    virtual void replaceServices() {}

    // A top-level window the fixture deletes before the services go.
    template <typename W>
    W* own(W* window) {
        owned.append(window);
        return window;
    }

    AppDatabase& db() { return services->database.database(); }
    CurrentContextService& context() { return services->context; }
    // The company set up, as after the onboarding.
    void initializeCompany() { context().setInitialized(true); }

    TempAppSupport support;
    MemorySecureStorage storage;
    TestSeams seams;
    std::unique_ptr<ScreenServices> services;
    QList<QPointer<QWidget>> owned;

  private:
    StatementLog::Sink _statements;
};

}  // namespace kordavel::test
