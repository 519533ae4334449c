#pragma once

#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/labels/label_translator.h"
#include "core/services/database/database_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/auth_session.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kordavel::test {

// The company pages of the settings against the local back end: company 1 "Atlas Commerce",
// alice its owner, bob a member with a role, carol no member. The card form of the payment
// requests lives on an https site, as the real gateway's does.
class SettingsCompanyFixture : public ::testing::Test {
  protected:
    SettingsCompanyFixture()
        : session(
              {QStringLiteral("--payment-form-base"), QStringLiteral("https://pay.satim.test")}) {}

    void SetUp() override {
        ASSERT_TRUE(session.start());
        // The enumerations' labels (the IFU activities) speak the current language.
        setLabelTranslator(
            [](const QString& key, const TranslationArgs& args) { return translate(key, args); });
    }
    void TearDown() override {
        delete window.data();
        delete router.data();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        setLabelTranslator({});
        if (services) await(services->database.close());
        services.reset();
    }

    // Signs in (none: nobody), selects the company (none: no company) and resolves the screens'
    // services with the permissions refreshed, as after the start-up.
    void open(std::optional<PeerAccount> account, std::optional<qint64> company = 1) {
        session.company.id = company;
        if (account) session.signIn(*account);
        await(locator<CurrentContextService>().init());
        locator<CurrentContextService>().setInitialized(true);
        locator<CurrentContextService>().setSelectedCompanyId(company);
        await(locator<PermissionService>().refresh());
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        window->setLayout(new QVBoxLayout);
        window->resize(1100, 800);
        window->show();
        UIHelper::setFeedbackHost(window);
        UIHelper::setTimer(&timer);
    }

    // Shows a page in the window.
    template <typename P>
    P* show(P* page) {
        window->layout()->addWidget(page);
        settleWidgets();
        return page;
    }

    // Waits for a widget of that name to show.
    template <typename T = QWidget>
    T* waitFor(const QString& name, int ms = 5000) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                settleWidgets();
                found = shown<T>(window, name);
                return found != nullptr;
            },
            ms);
        return found;
    }
    // Waits until `done`, then lets the widgets it brought show.
    bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
        return test::waitUntil(done, ms);
    }

    void click(const QString& name) {
        auto* button = waitFor<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The back end's requests to paths that start with `prefix`, as "METHOD path".
    QStringList requestsTo(const QString& prefix) {
        QStringList out;
        for (const QJsonValue& r : session.peer.requests())
            if (r[QStringLiteral("path")].toString().startsWith(prefix))
                out << r[QStringLiteral("method")].toString() + u' ' +
                           r[QStringLiteral("path")].toString();
        return out;
    }

    // The text of the error banner of a page, if any (the kind-of-error snack bar).
    QString banner() const {
        for (AnimatedSnackBar* bar : window->findChildren<AnimatedSnackBar*>())
            if (bar->isVisible()) return bar->text();
        return {};
    }

    // Every label's text under the window, joined.
    QString labels() const {
        QStringList out;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible()) out << label->text();
        return out.join(u'\n');
    }

    AuthSession session;
    TestSeams seams;
    ManualUiTimer timer;
    std::unique_ptr<ScreenServices> services;
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

}  // namespace kordavel::test
