// The till in its states: closed, operating (its report and its sales), locked, a pending
// hand-over, in anomaly, on another device, without a register, and the administrator's page.
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Stores a user under a uuid chosen here and reads it back by that uuid, so the caller holds the
// saved row, code included.
CashUser tillUser(AppDatabase& db, CashServices& cash, const char* first, const char* last,
                  CashRole role, const QDateTime& now) {
    const QString uuid = newCashUuid();
    CashUsersCompanion row = CashUsersCompanion::insert(
        (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
            uuid.left(6).toUpper(),
        QString::fromUtf8(first), QString::fromUtf8(last), role, PinHasher().hashHere("1357"), now,
        now);
    row.uuid = uuid;
    test::await(db.insertInto(db.cashUsers(), row));
    return test::await(cash.store().user(uuid));
}

// Signs the user in for one call: the register and station services are told who acts through this
// value, not through the cashier set on the state.
CashActor tillActor(const CashUser& user) {
    return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("till", 40) {
    CashAppState& state = scene.services.cash;
    // Comes before the services are taken from the state below.
    test::await(state.init());
    CashServices& cash = state.services();
    AppDatabase& db = scene.services.database.database();
    const QDateTime now = scene.seams.clock.now();
    const CashUser admin = tillUser(db, cash, "Amina", "Belkacem", CashRole::admin, now);
    const CashUser karim = tillUser(db, cash, "Karim", "Saidi", CashRole::cashier, now);
    const CashUser nadia = tillUser(db, cash, "Nadia", "Ouali", CashRole::cashier, now);
    const CashRegister front =
        test::await(cash.registers().createRegister(tillActor(admin), "Comptoir"));
    test::await(cash.station().switchToTill(tillActor(admin), front.uuid));
    (void)QTest::qWaitFor(
        [&] { return state.station() && state.station()->mode == StationMode::till; }, 5000);

    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    // Each picture follows a fresh visit and a settled window, so that changes made to the state
    // or the database just before have been drawn.
    auto at = [&](const char* location) {
        router->go(QString::fromLatin1(location));
        shots::settle();
    };
    // The register exists and is tied to this station, but no session is open and no cashier is
    // set.
    at("/till");
    shoot(root, scene, "till", "closed");

    state.setTill(tillActor(karim));
    test::await(cash.registers().openSession(tillActor(karim), front.uuid, 1500000));
    // The two movements leave 1 500 000 + 250 000 − 120 000 = 1 630 000 in the session, the very
    // amount handed over further down. Changing one of them means changing that amount too.
    test::await(cash.registers().recordMovement(
        tillActor(karim), front.uuid, MovementKind::manualIn, 250000, CashCounterpart::owner,
        QStringLiteral("Apport de monnaie")));
    test::await(cash.registers().recordMovement(
        tillActor(karim), front.uuid, MovementKind::manualOut, 120000, CashCounterpart::expense,
        QStringLiteral("Sacs et rouleaux")));
    at("/till");
    shoot(root, scene, "till", "operating");
    // The button is found by its object name and clicked through the meta-object system, so its
    // concrete class need not be known here.
    if (auto* sales = root.findChild<QWidget*>(QStringLiteral("tillNavSales")))
        QMetaObject::invokeMethod(sales, "click");
    shots::settle();
    shoot(root, scene, "till", "sales");

    // Only the cashier is taken away; the session stays open, which is what separates the locked
    // till from the closed one.
    state.setTill(std::nullopt);
    at("/till");
    shoot(root, scene, "till", "locked");

    // Karim has to be back to declare the hand-over to Nadia. He is removed again afterwards, so
    // the pending transfer is pictured with nobody at the till.
    state.setTill(tillActor(karim));
    test::await(cash.registers().declareTransfer(tillActor(karim), front.uuid, 1630000, nadia.uuid,
                                                 QString()));
    state.setTill(std::nullopt);
    at("/till");
    shoot(root, scene, "till", "pending");

    // Written straight to the table to put the register in this state without playing out a real
    // inconsistency. Status and reason are set together.
    test::await(db.execute(QStringLiteral("UPDATE cash_registers SET status = 'anomaly', "
                                          "anomaly_reason = 'inconsistent_state' WHERE uuid = ?"),
                           front.uuid));
    at("/till");
    shoot(root, scene, "till", "anomaly");

    // Changes the device alone: the row keeps its anomaly from the step before, so this picture
    // and the next are taken with both in place.
    test::await(db.execute(
        QStringLiteral("UPDATE cash_registers SET device_id = 'other-device' WHERE uuid = ?"),
        front.uuid));
    at("/till");
    shoot(root, scene, "till", "other-device");

    at("/till/admin");
    shoot(root, scene, "till", "back-to-admin");

    // Has no condition, so every station row loses its register. The register itself stays in its
    // table.
    test::await(db.execute(QStringLiteral("UPDATE cash_station SET till_register_id = NULL")));
    at("/till");
    shoot(root, scene, "till", "no-register");

    // The router goes before the window here, the reverse of what the end of the scope would do.
    owned.reset();
}
