// The till's sale view: the catalogue with a cart, the payment step with an amount received and
// its change, and the receipt step after a sale, with its last sale ready to print.
#include "apps/core/cash/till/till_sale_state.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/helpers/async/detached.h"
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

// Inserts a user directly into the table and gives back the row as the store then reads it, so
// later steps work with what was really saved. Both times come from the caller's clock reading
// rather than from the machine's.
CashUser saleUser(AppDatabase& db, CashServices& cash, const char* first, const char* last,
                  CashRole role, const QDateTime& now) {
    const QString uuid = newCashUuid();
    // The code is a role prefix and the first six characters of the uuid in capitals: a cashier
    // whose uuid begins with 3fa9c1 gets CAI-3FA9C1.
    CashUsersCompanion row = CashUsersCompanion::insert(
        (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
            uuid.left(6).toUpper(),
        QString::fromUtf8(first), QString::fromUtf8(last), role, PinHasher().hashHere("1357"), now,
        now);
    // The row must carry the same uuid its code was cut from, because the read below looks the
    // user up by it.
    row.uuid = uuid;
    test::await(db.insertInto(db.cashUsers(), row));
    return test::await(cash.store().user(uuid));
}

CashActor saleActor(const CashUser& user) {
    return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
}

// Writes one catalogue entry and a single product under it. The entry goes first because the
// product row needs its id. Names are decoded as UTF-8 for their accents; units and prices are
// plain ASCII, so Latin-1 is enough.
qint64 saleCatalogue(AppDatabase& db, const char* name, const char* unit, const char* price) {
    const qint64 id = test::await(
        db.insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
                  "\"FeaturedInTill\") VALUES (?, 'storable', ?, 1)",
                  QString::fromUtf8(name), QString::fromLatin1(unit)));
    (void)test::await(db.insert(
        "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
        "\"ProductCatalog_ID\") VALUES (?, '1', ?, '500', ?)",
        QString::fromUtf8(name), QString::fromLatin1(price), id));
    return id;
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("till-sale", 41) {
    CashAppState& state = scene.services.cash;
    test::await(state.init());
    CashServices& cash = state.services();
    AppDatabase& db = scene.services.database.database();
    const QDateTime now = scene.seams.clock.now();
    const CashUser admin = saleUser(db, cash, "Amina", "Belkacem", CashRole::admin, now);
    const CashUser karim = saleUser(db, cash, "Karim", "Saidi", CashRole::cashier, now);
    for (const auto& [name, unit, price] :
         {std::tuple{"Baguette tradition", "unit", "30"}, std::tuple{"Café moulu", "kg", "1800"},
          std::tuple{"Eau minérale 1,5 L", "unit", "45"},
          std::tuple{"Huile d'olive 1 L", "unit", "950"},
          std::tuple{"Lait demi-écrémé", "unit", "120"}, std::tuple{"Olives noires", "kg", "600"},
          std::tuple{"Semoule fine", "kg", "140"}, std::tuple{"Thé vert", "unit", "260"}})
        (void)saleCatalogue(db, name, unit, price);
    const CashRegister front =
        test::await(cash.registers().createRegister(saleActor(admin), "Caisse 2"));
    // The cash state learns of the new mode on its own time, so the scene waits until it shows the
    // till before it sets a cashier.
    test::await(cash.station().switchToTill(saleActor(admin), front.uuid));
    (void)QTest::qWaitFor(
        [&] { return state.station() && state.station()->mode == StationMode::till; }, 5000);
    state.setTill(saleActor(karim));
    test::await(cash.registers().openSession(saleActor(karim), front.uuid, 1500000));

    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    router->go(QStringLiteral("/till"));
    shots::settle();
    // Looks the view up afresh at each call, since it may not exist yet while the wait below is
    // polling. Null means that no sale view is shown.
    const auto sale = [&]() -> TillSaleHolder* {
        auto* view = root.findChild<PosView*>();
        return view ? &view->holder() : nullptr;
    };
    (void)QTest::qWaitFor(
        [&] { return sale() && sale()->state().products && !sale()->state().products->isEmpty(); },
        5000);
    TillSaleHolder* holder = sale();
    if (!holder) return;
    // A copy, so that the indexes used below keep their meaning while the holder's state changes.
    const QList<TillProduct> products = *holder->state().products;
    // Takes the first variant, which for the entries made above is their only product row.
    const auto add = [&](int index, const char* quantity) {
        holder->add(products.at(index), products.at(index).variants().at(0),
                    Decimal::parse(QString::fromLatin1(quantity)));
    };
    // With the products in the order listed above, the cart is 4 × 30 = 120, 0.5 × 1800 = 900, 1 ×
    // 950 and 2 × 140 = 280, so 2250 in all.
    add(0, "4");
    add(1, "0.5");
    add(3, "1");
    add(6, "2");
    (void)QTest::qWaitFor([&] { return holder->state().cart.last().total.has_value(); }, 5000);
    shots::settle();
    shoot(root, scene, "till-sale", "cart");

    // 3000 received for a cart of 2250 leaves 750 of change to picture.
    holder->setPaidText(QStringLiteral("3 000"));
    shots::settle();
    shoot(root, scene, "till-sale", "payment",
          [&] { shots::bringIntoView(root, QStringLiteral("posChange")); });

    // Started without being awaited: the wait below watches for the ticket and gives up after five
    // seconds, where an await would have no limit. The next product is added only after that wait,
    // to keep it out of the sale being confirmed.
    startDetached(holder->confirm(), QStringLiteral("A pictured sale"));
    (void)QTest::qWaitFor([&] { return holder->state().lastTicket.has_value(); }, 5000);
    add(2, "2");
    (void)QTest::qWaitFor([&] { return holder->state().cart.last().total.has_value(); }, 5000);
    shots::settle();
    shoot(root, scene, "till-sale", "receipt");

    // Ends the router while the window still exists. Left to the end of the scope, the window
    // would go first, being declared later.
    owned.reset();
}
