#pragma once

#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/root/root_frames.h"
#include "apps/core/root/root_page.h"
#include "apps/core/root/shell_host.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/toast/toast_overlay.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

namespace kordavel::test {

// The shell as the window shows it: the application's router over the real services, its pages
// in the root page's frame, the toasts' and snack bars' time on a clock the test moves.
class ShellFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
    }
    void TearDown() override {
        closeDialogs();
        if (window) delete window.data();
        if (router) delete router.data();
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }

    // The member's permission set as the last refresh left it for company 7 (the selected one).
    void storePermissions(const QStringList& keys) {
        context().setSelectedCompanyId(7);
        QJsonObject stored{
            {"company", 7}, {"unrestricted", false}, {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
    }
    // A set-up company with its profile, the shell shown at that width.
    void start(int width = 1280, std::optional<BusinessProfile> profile = BusinessProfile::store) {
        initializeCompany();
        if (profile) services->businessProfile.setBusinessProfile(*profile);
        services->permissions.hasPermission(QStringLiteral("view_dashboard"));
        settleWidgets();
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        window->setObjectName(QStringLiteral("test_window"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new ShellHost(*router, *services);
        layout->addWidget(host);
        window->resize(width, 800);
        window->show();
        UIHelper::setFeedbackHost(window);
        settleWidgets();
    }
    void resize(int width) {
        window->resize(width, 800);
        settleWidgets();
    }
    QString at() const { return router->location().toString(); }
    QString go(const QString& location) {
        router->go(location);
        settleWidgets();
        return at();
    }
    RootPage* root() const { return host->rootPage(); }
    QString frameName() const {
        return root() && root()->frame() ? root()->frame()->objectName() : QString();
    }
    NotificationsNotifier& notifier() {
        return router->appHolder<NotificationsNotifier>(
            [this] { return makeNotificationsNotifier(*services); });
    }
    QStringList toasts() const { return ToastOverlay::of(window)->messages(); }
    // The open dialog of that name, or null.
    template <typename T = QWidget>
    T* dialog(const QString& name) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name && top->isVisible()) return qobject_cast<T*>(top);
        return nullptr;
    }
    void closeDialogs() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->done(0);
        settleWidgets();
    }
    // Runs the event loop until `done` holds, for at most `ms`.
    bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    ManualUiTimer timer;
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
    QPointer<ShellHost> host;
};

}  // namespace kordavel::test
