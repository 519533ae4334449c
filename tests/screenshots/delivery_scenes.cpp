// The delivery screens: the list, the editor, the map picker, the route, the platform's booking
// dialog and status panel, the drivers' cash and the Yalidine parcel, over the local tile and
// carrier peers.
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/delivery/presentation/cash/cash_to_receive_dialog.h"
#include "apps/core/delivery/presentation/editor/delivery_editor_page.h"
#include "apps/core/delivery/presentation/list/delivery_list_page.h"
#include "apps/core/delivery/presentation/map/delivery_map_picker.h"
#include "apps/core/delivery/presentation/map/delivery_route_preview.h"
#include "apps/core/delivery/presentation/platform/delivery_platform_status.h"
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_dialog.h"
#include "core/components/map/map_view.h"
#include "core/components/map/tile_source.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/management/delivery/delivery_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/local_peer.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Declared first in the scene, so it is destroyed last: the provider and the pages that talk to
// the peers are gone before the peers and their config are.
struct Peers {
    test::LocalPeer carriers{QStringLiteral("carriers")};
    test::LocalPeer tiles{QStringLiteral("tiles")};
    bool up = false;
    // The && stops at the first failure, so the tile peer is not started when the carrier peer
    // fails. In that case the config is left untouched and `up` stays false for the scene to test.
    Peers() {
        up = carriers.start() && tiles.start();
        if (!up) return;
        // The text needs the peers' base URLs, so it can only be built once both have started. One
        // arg call fills every %1 with the carrier peer and %2 with the tile peer: the platform,
        // the parcel carrier and the road server all share one peer and are told apart by path.
        // velkarWeb is the only value that does not lead to a peer.
        DotEnv::loadFromText(
            QStringLiteral("velkarApi=%1\nvelkarWeb=https://velkar.dz\nyalidineApi=%1/v1\n"
                           "mapTiles=%2\nroutingServer=%1\n")
                .arg(carriers.baseUrl(), tiles.baseUrl()));
        // Comes after the load, so that the next read of a value is made from the new text and not
        // from what was there before. The destructor keeps the same order.
        Config::forget();
    }
    ~Peers() {
        // Runs whether or not the peers started, as the destructor does not look at `up`.
        DotEnv::loadFromText(QString());
        Config::forget();
    }
};

// The ids that outlive the seeding. The deliveries stand in the order of the `rows` table in seed,
// and the scene picks them by position: at(1) is DEL/8/2026 and at(3) is DEL/10/2026.
struct Seeded {
    qint64 order = 0;
    QList<qint64> deliveries;
};

// Writes parents before children, because each insert needs the id the one before it returned:
// address, partner, catalog, product, order, order line, then the deliveries. The deliveries go
// through the service and the rest through plain SQL.
Seeded seed(AppDatabase& db, DeliveryService& deliveries) {
    Seeded s;
    // The same point as the dropoff in kShipment and the end of the road in kRoute, so the seeded
    // address and the peer's answers agree on the map.
    const qint64 address = test::await(
        db.insert("INSERT INTO \"Address\" (\"Address1\", \"City\", \"State\", \"PostalCode\", "
                  "\"Latitude\", \"Longitude\") "
                  "VALUES ('12 rue Didouche Mourad', 'Alger', 'Alger', '16000', 36.7650, 3.0520)"));
    // The address id is bound twice, as a number for the default address and as text for the
    // \"Addresses\" column.
    const qint64 partner = test::await(
        db.insert("INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\", \"PhoneNumber\", "
                  "\"Default_Address_ID\", "
                  "\"Addresses\") VALUES ('customer', 'Sarl Tassili', '0555123456', ?, ?)",
                  address, QString::number(address)));
    const qint64 catalog =
        test::await(db.insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", "
                              "\"UnitOfMesure\", \"WithoutOptions\", "
                              "\"Weight\") VALUES ('Café moulu', 'storable', 'unit', 1, '0.25')"));
    // The weight of the catalog entry and the quantity ordered give the parcel weight used further
    // down: 6 x 0.25 = 1.5.
    const qint64 product = test::await(
        db.insert("INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                  "\"Quantity\", \"ProductCatalog_ID\") "
                  "VALUES ('Café moulu 250 g', '180', '250', '40', ?)",
                  catalog));
    // The total of 1500 is that of the single line below, 6 x 250 with no discount and no tax. It
    // is also the cash amount in kShipment, so change them together.
    s.order = test::await(db.insert(
        "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
        "\"Delivery_address_ID\", "
        "\"Total_amount\", \"Order_state\", \"OrderType\", \"No_stamp_duty\") VALUES "
        "('CMD/41/2026', ?, '2026-03-09T10:00:00.000', ?, '1500', 'confirmed', 'sell', 0)",
        partner, address));
    const qint64 line = test::await(db.insert(
        "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", \"Quantity\", "
        "\"Unit_price\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, "
        "?, "
        "'Café moulu 250 g', '6', '250', '0', '1500', '0', '1500')",
        s.order, product));
    // State and tracking vary separately, and a null tracking stands for a delivery with no
    // outside carrier. DEL/8/2026 carries the reference of kShipment. DEL/10/2026 is pending yet
    // tracked, so it gets a transport cost of 450 and the external method but no delivered
    // quantity.
    const struct {
        const char* ref;
        DeliveryStatus state;
        const char* tracking;
    } rows[] = {{"DEL/7/2026", DeliveryStatus::pending, nullptr},
                {"DEL/8/2026", DeliveryStatus::sent, "DL48213"},
                {"DEL/9/2026", DeliveryStatus::done, "yal-7F2K91"},
                {"DEL/10/2026", DeliveryStatus::pending, "TRK-5521"}};
    for (const auto& row : rows) {
        // Everything but pending counts as shipped: DEL/8 and DEL/9 get a delivered quantity of 6,
        // DEL/7 and DEL/10 get none.
        const bool shipped = row.state != DeliveryStatus::pending;
        // The four deliveries point at the same order line and each is for its full quantity of 6.
        // Their ids are appended in table order, which the scene relies on.
        s.deliveries << test::await(deliveries.addDelivery(DeliveryModel(
            {.deliveryRef = QString::fromLatin1(row.ref),
             .deliveryDate = QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
             .orderId = s.order,
             .deliveryAddressID = address,
             .state = row.state,
             .type = DeliveryType::outgoing,
             .deliveryLines = {DeliveryLineModel(
                 {.orderLineID = line,
                  .state = row.state,
                  .delivredQuantity = shipped ? std::optional<Decimal>(Decimal(6)) : std::nullopt,
                  .quantityToDeliver = Decimal(6)})},
             .deliveryMethod =
                 row.tracking ? std::optional<DeliveryMethod>(DeliveryMethod::externalTransport)
                              : std::nullopt,
             .transportCost = row.tracking ? std::optional<Decimal>(Decimal(450)) : std::nullopt,
             .trackingRef = row.tracking ? std::optional<QString>(QString::fromLatin1(row.tracking))
                                         : std::nullopt})));
    }
    return s;
}

// Children go before parents: delivery lines, deliveries, order lines, order. The two delivery
// tables are emptied whole, while the order and its lines are picked by id. The address, partner,
// catalog and product stay.
void unseed(AppDatabase& db, const Seeded& s) {
    test::await(db.execute("DELETE FROM \"Delivery_line\""));
    test::await(db.execute("DELETE FROM \"Delivery\""));
    test::await(db.execute("DELETE FROM \"Order_line\" WHERE \"Order_ID\" = ?", s.order));
    test::await(db.execute("DELETE FROM \"Order\" WHERE \"ID\" = ?", s.order));
}

// Gives the waits of this file one shared label, so a call only has to state its condition.
void waitFor(const std::function<bool()>& done) {
    shots::waitFor(done, QStringLiteral("delivery scenes: a page"));
}

// Lets the maps under `root` ask for the tiles of their size (they ask as they paint), waits for
// them and for their writes to the cache, so that the picture paints them.
void settleMaps(QWidget& root) {
    (void)root.grab();
    // The maps are looked up again at each check, so one that the page adds during the wait is
    // counted too.
    waitFor([&root] {
        for (MapView* map : root.findChildren<MapView*>())
            if (map->tiles().requestsInFlight() > 0) return false;
        // Also reached at once when there is no map under `root`, so a page without one does not
        // block here.
        return true;
    });
    shots::settleTasks();
}

// The answers below hang together by their values. The reference is the tracking of DEL/8/2026,
// the id is part of the path of kTracking, and the two stops are the ends of kRoute. The money
// adds up as well: 1500 collected less the fee of 450 leaves 1050 to remit.
const char* kShipment =
    R"({"path":"/api/v1/shipments","json":[{"id":"s-48213","reference":"DL48213",
  "status":"IN_TRANSIT","allowed_actions":["CANCELLED"],
  "driver":{"full_name":"Karim Benali","phone":"0661 22 33 44","rating":4.8},
  "price":{"amount":"450","currency":"DZD"},
  "cod":{"amount":{"amount":"1500","currency":"DZD"},"delivery_fee":{"amount":"450","currency":"DZD"},
         "to_remit":{"amount":"1050","currency":"DZD"},"status":"COLLECTED"},
  "stops":[{"kind":"pickup","address":"Dépôt Bab Ezzouar","lat":36.7213,"lng":3.1833},
           {"kind":"dropoff","address":"12 rue Didouche Mourad","lat":36.7650,"lng":3.0520}]}]})";
// The driver's position is the third point of the road in kRoute, so the marker falls on the line
// drawn.
const char* kTracking =
    R"({"path":"/api/v1/shipments/s-48213/tracking","json":{"driver_location":{"lat":36.742,"lng":3.12,"stale":false}}})";
// The path and the geometry put longitude before latitude, the reverse of the stops above, and the
// path drops trailing zeros: 3.0520 is written 3.052. The distance of 14800 metres is the 14.8 km
// of the quotes further down.
const char* kRoute =
    R"({"path":"/route/v1/driving/3.1833,36.7213;3.052,36.765","json":{"code":"Ok","routes":[{"distance":14800,
  "duration":1560,"geometry":{"coordinates":[[3.1833,36.7213],[3.16,36.73],[3.12,36.742],[3.09,36.755],[3.052,36.765]]}}]}})";

}  // namespace

// Each block below builds one page, shows it, waits for its data and takes the picture. The
// block's end destroys the window before the next one opens. The order of the blocks matters,
// because the peer's answers are changed between them.
KORDAVEL_SCREENSHOT_SCENE("delivery-screens", 60) {
    Peers peers;
    // Leaves before anything is seeded or installed, so there is nothing to clean up on this path.
    if (!peers.up) {
        qWarning("delivery scenes: the peers did not start");
        return;
    }
    // The stored key of the platform is encrypted: a key store of the scene's own.
    ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    AppDatabase& db = scene.services.database.database();
    const Seeded seeded = seed(db, scene.services.deliveries);
    // Needs the cipher installed just above, since saving writes the key. The same key text is
    // handed straight to the API objects built further down.
    test::await(DeliveryIntegrationStore(scene.services.database, scene.seams.clock)
                    .save({.apiKey = "screens-key", .enabled = true, .pickup = std::nullopt}));
    // Registered before the first page opens, because the pages send their requests while they
    // load.
    peers.carriers.answer(kShipment);
    peers.carriers.answer(kTracking);
    peers.carriers.answer(kRoute);
    // Shared by the list and both editors, so it sits outside their blocks and outlives them.
    DeliveryProvider provider(scene.services);
    {
        // The page is made before the window so that the waits below can hold a pointer to it; the
        // window's builder only hands that pointer over.
        auto* page = new DeliveryListPage(provider, scene.services, {}, QStringLiteral("outgoing"));
        KordavelApp root([page] { return page; });
        root.show();
        // The count starts at zero on this fresh provider, so the first fetch is what ends the
        // wait.
        waitFor([&] { return provider.fetches() > 0; });
        shoot(root, scene, QStringLiteral("delivery-list"), QStringLiteral("shipments"),
              [] { shots::settleTasks(); });
    }
    {
        // DEL/8/2026, sent and tracked as DL48213: the one delivery whose reference the peer's
        // shipment answer holds.
        auto* page = new DeliveryEditorPage(provider, scene.services, {}, seeded.deliveries.at(1));
        KordavelApp root([page] { return page; });
        root.show();
        // Stays empty until the page has read its delivery; a picture taken earlier would show the
        // page without it.
        waitFor([page] { return page->delivery().has_value(); });
        // The map's tiles arrive after the delivery does, so this picture waits for them as well.
        shoot(root, scene, QStringLiteral("delivery-editor"), QStringLiteral("platform-shipment"),
              [&root] { settleMaps(root); });
    }
    {
        // DEL/10/2026, whose tracking TRK-5521 appears in none of the peer's answers: the editor
        // is shown with a reference and a cost but no shipment behind them.
        auto* page = new DeliveryEditorPage(provider, scene.services, {}, seeded.deliveries.at(3));
        KordavelApp root([page] { return page; });
        root.show();
        waitFor([page] { return page->delivery().has_value(); });
        shoot(root, scene, QStringLiteral("delivery-editor"), QStringLiteral("by-hand"),
              [] { shots::settleTasks(); });
    }
    {
        // The place is given with its coordinates, so there is no row or carrier answer to wait
        // for, only the tiles.
        auto* picker = new DeliveryMapPicker(
            nullptr, scene.services.http, nullptr, trText("customer.map_title"),
            DeliveryPlace(QStringLiteral("12 rue Didouche Mourad, Alger"), 36.7650, 3.0520), {});
        KordavelApp root([picker] { return picker; });
        root.show();
        shoot(root, scene, QStringLiteral("delivery-map-picker"), QStringLiteral("pin"),
              [&root] { settleMaps(root); });
    }
    {
        // The holder and the stretch below the preview let it keep its own height at the top; as
        // the window's direct content it would be stretched over all of it.
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        // Both ends must stay equal to those in the path of kRoute, or the peer has no road for
        // them. The points are given latitude first here. The third one is the driver's position
        // of kTracking.
        auto* preview = new DeliveryRoutePreview(
            scene.services.http, DeliveryPlace("Dépôt", 36.7213, 3.1833),
            DeliveryPlace("Client", 36.7650, 3.0520), GeoPoint{36.742, 3.12}, 260, holder);
        column->addWidget(preview);
        column->addStretch(1);
        KordavelApp root([holder] { return holder; });
        root.show();
        // Covers the request for the road; the tiles are waited for by settleMaps.
        waitFor([preview] { return !preview->loading(); });
        shoot(root, scene, QStringLiteral("delivery-route"), QStringLiteral("road"),
              [&root] { settleMaps(root); });
    }
    {
        // The address is read from the config while Peers has it pointing at the carrier peer.
        DeliveryPlatformApi api(Config::velkarApi(), QStringLiteral("screens-key"),
                                scene.services.http);
        // The driver's name and phone are passed in as a saved delivery would have them, and match
        // those in the shipment answer, so the panel does not change them when it loads.
        auto* panel = new DeliveryPlatformStatus(
            {scene.services.http, scene.services.cashOnDelivery, scene.seams.clipboard,
             scene.seams.urls},
            api, QStringLiteral("DL48213"), DeliveryStatus::sent, QStringLiteral("Karim Benali"),
            QStringLiteral("0661 22 33 44"), {});
        KordavelApp root([panel] { return panel; });
        root.show();
        // The stops that the map needs come with the shipment, so tiles are worth waiting for only
        // after this.
        waitFor([panel] { return panel->shipment().has_value(); });
        shoot(root, scene, QStringLiteral("delivery-platform-panel"), QStringLiteral("in-transit"),
              [&root] { settleMaps(root); });
    }
    // Drops the shipment, the tracking and the road. The road is still needed by the booking
    // dialog, which is why kRoute is registered again below.
    peers.carriers.clearAnswers();
    peers.carriers.answer(
        R"({"path":"/api/v1/catalog/services","json":{"drivers_propose_price":false,
      "payment_methods":["receiver_cash","sender_cash"],"services":[{"category":"small_parcel","name":"Petit colis",
      "service_levels":["standard","express"]},{"category":"document","name":"Pli","service_levels":["express"]}]}})");
    // Two options, so that the picture shows a choice of vehicle and price.
    peers.carriers.answer(
        R"({"path":"/api/v1/quotes","json":{"options":[{"quote_id":"q1","vehicle_type":"motorbike",
      "vehicle_type_name":"Moto","distance_km":14.8,"price":{"amount":"450","currency":"DZD"}},{"quote_id":"q2",
      "vehicle_type":"van","vehicle_type_name":"Fourgon","distance_km":14.8,"price":{"amount":"900","currency":"DZD"}}]}})");
    peers.carriers.answer(kRoute);
    {
        DeliveryPlatformApi api(Config::velkarApi(), QStringLiteral("screens-key"),
                                scene.services.http);
        ShipWithDeliveryRequest request;
        request.pickupAddress = QStringLiteral("Dépôt Bab Ezzouar");
        request.pickupContact = QStringLiteral("Atlas");
        // Both places carry coordinates, and they are again the two ends of kRoute.
        request.savedPickup = DeliveryPlace(QStringLiteral("Dépôt Bab Ezzouar"), 36.7213, 3.1833);
        request.dropoffAddress = QStringLiteral("12 rue Didouche Mourad, Alger");
        request.dropoffContact = QStringLiteral("Sarl Tassili");
        request.dropoffPhone = QStringLiteral("0555123456");
        request.dropoffPlace =
            DeliveryPlace(QStringLiteral("12 rue Didouche Mourad"), 36.7650, 3.0520);
        // The order's total, so the booking asks the driver to collect what the seeded order is
        // worth.
        request.amountDue = Decimal(1500);
        request.weight = Decimal::parse(u"1.5");
        auto* dialog = new ShipWithDeliveryDialog(nullptr, api, scene.services.http, request);
        KordavelApp root([dialog] { return dialog; });
        root.show();
        // The category gets its value from the catalog answer. Pressing the button before that
        // would ask for a quote with no service chosen.
        waitFor([dialog] { return dialog->category().has_value(); });
        // The button is found by its object name: if that is renamed in the dialog, findChild
        // returns null and the click has no target.
        QTest::mouseClick(dialog->findChild<QPushButton*>("ship_main"), Qt::LeftButton);
        waitFor([dialog] { return dialog->options().has_value(); });
        shoot(root, scene, QStringLiteral("delivery-booking"), QStringLiteral("quoted"),
              [&root] { settleMaps(root); });
    }
    // Remitted and collected rows are mixed, and the third has no driver, so the picture covers
    // these cases. Each to_remit is the amount less the fee: 1500 - 450 = 1050, 2300 - 500 = 1800,
    // 900 - 300 = 600.
    peers.carriers.answer(R"({"path":"/api/v1/cash-on-delivery","json":[
      {"shipment_id":"s-1","reference":"DL48213","dropoff_address":"12 rue Didouche Mourad",
       "driver":{"full_name":"Karim Benali","phone":"0661 22 33 44"},
       "cod":{"amount":"1500","delivery_fee":"450","to_remit":"1050","status":"REMITTED"}},
      {"shipment_id":"s-2","reference":"DL48377","dropoff_address":"Cité 500 logements, Oran",
       "driver":{"full_name":"Karim Benali","phone":"0661 22 33 44"},
       "cod":{"amount":"2300","delivery_fee":"500","to_remit":"1800","status":"COLLECTED"}},
      {"shipment_id":"s-3","reference":"DL48402","dropoff_address":"Rue Larbi Ben M'hidi",
       "cod":{"amount":"900","delivery_fee":"300","to_remit":"600","status":"REMITTED"}}]})");
    {
        DeliveryPlatformApi api(Config::velkarApi(), QStringLiteral("screens-key"),
                                scene.services.http);
        auto* dialog = new CashToReceiveDialog(nullptr, api, scene.services.cashOnDelivery);
        KordavelApp root([dialog] { return dialog; });
        root.show();
        // The load is started and awaited here, so no polling is needed before the picture.
        test::await(dialog->load());
        shoot(root, scene, QStringLiteral("delivery-cash-inbox"), QStringLiteral("rows"),
              [] { shots::settleTasks(); });
    }
    // The three answers refer to each other: communes and centre carry the id 16 of Alger, and the
    // centre names its commune by text. has_more is false in each, which marks the single page as
    // the last one.
    peers.carriers.answer(
        R"({"path":"/v1/wilayas/","json":{"has_more":false,"data":[{"id":16,"name":"Alger","is_deliverable":1},
      {"id":31,"name":"Oran","is_deliverable":1}]}})");
    peers.carriers.answer(
        R"({"path":"/v1/communes/","json":{"has_more":false,"data":[{"id":1601,"name":"Alger Centre","wilaya_id":16,"is_deliverable":1},
      {"id":1602,"name":"Sidi M'Hamed","wilaya_id":16,"is_deliverable":1}]}})");
    peers.carriers.answer(
        R"({"path":"/v1/centers/","json":{"has_more":false,"data":[{"center_id":160101,"name":"Agence Alger Centre",
      "address":"5 rue Hassiba Ben Bouali","commune_name":"Alger Centre","wilaya_id":16}]}})");
    {
        YalidineApi api = YalidineApi::forPlatform(QStringLiteral("id"), QStringLiteral("token"),
                                                   scene.services.http);
        // City and state are spelled exactly as in the answers above. The dialog has to find them
        // there for the wait on commune() to end.
        YalidineParcelInputs inputs;
        inputs.weight = Decimal::parse(u"1.5");
        inputs.fromWilaya = QStringLiteral("Alger");
        inputs.orderId = QStringLiteral("DEL/7/2026");
        inputs.recipientName = QStringLiteral("Amine Ben Salah");
        inputs.recipientPhone = QStringLiteral("0555123456");
        inputs.address = QStringLiteral("12 rue Didouche Mourad");
        inputs.city = QStringLiteral("Alger Centre");
        inputs.state = QStringLiteral("Alger");
        inputs.products = QStringLiteral("6 x Café moulu 250 g");
        inputs.amountToCollect = 1500;
        auto* dialog = new YalidineParcelDialog(nullptr, api, inputs);
        KordavelApp root([dialog] { return dialog; });
        root.show();
        waitFor([dialog] { return dialog->commune().has_value(); });
        shoot(root, scene, QStringLiteral("delivery-yalidine"), QStringLiteral("matched"),
              [] { shots::settleTasks(); });
    }
    // Work still running in the background ends first, while the rows, the provider and the peers
    // it may use are all still there.
    test::settleDetached();
    unseed(db, seeded);
    test::await(db.execute("DELETE FROM integrations"));
    // Comes after the stored integration is deleted, so no encrypted key is left behind without
    // its cipher.
    ColumnCipher::install(nullptr);
}
