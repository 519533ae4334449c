// The till over the real cash services: an administrator and two cashiers with known PINs, a
// register of this station, the station in till mode on it, and the till routed like the
// application's in a window.
#pragma once

#include "apps/core/cash/till/till_page.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kordavel::test {

inline constexpr const char* kTillAdminPin = "2580";
inline constexpr const char* kTillCashierPin = "1357";
inline constexpr const char* kTillOtherPin = "9630";

// A shown widget of that name in any top-level window (dialogs open from detached tasks).
template <typename T = QWidget>
T* waitForShown(const QString& name, int ms = 5000) {
    // Filled in by the lambda on each poll and still null when `ms` has run out, so callers must
    // test the result.
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()) {
                    // findChild searches below a window and not the window itself, so a dialog
                    // that bears the name is tested here first.
                    if (window->objectName() == name)
                        if (auto* typed = qobject_cast<T*>(window)) found = typed;
                    if (!found)
                        if (auto* child = window->findChild<T*>(name); child && child->isVisible())
                            found = child;
                }
            return found != nullptr;
        },
        ms);
    return found;
}

// The keys go straight to `pad`, one click for each character: "2580" sends 2, 5, 8, 0 and then
// Return.
inline void typeTillPin(QWidget* pad, const char* pin) {
    for (const char* c = pin; *c; ++c) QTest::keyClick(pad, *c);
    QTest::keyClick(pad, Qt::Key_Return);
}

class TillFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
        // Set before the users are added, because addUser stamps their rows with this clock.
        seams.clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime));
        await(services->cash.init());
        admin = addUser("Amina", "Belkacem", CashRole::admin, kTillAdminPin);
        cashier = addUser("Karim", "Saidi", CashRole::cashier, kTillCashierPin);
        other = addUser("Nadia", "Ouali", CashRole::cashier, kTillOtherPin);
        front = await(cash().registers().createRegister(actorOf(admin), QStringLiteral("Front")));
        await(cash().station().switchToTill(actorOf(admin), front.uuid));
        // The awaited switch is not enough: the application state is polled until it shows the
        // till mode itself. If it does not within 5 seconds, the fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto station = services->cash.station();
                return station && station->mode == StationMode::till;
            },
            5000));
    }
    void TearDown() override {
        // UIHelper was given the window and the `timer` member, so both are withdrawn before the
        // base class tears down and the fixture goes.
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }

    CashServices& cash() { return services->cash.services(); }
    // Writes the row directly, so no actor is needed for the first administrator. The code comes
    // from the role and the uuid's first six characters: a cashier whose uuid starts with 3fa85f
    // gets CAI-3FA85F.
    CashUser addUser(const char* first, const char* last, CashRole role, const char* pin) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QString::fromLatin1(last), role, hasher.hashHere(pin),
            seams.clock.now(), seams.clock.now());
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(cash().store().user(uuid));
    }
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
    }
    // The router in a window of that width, at `location`.
    void openAt(const QString& location, int width = 1280) {
        // The window and router are built on the first call; later calls navigate in the same
        // window and their `width` has no effect.
        if (!window) {
            window = own(new QWidget);
            UIHelper::setFeedbackHost(window);
            router = new AppRouter(appRoutes(), *services, {}, {}, window);
            auto* layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(router->view());
            window->resize(width, 900);
            window->show();
        }
        router->go(location);
        settleWidgets();
    }
    // Null when the current page is of another type. openAt must have run, since it creates the
    // router.
    template <typename P>
    P* pageAs() {
        return qobject_cast<P*>(router->currentPage());
    }
    // Compares the path alone, so a query in the location does not matter.
    bool waitPath(const QString& path) {
        return QTest::qWaitFor([&] { return router->location().path() == path; }, 5000);
    }
    void click(const QString& name) {
        QPushButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Looked up again on each try, as a rebuilt page has a new button. The short 50 ms
                // wait leaves the 5 seconds to the outer loop, which also waits for the button to
                // be enabled.
                button = waitForShown<QPushButton>(name, 50);
                return button && button->isEnabled();
            },
            5000))
            << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The cashier's session opened with that float, the cashier at the till.
    CashSession openFor(const CashUser& user, qint64 opening) {
        services->cash.setTill(actorOf(user));
        return await(cash().registers().openSession(actorOf(user), front.uuid, opening));
    }
    void setCommentRequired(bool required) {
        CashSettingsData settings = await(cash().station().settings());
        // One field changes in the settings just read, so the save keeps the others as they were.
        settings.gapCommentRequired = required;
        await(cash().station().saveSettings(actorOf(admin), settings));
    }
    // Reads the register afresh; `front` stays the copy made in SetUp.
    CashRegister stored() { return await(cash().store().cashRegister(front.uuid)); }

    ManualUiTimer timer;
    PinHasher hasher;
    CashUser admin;
    CashUser cashier;
    CashUser other;
    CashRegister front;
    // Both stay null until openAt. The window is handed to own(), so nothing in this class deletes
    // it.
    QWidget* window = nullptr;
    AppRouter* router = nullptr;
};

}  // namespace kordavel::test
