// The till's session pages: the closing with a gap, the hand-over with its recipients, and the
// recipient's review of a take-over.
#include "apps/core/cash/till/till_session_pages.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// The uuid is made first because both the user's code and the final read depend on it. The code
// matters in this scene: the recipient's button is found by it.
CashUser sessionUser(AppDatabase& db, CashServices& cash, const char* first, const char* last,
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

CashActor sessionActor(const CashUser& user) {
    return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
}

// Types the count and the comment of the page shown, once per body (a new language makes a new
// body with what was typed).
void fillCount(KordavelApp& root, const char* total, const char* comment) {
    // A page without this field is simply passed over. The total is typed key by key, so the field
    // reacts as it does to a person, and only when empty, since a second typing would add to the
    // first.
    auto* edit = root.findChild<QLineEdit*>(QStringLiteral("countTotalEdit"));
    if (edit && edit->text().isEmpty()) QTest::keyClicks(edit, QString::fromUtf8(total));
    // Matches by the end of the object name, so one helper serves pages whose comment fields are
    // named differently. An empty comment leaves the field empty.
    for (auto* field : root.findChildren<QPlainTextEdit*>())
        if (field->objectName().endsWith(QStringLiteral("Comment")) &&
            field->toPlainText().isEmpty())
            field->setPlainText(QString::fromUtf8(comment));
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("till-session", 46) {
    CashAppState& state = scene.services.cash;
    // A station already known means the state was initialised before this scene, so it is not done
    // again.
    if (!state.station()) test::await(state.init());
    CashServices& cash = state.services();
    AppDatabase& db = scene.services.database.database();
    const QDateTime now = scene.seams.clock.now();
    // Takes the first active administrator when there is one and creates one only otherwise.
    QList<CashUser> admins = test::await(cash.auth().activeUsers(CashRole::admin));
    const CashUser admin = admins.isEmpty()
                               ? sessionUser(db, cash, "Amina", "Belkacem", CashRole::admin, now)
                               : admins.first();
    const CashUser yacine = sessionUser(db, cash, "Yacine", "Haddad", CashRole::cashier, now);
    const CashUser lina = sessionUser(db, cash, "Lina", "Meziane", CashRole::cashier, now);
    const CashRegister desk =
        test::await(cash.registers().createRegister(sessionActor(admin), "Caisse rapide"));
    test::await(cash.station().switchToTill(sessionActor(admin), desk.uuid));
    (void)QTest::qWaitFor(
        [&] { return state.station() && state.station()->mode == StationMode::till; }, 5000);

    state.setTill(sessionActor(yacine));
    test::await(cash.registers().openSession(sessionActor(yacine), desk.uuid, 1000000));
    test::await(cash.registers().recordMovement(sessionActor(yacine), desk.uuid,
                                                MovementKind::manualIn, 750000,
                                                CashCounterpart::owner, "Apport de monnaie"));
    // The cash now adds up to 1 000 000 + 750 000 − 95 000 = 1 655 000, which is the 16 550 typed
    // on the transfer page, amounts being held in hundredths.
    test::await(cash.registers().recordMovement(sessionActor(yacine), desk.uuid,
                                                MovementKind::manualOut, 95000,
                                                CashCounterpart::expense, "Café et sucre"));
    // Paid by card, so it is left out of the 16 550 counted as cash below.
    test::await(cash.registers().recordTicketSale(sessionActor(yacine), desk.uuid, 320000,
                                                  CashPaymentMode::card, 7001, "TCK/41/2026"));
    state.setTill(sessionActor(yacine));

    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    auto at = [&](const QString& location) {
        router->go(location);
        shots::settle();
    };

    at(QStringLiteral("/till/close"));
    // The typing is handed over as a callback rather than done once beforehand, because a body
    // made for another language has to be filled again.
    shoot(root, scene, "till", "close-gap",
          [&] { fillCount(root, "16 500", "Un billet de 500 DA manquant"); });

    at(QStringLiteral("/till/transfer"));
    // Walks the page through its two steps: the count, then the choice of a recipient. Each click
    // is guarded so that running the callback again on the same body does not repeat it.
    shoot(root, scene, "till", "transfer", [&] {
        fillCount(root, "16 550", "");
        if (auto* validate = root.findChild<QPushButton*>(QStringLiteral("transferValidate")))
            if (validate->isVisible() && validate->isEnabled()) {
                // The recipients appear only some time after the click, so their container is
                // waited for, two seconds at most, before a button is looked up in it.
                QTest::mouseClick(validate, Qt::LeftButton);
                (void)QTest::qWaitFor(
                    [&] {
                        return root.findChild<QWidget*>(QStringLiteral("transferRecipients")) !=
                               nullptr;
                    },
                    2000);
            }
        // A recipient already chosen is not clicked a second time, which could undo the choice.
        if (auto* choice = root.findChild<QPushButton*>(QStringLiteral("recipient_") + lina.code))
            if (!choice->isChecked()) QTest::mouseClick(choice, Qt::LeftButton);
    });

    state.setTill(sessionActor(yacine));
    // The transfer is declared through the service, since the page above was filled but never
    // confirmed. Its 1 650 000 is 5 000 under the session's 1 655 000 and equals the 16 500 that
    // the recipient counts below.
    const CashTransfer transfer = test::await(cash.registers().declareTransfer(
        sessionActor(yacine), desk.uuid, 1650000, lina.uuid, "Pièces de 5 DA comptées à part"));
    // The recipient must be the one at the till before the take-over page is opened with the
    // transfer's uuid. The page fills in later, hence the wait for its summary.
    state.setTill(sessionActor(lina));
    at(QStringLiteral("/till/takeover?id=") + transfer.uuid);
    (void)QTest::qWaitFor(
        [&] { return root.findChild<QWidget*>(QStringLiteral("takeoverSummary")) != nullptr; },
        5000);
    shoot(root, scene, "till", "takeover-review", [&] { fillCount(root, "16 500", ""); });

    // Done by hand so that the router ends before the window, which was declared after it.
    owned.reset();
}
