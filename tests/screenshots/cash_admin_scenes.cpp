// The cash administration over a seeded history: the dashboard, the journal's four tabs, the
// reports' two tabs, the five tabs of the cash settings and the card that creates the profile.
#include "apps/core/cash/kordavel/cash_setting_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/routing/router_location.h"
#include "core/helpers/async/detached.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Where the settings page keeps its tab while it is shown alone.
class SceneLocation : public RouterLocation {
  public:
    QUrl location() const override { return _location; }
    void replaceLocation(const QUrl& location) override {
        // Stored before the signal goes out, so a listener that asks for the location gets the new
        // one.
        _location = location;
        emit locationChanged();
    }
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        // Reports that no named route was followed; the tab changes through replaceLocation alone.
        return false;
    }

  private:
    QUrl _location{QStringLiteral("/setting/cash")};
};

// Writes the user straight into the table, without an acting user, which is how the first
// administrator can come to exist. The row is then read back through the store, so callers get it
// as the services see it. All users share the PIN that the takeover below has to present.
CashUser adminUser(AppDatabase& db, CashServices& cash, const char* first, const char* last,
                   CashRole role, const QDateTime& now, std::optional<QString> linked = {}) {
    // One uuid serves twice: as the row's key for reading it back, and for the visible code. A
    // uuid starting with 3fa9c1 gives an administrator the code ADM-3FA9C1.
    const QString uuid = newCashUuid();
    CashUsersCompanion row = CashUsersCompanion::insert(
        (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
            uuid.left(6).toUpper(),
        QString::fromUtf8(first), QString::fromUtf8(last), role, PinHasher().hashHere("2580"), now,
        now);
    row.uuid = uuid;
    // Cashiers come without a link, and their column is then left unset.
    if (linked) row.linkedUserId = *linked;
    test::await(db.insertInto(db.cashUsers(), row));
    return test::await(cash.store().user(uuid));
}

CashActor actorOf(const CashUser& user) {
    return CashActor::signedIn(user.uuid, fullName(user), user.role);
}

// Lets every load that a page started (and those its answers start) end.
void waitLoads() {
    (void)QTest::qWaitFor([] { return detachedTasksRunning() == 0; }, 5000);
    shots::settle();
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("cash-admin", 45) {
    CashAppState& state = scene.services.cash;
    // The state has to be initialised before its services are asked for.
    test::await(state.init());
    CashServices& cash = state.services();
    AppDatabase& db = scene.services.database.database();
    // Kept for the end of the scene, since the seeding moves the shared clock.
    const QDateTime before = scene.seams.clock.now();
    // Sets the clock to a moment in March 2026, local time. The calls go strictly forward, so the
    // seeded records follow one another as they would in real use.
    auto at = [&](int day, int hour, int minute) {
        scene.seams.clock.set(QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime));
    };
    at(3, 8, 0);
    // The device works alone: its administrator is "local".
    const CashUser admin = adminUser(db, cash, "Samira", "Bensalem", CashRole::admin,
                                     scene.seams.clock.now(), QStringLiteral("local"));
    const CashUser karim =
        adminUser(db, cash, "Karim", "Haddad", CashRole::cashier, scene.seams.clock.now());
    const CashUser nadia =
        adminUser(db, cash, "Nadia", "Ouali", CashRole::cashier, scene.seams.clock.now());
    const CashUser lina =
        adminUser(db, cash, "Lina", "Mansouri", CashRole::cashier, scene.seams.clock.now());
    CashRegisterService& r = cash.registers();
    const CashActor a = actorOf(admin);
    // Registers are created in the administrator's name; the cashiers appear once there is a
    // session to open.
    const CashRegister hall = test::await(r.createRegister(a, QStringLiteral("Salle")));
    const CashRegister terrace = test::await(r.createRegister(a, QStringLiteral("Terrasse")));
    const CashRegister kiosk = test::await(r.createRegister(a, QStringLiteral("Kiosque")));
    // Each cashier signed in at the till for the till's own operations.
    state.setTill(actorOf(karim));
    (void)test::await(r.openSession(actorOf(karim), hall.uuid, 1500000));
    at(3, 9, 30);
    (void)test::await(r.recordMovement(actorOf(karim), hall.uuid, MovementKind::manualIn, 250000,
                                       CashCounterpart::owner,
                                       QStringLiteral("Apport de monnaie")));
    at(3, 11, 0);
    (void)test::await(r.recordMovement(actorOf(karim), hall.uuid, MovementKind::manualOut, 120000,
                                       CashCounterpart::expense,
                                       QStringLiteral("Sacs et rouleaux")));
    at(3, 14, 0);
    // The movements give 1500000 + 250000 - 120000 = 1630000, so the declared 1620000 is 10000
    // short and carries a reason.
    const CashTransfer t1 =
        test::await(r.declareTransfer(actorOf(karim), hall.uuid, 1620000, nadia.uuid,
                                      QStringLiteral("Un billet de 1000 manquant")));
    at(3, 14, 10);
    // The receiver takes over the till before confirming. The 1615000 counted is 5000 below the
    // declared sum, which gives the transfer a second difference with its own note.
    state.setTill(actorOf(nadia));
    (void)test::await(r.confirmTakeover(actorOf(nadia), t1.uuid, 1615000, QStringLiteral("2580"),
                                        QStringLiteral("Pièces comptées deux fois")));
    at(3, 16, 0);
    // Entered by the cashier and reversed by the administrator: 50000 in and out again, so the
    // pair cancels out but both steps belong to the history.
    const CashMovement extra =
        test::await(r.recordMovement(actorOf(nadia), hall.uuid, MovementKind::manualIn, 50000,
                                     CashCounterpart::safe, QStringLiteral("Fond du coffre")));
    (void)test::await(r.reverseMovement(a, extra.uuid, QStringLiteral("Saisie en double")));
    // Closed 15000 below the 1615000 counted at the takeover, hence the reason given.
    at(3, 19, 0);
    (void)test::await(
        r.closeSession(actorOf(nadia), hall.uuid, 1600000, QStringLiteral("Erreur de rendu")));
    at(4, 8, 30);
    state.setTill(actorOf(karim));
    (void)test::await(r.openSession(actorOf(karim), terrace.uuid, 500000));
    (void)test::await(r.recordMovement(actorOf(karim), terrace.uuid, MovementKind::withdrawal,
                                       200000, CashCounterpart::bank,
                                       QStringLiteral("Dépôt banque")));
    // Terrace should hold 500000 - 200000 = 300000; the administrator closes it at 290000 in place
    // of the cashier, leaving a gap of 10000.
    at(4, 18, 0);
    (void)test::await(r.forceClose(a, terrace.uuid, QStringLiteral("Fin de journée"), 290000));
    at(5, 8, 0);
    state.setTill(actorOf(lina));
    (void)test::await(r.openSession(actorOf(lina), kiosk.uuid, 300000));
    // No confirmation follows, so this transfer is still waiting for its receiver when the
    // pictures are taken.
    at(5, 9, 0);
    (void)test::await(r.declareTransfer(actorOf(lina), kiosk.uuid, 300000, karim.uuid, QString()));
    state.setTill(actorOf(karim));
    (void)test::await(r.openSession(actorOf(karim), hall.uuid, 800000));
    // The pages are pictured with nobody signed in at the till, although sessions on the kiosk and
    // the hall remain open.
    state.setTill(std::nullopt);
    at(5, 10, 0);

    {
        std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
        AppRouter* router = owned.get();
        KordavelApp root([router] { return router->view(); });
        root.show();
        // Waits after each change of address, so a picture does not start on a page that is still
        // loading.
        auto go = [&](const char* location) {
            router->go(QString::fromLatin1(location));
            waitLoads();
        };
        go("/financials/cash_dashboard");
        shoot(root, scene, "cash-dashboard", "live", waitLoads);
        // The tab's name is both the query value and the name of the picture, as in
        // cash_journal?tab=gaps.
        for (const char* tab : {"movements", "gaps", "transfers", "closings"}) {
            go((QByteArray("/financials/cash_journal?tab=") + tab).constData());
            shoot(root, scene, "cash-journal", QString::fromLatin1(tab), waitLoads);
        }
        for (const char* tab : {"sessions", "audit"}) {
            go((QByteArray("/financials/cash_history?tab=") + tab).constData());
            shoot(root, scene, "cash-reports", QString::fromLatin1(tab), waitLoads);
        }
        // Leaves the cash pages and lets their loads end before the router is destroyed. The
        // explicit reset also makes the router go before the window; at the end of the block the
        // order would be the reverse.
        go("/dashboard");
        owned.reset();
    }

    SceneLocation location;
    KordavelApp settings([&] { return new CashSettingPage(scene.services, location); });
    settings.show();
    for (const QString& tab : CashSettingPage::tabKeys()) {
        // The same page is kept for all tabs and follows the location's signal, so the location
        // must outlive it.
        location.replaceLocation(QUrl(QStringLiteral("/setting/cash?tab=") + tab));
        waitLoads();
        shoot(settings, scene, "cash-settings", tab, waitLoads);
    }
    // Without a linked profile the settings offer to create it.
    test::await(db.execute(
        QStringLiteral("UPDATE cash_users SET linked_user_id = NULL WHERE uuid = ?"), admin.uuid));
    // The page reloads once the change has settled for its quiet time.
    const auto offered = [&settings] {
        // A card that is absent and one that exists but is hidden both count as not offered.
        auto* card = settings.findChild<QWidget*>(QStringLiteral("createCashAdminCard"));
        return card && card->isVisible();
    };
    (void)QTest::qWaitFor(offered, 5000);
    // The card is awaited first because no task need be running during the quiet time, and this
    // wait alone could then end before the reload starts.
    waitLoads();
    shoot(settings, scene, "cash-settings", "create-profile", waitLoads);
    // Restores the link that the step above removed, then waits for the card to go, so the page
    // has taken in the change before the scene ends.
    test::await(
        db.execute(QStringLiteral("UPDATE cash_users SET linked_user_id = 'local' WHERE uuid = ?"),
                   admin.uuid));
    (void)QTest::qWaitFor([&] { return !offered(); }, 5000);
    waitLoads();
    // Gives the shared clock back the time it had before the seeding.
    scene.seams.clock.set(before);
}
