#pragma once

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/routing/router_location.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_report_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kordavel::test {

// The member's application permissions, as the test sets them.
class SetPermissions : public PermissionService {
  public:
    // Does nothing, so a refresh requested by the code under test leaves the granted keys as the
    // test set them.
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString& key) const override { return granted.contains(key); }
    // Empty at first, so every permission is denied until the test grants one; keys are compared
    // exactly.
    QSet<QString> granted;
};

// The PINs are kept in clear here so that a test can enter them; addUser stores what the hasher
// makes of them.
inline constexpr const char* kAdminPin = "2580";
inline constexpr const char* kKarimPin = "1357";
inline constexpr const char* kNadiaPin = "9630";

// What the seeded history holds.
struct CashHistory {
    CashUser admin;
    CashUser karim;
    CashUser nadia;
    // Read before the deactivation and not read again, so tests that need the current state should
    // load the user again by uuid.
    CashUser yacine;  // deactivated, never used
    // C01: Karim hands over to Nadia (declared gap -500, take-over gap -100), then hand-overs
    // refused and cancelled, a corrected movement, a closing with a gap of -1400.
    CashRegister front;
    CashRegister terrace;  // C02: force-closed with a count, gap -1000
    // Holds what createRegister answered, before the archiving step; load it again by uuid to see
    // the archived state.
    CashRegister reserve;  // C03: archived
    // The three transfers are read again from the store after their outcome, so they hold the
    // state after the take-over, the refusal or the cancellation rather than the one at
    // declaration.
    CashTransfer accepted;
    CashTransfer refused;
    CashTransfer cancelled;
    // Counted 11000 against the 12400 left in the till, hence the gap of -1400.
    CashClosing closing;
    CashClosing forced;
    // The original entry of 1000, read again after its reversal, not the correcting entry.
    CashMovement reversed;
};

// The cash administration over the real cash services on a real database file: the account
// "acc-1" signed in (its permissions set by the test), the clock on 5 March 2026 10:00.
class CashAdminFixture : public ScreenFixture {
  protected:
    void replaceServices() override {
        locator().useForTesting<PermissionService>(permissions);
        // Both lambdas read the fixture's members each time they are called, so a test can change
        // account or standalone after the service has been built.
        locator().overrideForTesting<CashAuthService>([this] {
            return std::make_unique<CashAuthServiceImpl>(
                locator<CashStore>(), PinHasher(), [this] { return account; },
                [this] { return standalone; });
        });
    }
    void SetUp() override {
        // The base set-up comes first because the lines below use the services, the clock and the
        // context.
        ScreenFixture::SetUp();
        UIHelper::setTimer(&timer);
        // Set before the cash services start, so that whatever they read from the clock during
        // init is already the test's time.
        seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime));
        context().context()->userId = QStringLiteral("acc-1");
        context().context()->fullName = QStringLiteral("Amina Belkacem");
        context().context()->preferredCurrency = QStringLiteral("DA");
        await(services->cash.init());
        host = own(new QWidget);
        host->resize(1280, 900);
        UIHelper::setFeedbackHost(host);
    }
    void TearDown() override {
        // The host and the timer are withdrawn before the base tear-down, so UIHelper keeps no
        // pointer to objects that end with the test.
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }

    CashServices& cash() { return services->cash.services(); }
    // Replaces the whole set rather than adding to it: a second call drops the keys of the first,
    // and an empty list removes every permission.
    void grant(std::initializer_list<const char*> keys) {
        permissions.granted.clear();
        for (const char* key : keys) permissions.granted.insert(QString::fromLatin1(key));
    }
    // Writes the row straight into the table, without an acting user or the cash services, so it
    // also works for the first administrator. The code is a role prefix plus the first six
    // characters of the uuid in upper case: a cashier whose uuid starts with 3f9a1c gets
    // CAI-3F9A1C. The user is then read back through the store, so the caller gets the stored
    // values.
    CashUser addUser(const char* first, const char* last, CashRole role, const char* pin,
                     std::optional<QString> linked = std::nullopt) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromUtf8(first), QString::fromUtf8(last), role, hasher.hashHere(pin),
            seams.clock.now(), seams.clock.now());
        row.uuid = uuid;
        if (linked) row.linkedUserId = *linked;
        await(db().insertInto(db().cashUsers(), row));
        return await(cash().store().user(uuid));
    }
    // Builds the actor directly from the user, with no PIN check; the role is the one held by the
    // object passed in, not a fresh read.
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, fullName(user), user.role);
    }
    // Linked to the same account id that the fixture signs in by default. A test that calls
    // seedHistory already has this user as its admin.
    CashUser linkedAdmin() {
        return addUser("Amina", "Belkacem", CashRole::admin, kAdminPin, QStringLiteral("acc-1"));
    }
    // Moves the test clock without any real waiting; the minutes are widened before the
    // multiplication so that it cannot overflow an int.
    void later(int minutes) { seams.clock.advanceSeconds(qint64(minutes) * 60); }

    // A history of hand-overs, gaps, closings and corrections on two registers, an archived
    // register and a deactivated cashier.
    CashHistory seedHistory() {
        CashHistory h;
        // The history takes place two days before the fixture's present, from 8:00, and each
        // later() call places the next step after the previous one.
        seams.clock.set(QDateTime(QDate(2026, 3, 3), QTime(8, 0), Qt::LocalTime));
        h.admin = linkedAdmin();
        h.karim = addUser("Karim", "Saidi", CashRole::cashier, kKarimPin);
        h.nadia = addUser("Nadia", "Ouali", CashRole::cashier, kNadiaPin);
        h.yacine = addUser("Yacine", "Haddad", CashRole::cashier, "4826");
        const CashActor admin = actorOf(h.admin);
        const CashActor karim = actorOf(h.karim);
        const CashActor nadia = actorOf(h.nadia);
        CashRegisterService& r = cash().registers();
        // The till acts only for the cashier signed in at it.
        const auto atTheTill = [this](const CashActor& cashier) {
            services->cash.setTill(cashier);
        };
        h.front = await(r.createRegister(admin, QStringLiteral("Comptoir")));
        h.terrace = await(r.createRegister(admin, QStringLiteral("Terrasse")));
        h.reserve = await(r.createRegister(admin, QStringLiteral("Réserve")));
        // Done before any session is opened on this register, so it has no movements or closings
        // of its own.
        await(r.setArchived(admin, h.reserve.uuid));
        await(cash().auth().setActive(admin, h.yacine.uuid, false));

        // The till must be switched before each change of acting cashier below; the actor passed
        // to the service has to match the one signed in there.
        atTheTill(karim);
        (void)await(r.openSession(karim, h.front.uuid, 10000));
        later(30);
        (void)await(r.recordMovement(karim, h.front.uuid, MovementKind::manualIn, 5000,
                                     CashCounterpart::owner, QStringLiteral("Apport")));
        later(30);
        (void)await(r.recordMovement(karim, h.front.uuid, MovementKind::manualOut, 2000,
                                     CashCounterpart::expense, QStringLiteral("Sacs")));
        later(60);
        // The till should hold 10000 + 5000 - 2000 = 13000, so declaring 12500 gives the gap of
        // -500. The take-over then counts 12400, which is 100 less than declared.
        h.accepted = await(r.declareTransfer(karim, h.front.uuid, 12500, h.nadia.uuid,
                                             QStringLiteral("Pièce manquante")));
        later(10);
        atTheTill(nadia);
        (void)await(r.confirmTakeover(nadia, h.accepted.uuid, 12400, QString::fromLatin1(kNadiaPin),
                                      QStringLiteral("Manque un billet")));
        h.accepted = await(cash().store().transfer(h.accepted.uuid));
        later(20);
        // Adds 1000 and is reversed five minutes later, so the expected amount returns to 12400
        // for the hand-overs that follow.
        h.reversed = await(r.recordMovement(nadia, h.front.uuid, MovementKind::manualIn, 1000,
                                            CashCounterpart::safe, QStringLiteral("Monnaie")));
        later(5);
        (void)await(r.reverseMovement(admin, h.reversed.uuid, QStringLiteral("Saisie en double")));
        h.reversed = await(cash().store().movement(h.reversed.uuid));
        later(60);
        // Declared at exactly the expected 12400, so this refusal and the cancellation after it
        // bring no gap; the same cashier keeps the session until the closing.
        h.refused = await(r.declareTransfer(nadia, h.front.uuid, 12400, h.karim.uuid, QString()));
        later(5);
        atTheTill(karim);
        await(r.refuseTransfer(karim, h.refused.uuid, QStringLiteral("Compte faux")));
        h.refused = await(cash().store().transfer(h.refused.uuid));
        later(5);
        atTheTill(nadia);
        h.cancelled = await(r.declareTransfer(nadia, h.front.uuid, 12400, h.karim.uuid, QString()));
        later(5);
        await(r.cancelTransfer(nadia, h.cancelled.uuid, QString()));
        h.cancelled = await(cash().store().transfer(h.cancelled.uuid));
        later(120);
        h.closing =
            await(r.closeSession(nadia, h.front.uuid, 11000, QStringLiteral("Erreur de rendu")));

        later(30);
        atTheTill(karim);
        (void)await(r.openSession(karim, h.terrace.uuid, 0));
        (void)await(r.recordMovement(karim, h.terrace.uuid, MovementKind::manualIn, 3000,
                                     CashCounterpart::bank, QStringLiteral("Fond")));
        later(60);
        // Nobody is at the till when the administrator closes the register. The session opened at
        // 0 and received 3000, so the count of 2000 leaves a gap of -1000.
        services->cash.setTill(std::nullopt);
        h.forced =
            await(r.forceClose(admin, h.terrace.uuid, QStringLiteral("Fin de journée"), 2000));
        // An entry written by another program, whose details are not JSON.
        await(db().execute(QStringLiteral(
            "INSERT INTO cash_audit_logs (at, user_name, audit_action, severity, details) VALUES "
            "('2026-03-03T18:00:00.000Z', 'Kordavel Cash', 'backup_exported', 'info', "
            "'backup written to disk')")));
        // Returns to the fixture's present; a test that had set another time before seeding must
        // set it again.
        seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime));
        return h;
    }

    // A widget shown in any top-level window (dialogs open from detached tasks).
    template <typename T = QWidget>
    T* waitShown(const QString& name, int ms = 5000) {
        // Stays null when nothing matches before the time runs out, so callers must check the
        // result.
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                settleDataChanges();
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (!window->isVisible()) continue;
                    // The window itself is tested before its children, since a dialog may carry
                    // the wanted name; if its type does not fit, the search goes on below it.
                    if (window->objectName() == name)
                        if (auto* typed = qobject_cast<T*>(window)) found = typed;
                    if (!found)
                        if (T* child = shown<T>(window, name)) found = child;
                    if (found) return true;
                }
                return false;
            },
            ms);
        return found;
    }
    // The widget below `root` once it is shown (a view added to a shown window shows on the
    // next turn of the event loop).
    template <typename T = QWidget>
    static T* shownIn(QWidget* root, const QString& name, int ms = 5000) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                settleDataChanges();
                // The assignment inside the condition keeps the widget of the last look, which is
                // what the function returns.
                return (found = shown<T>(root, name)) != nullptr;
            },
            ms);
        return found;
    }
    // Waits until the condition holds, letting the loads run and the pages follow the writes.
    static bool until(const std::function<bool()>& condition, int ms = 5000) {
        // The condition is tested repeatedly, so it should have no side effects; false means the
        // time ran out.
        return QTest::qWaitFor(
            [&] {
                settleDataChanges();
                return condition();
            },
            ms);
    }
    // Presses the button of that name once it is shown.
    void press(const QString& name) {
        auto* button = waitShown<QAbstractButton>(name);
        // A failed assertion leaves this helper but not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens a menu button's menu and answers its entries' names; chooses `pick` when given.
    QStringList menuOf(const QString& button, const QString& pick = {}) {
        auto* tool = waitShown<QToolButton>(button);
        if (!tool) return {};
        QTest::mouseClick(tool, Qt::LeftButton);
        auto* menu = tool->findChild<QMenu*>();
        if (!menu) return {};
        // The names are collected before any entry is triggered, so the answer does not depend on
        // what the chosen action does to the menu. An empty list means that no button was shown,
        // or that it has no menu or no entries.
        QStringList names;
        for (QAction* action : menu->actions()) names << action->objectName();
        // Closed before the entry is triggered, so the popup is not left open over whatever the
        // action shows.
        menu->hide();
        if (!pick.isEmpty())
            for (QAction* action : menu->actions())
                if (action->objectName() == pick) action->trigger();
        return names;
    }
    // Types a text into the ask-text dialog and confirms.
    void answer(const QString& text) {
        auto* field = waitShown<QPlainTextEdit>(QStringLiteral("cashAskTextField"));
        ASSERT_TRUE(field);
        // Typed as the keyboard would, accented letters included (keyClicks takes ASCII only).
        field->insertPlainText(text);
        press(QStringLiteral("cashAskTextOk"));
    }
    QString snack() const { return UIHelper::currentSnackBar(); }

    ManualUiTimer timer;
    SetPermissions permissions;
    // Clearing it makes the auth service see no signed-in account; the user id in the context is
    // set separately and does not follow.
    std::optional<QString> account = QStringLiteral("acc-1");
    bool standalone = false;
    PinHasher hasher;
    // Created by SetUp and handed to own(), so tests must not delete it.
    QWidget* host = nullptr;
};

}  // namespace kordavel::test

namespace kordavel::test {

// A location the tabbed pages keep their tab in, as the router would.
class TestLocation : public RouterLocation {
  public:
    explicit TestLocation(QString start) : _location(start) {}
    QUrl location() const override { return _location; }
    void replaceLocation(const QUrl& location) override {
        // Stored before the signal is emitted, so a slot that reads location() sees the new
        // address. The signal goes out even when the address is unchanged.
        _location = location;
        replaced << location.toString();
        emit locationChanged();
    }
    // Named navigation is refused and leaves no trace in the list of replacements.
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
    // Every address passed to replaceLocation, in order and with repeats; the starting address is
    // not included.
    QStringList replaced;

  private:
    QUrl _location;
};

}  // namespace kordavel::test
