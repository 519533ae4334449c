#pragma once

#include "apps/core/app/kordavel_app.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_area.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/auth_session.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

namespace kordavel::test {

// The settings area as a user meets it: the application's root and router over every service,
// signed in at the local back end (its OpenID provider included) as the owner of company 1 or
// as its member with the "Cashier" role, with the local company row of that company.
class SettingsAreaFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        if (root) delete root.data();
        if (router) delete router.data();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        if (services) await(services->database.close());
        services.reset();
        Localization::instance().setLanguage(QStringLiteral("fr"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Signs in, sets up the device for company 1 and opens the root at that width.
    void start(const PeerAccount& account = BackendPeer::alice(), int width = 1280) {
        ASSERT_TRUE(session.start());
        session.company.id = 1;
        session.signIn(account);
        await(locator<PermissionService>().refresh());
        await(locator<CurrentContextService>().init());
        CurrentContextService& context = locator<CurrentContextService>();
        context.setSelectedCompanyId(1);
        context.setInitialized(true);
        await(context.save());
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        await(services->database.database().execute(
            "INSERT INTO \"Company\" (\"ID\", \"CompanyName\") VALUES (1, 'Atlas Commerce')"));
        Localization::instance().setLanguage(QStringLiteral("fr"));
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        router = makeAppRouter(*services, nullptr);
        AppRouter* made = router;
        root = new KordavelApp([made] { return made->view(); });
        UIHelper::setFeedbackHost(root);
        root->resize(width, 800);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        settleWidgets();
    }
    void resize(int width) {
        root->resize(width, 800);
        settleWidgets();
    }
    void go(const QString& location) {
        router->go(location);
        settleWidgets();
    }
    QString at() const { return router->location().toString(); }
    SettingPage* settingPage() const { return qobject_cast<SettingPage*>(router->currentPage()); }
    SettingsPageBase* layout() const {
        SettingPage* page = settingPage();
        return page ? page->layoutShown() : nullptr;
    }
    // The page the area shows for the selected tab (null on the phone's list).
    QWidget* shownPage() const {
        SettingsPageBase* shown = layout();
        return shown ? shown->shownPage() : nullptr;
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return shown<T>(root, name);
    }
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleWidgets();
    }
    void type(const QString& name, const QString& text) {
        auto* edit = find<QLineEdit>(name);
        ASSERT_TRUE(edit) << name.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Key by key; a letter outside ASCII comes as the text of its key event.
        for (const QChar c : text) {
            if (c.unicode() < 0x80 && c != u'\n')
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    QString snack() const { return UIHelper::currentSnackBar(); }
    // The sections of the menu entries (desktop, tablet) or list rows (phone), in order.
    QStringList listed(const QString& prefix) const {
        QStringList out;
        QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        for (QAbstractButton* b : buttons)
            if (b->isVisible() && b->objectName().startsWith(prefix))
                out << b->objectName().mid(prefix.size());
        return out;
    }
    AppDatabase& db() { return services->database.database(); }

    AuthSession session;
    TestSeams seams;
    std::unique_ptr<ScreenServices> services;
    QPointer<AppRouter> router;
    QPointer<KordavelApp> root;
};

}  // namespace kordavel::test
