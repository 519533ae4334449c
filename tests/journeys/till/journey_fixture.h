#pragma once

// The whole program as a user meets it: the application's root with its shell and router over
// every registered service on a real database file, the platform's dialogs doubled; a company
// set up on a device that works alone (every permission, the cash profile linked to "local").
#include "apps/core/app/kordavel_app.h"
#include "apps/core/cash/till/till_window_control.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/root/shell_host.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/cash/money.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/secure_storage/secure_storage_column_key.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/row_actions.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <functional>

namespace kordavel::test {

class JourneyFixture : public ScreenFixture {
  protected:
    static constexpr const char* kAdminPin = "2580";

    void SetUp() override {
        // As start-up does before anything can write an encrypted column.
        await(installColumnKeyFromSecureStorage(storage));
        ScreenFixture::SetUp();
        StampDuty::install(StampDutySettings::legacy());
        UIHelper::setTimer(&timer);
        seams.clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::LocalTime));
        await(
            db().execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") VALUES "
                         "(1, 'Atlas', 'real')"));
        context().context()->companyName = QStringLiteral("Atlas");
        context().context()->preferredCurrency = QStringLiteral("DA");
        initializeCompany();
        services->businessProfile.setBusinessProfile(BusinessProfile::store);
        await(services->cash.init());
        admin = await(cash().auth().createLinkedAdmin(
            QStringLiteral("local"), QStringLiteral("Amina"), QStringLiteral("Belkacem"),
            QString::fromLatin1(kAdminPin)));
    }
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) d->done(0);
        settleWidgets();
        // The frame first: its holders and widgets reach the router.
        delete app.data();
        delete router.data();
        UIHelper::setFeedbackHost(nullptr);
        ScreenFixture::TearDown();
        UIHelper::setTimer(nullptr);
        ColumnCipher::install(nullptr);
    }

    CashServices& cash() { return services->cash.services(); }
    CashActor adminActor() const {
        return CashActor::signedIn(admin.uuid, admin.firstName + u' ' + admin.lastName, admin.role);
    }

    // The root the program shows, at that window size, at its first location.
    void startApp(int width = 1280, int height = 900) {
        app = new KordavelApp([this] {
            router = makeAppRouter(*services, nullptr);
            auto* shell = new ShellHost(*router, *services);
            followStationWindow(shell, services->cash, router);
            return shell;
        });
        app->resize(width, height);
        app->show();
        UIHelper::setFeedbackHost(app);
        settleWidgets();
    }
    QString path() const { return router ? router->location().path() : QString(); }
    bool waitPath(const QString& expected, int ms = 15000) {
        return QTest::qWaitFor([&] { return path() == expected; }, ms);
    }

    // A shown widget of that name in any shown window (dialogs open from detached tasks).
    template <typename T = QWidget>
    static T* find(const QString& name, int ms = 15000) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (!window->isVisible()) continue;
                    if (window->objectName() == name)
                        if (auto* typed = qobject_cast<T*>(window)) found = typed;
                    if (!found) found = shown<T>(window, name);
                    if (found) return true;
                }
                return false;
            },
            ms);
        return found;
    }
    // Clicks the button of that name once it is shown and enabled.
    static void click(const QString& name) {
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                button = find<QAbstractButton>(name, 0);
                return button && button->isEnabled();
            },
            15000))
            << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks a row's action once it is shown and enabled.
    static void clickAction(const QString& id, int row) {
        std::optional<ShownRowAction> action;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                action = shownRowActionAnywhere(id, row);
                return action && action->isEnabled();
            },
            15000))
            << id.toStdString() << ' ' << row;
        action->click();
    }
    // Types into the line field of that name, what it held cleared first.
    static void type(const QString& name, const QString& text) {
        auto* field = find<QLineEdit>(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    static void typeText(const QString& name, const QString& text) {
        auto* field = find<QPlainTextEdit>(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->setFocus();
        field->insertPlainText(text);
    }
    // Types the PIN on the pad shown and confirms it with Enter.
    static void pin(const char* digits) {
        auto* pad = find<PinPad>(QStringLiteral("pinPad"));
        ASSERT_TRUE(pad);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pad->busy(); }, 15000));
        for (const char* c = digits; *c; ++c) QTest::keyClick(pad, *c);
        QTest::keyClick(pad, Qt::Key_Return);
    }
    // Accepts the shared yes-or-no dialog.
    static void confirm() { click(QStringLiteral("cashConfirmOk")); }
    static QString snack() { return UIHelper::currentSnackBar(); }
    // Waits as a user would, the pages following the writes once their quiet time has passed.
    static bool until(const std::function<bool()>& done, int ms = 15000) {
        return QTest::qWaitFor(
            [&] {
                settleDataChanges();
                return done();
            },
            ms);
    }
    QString money(qint64 minor) { return Money::format(minor, false, services->cash.currency()); }
    static QString runProgram(const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    ManualUiTimer timer;
    CashUser admin;
    QPointer<KordavelApp> app;
    QPointer<AppRouter> router;
};

}  // namespace kordavel::test
