/*
 * Follows one cash-on-delivery parcel through the till application, from a seeded order to the
 * recorded payment, with local peers answering for the delivery platform and the map tiles. SetUp
 * points the settings at the peers, and the test then seeds the database before it starts the
 * application. The parcel moves on when the test replaces the peer's answers and makes the program
 * look again, by advancing the manual timer or by reopening the shipments' list. Results are
 * checked on three sides: the requests the peer received, the stored delivery, stock and payment,
 * and the widgets. The peers outlive a single test, so their answers and requests are cleared for
 * each one.
 */
#include "apps/core/delivery/presentation/platform/delivery_platform_status.h"
#include "core/models/business/delivery_model.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/delivery_place.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/resources/resources_service.h"
#include "tests/journeys/till/journey_fixture.h"
#include "tests/support/editor_seed.h"
#include "tests/support/local_peer.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <memory>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class DeliveryJourneyTest : public JourneyFixture {
  protected:
    // The peers are started once for the suite. FAIL returns from the function at once, with the
    // peer's own error as the message.
    static void SetUpTestSuite() {
        carriers = std::make_unique<LocalPeer>(QStringLiteral("carriers"));
        if (!carriers->start()) FAIL() << carriers->errorText().toStdString();
        tiles = std::make_unique<LocalPeer>(QStringLiteral("tiles"));
        if (!tiles->start()) FAIL() << tiles->errorText().toStdString();
    }
    // Released here because static pointers would otherwise live until after main has returned.
    static void TearDownTestSuite() {
        carriers.reset();
        tiles.reset();
    }
    // The carriers' peer serves both the platform and the routing server, as %1 appears twice.
    // Config is told to forget after the new text is loaded, and the application starts later, in
    // the test, so that it meets these addresses. Answers and requests left by an earlier test are
    // dropped.
    void SetUp() override {
        JourneyFixture::SetUp();
        DotEnv::loadFromText(
            QStringLiteral("velkarApi=%1\nvelkarWeb=https://track.example\nmapTiles=%2\n"
                           "routingServer=%1\n")
                .arg(carriers->baseUrl(), tiles->baseUrl()));
        Config::forget();
        carriers->clearAnswers();
        carriers->clearRequests();
    }
    // The base goes first: it closes the dialogs and deletes the application, so its widgets are
    // gone before the settings are replaced.
    void TearDown() override {
        JourneyFixture::TearDown();
        DotEnv::loadFromText(QString());
        Config::forget();
    }
    // The platform answers the shipment's follow-up with that status from now on.
    static void shipmentIs(const char* status, bool first = false) {
        // The old answers go, or an earlier status could still be served. The first call keeps
        // them because the catalogue, the quotes and the booking's answer are still needed at that
        // point.
        if (!first) carriers->clearAnswers();
        // The query matches the reference the booking returns, DL9001, while the id s1 is what the
        // tracking path and the cash-on-delivery answers use.
        carriers->answer(
            QJsonDocument::fromJson(
                QStringLiteral(
                    R"({"path":"/api/v1/shipments","query":{"reference":"DL9001"},"json":[{"id":"s1",
                       "reference":"DL9001","status":"%1","driver":{"full_name":"Karim Benali",
                       "phone":"0661 22 33 44"}}]})")
                    .arg(QString::fromLatin1(status))
                    .toUtf8())
                .object());
        // The driver's position, while the parcel is on its way.
        carriers->answer(R"({"path":"/api/v1/shipments/s1/tracking",
          "json":{"driver_location":{"lat":36.74,"lng":3.1,"stale":false}}})");
    }
    // Matches by prefix, and the recorded path includes the query. "/api/v1/shipments" therefore
    // finds bookings and follow-ups alike, while "/api/v1/shipments?" leaves the booking out.
    QJsonArray sentTo(const QString& path) {
        QJsonArray found;
        for (const QJsonValue& r : carriers->requests())
            if (r[QStringLiteral("path")].toString().startsWith(path)) found.append(r);
        return found;
    }
    // Reads the stored delivery afresh on each call, so it can be polled; the id must exist, as
    // the result is dereferenced unchecked.
    DeliveryStatus stateOf(qint64 id) {
        return (*await(services->deliveries.getDelivery(id))).state();
    }

    // Static, because the fixture object is built anew for each test while the peers stay up.
    static inline std::unique_ptr<LocalPeer> carriers;
    static inline std::unique_ptr<LocalPeer> tiles;
};

TEST_F(DeliveryJourneyTest, AShipmentBookedWithCashOnDeliveryIsFollowedToDeliveredAndSettled) {
    // A confirmed sale of 1500 to a customer whose address is placed, waiting for its delivery;
    // the platform connected with its usual pickup point.
    const EditorSeed seed = EditorSeed::plant(db());
    await(services->resources.setAddressLocation(seed.homeAddress, 36.76, 3.05));
    // Written straight to the table, already confirmed. Stamp duty is switched off, and the sum
    // proposed for collection later is the plain total, 1500.
    const qint64 order = await(db().insert(
        "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
        "\"Delivery_address_ID\", \"Total_amount\", \"Order_state\", \"OrderType\", "
        "\"No_stamp_duty\") VALUES ('CMD/1/2026', ?, '2026-12-15T10:00:00.000', ?, '1500', "
        "'confirmed', 'sell', 1)",
        seed.customer, seed.homeAddress));
    // 6 x 250 = 1500 with no discount and no tax, so the line agrees with the order's total.
    const qint64 line = await(db().insert(
        "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
        "\"Quantity\", \"Unit_price\", \"Discount\", \"Total_amount\", \"Total_tax\", "
        "\"Total_HT\") VALUES (?, ?, 'Café moulu', '6', '250', '0', '1500', '0', '1500')",
        order, seed.coffee));
    // The order did not pass through the confirmation, so its six pieces are reserved by hand.
    // Shipping is expected to use up this reservation.
    await(db().update("UPDATE \"Product\" SET \"reservedQuantity\" = '6' WHERE \"ID\" = ?",
                      seed.coffee))
        .ignored();
    const qint64 delivery = await(services->deliveries.addDelivery(
        DeliveryModel({.deliveryRef = QStringLiteral("DEL/1/2026"),
                       .deliveryDate = QDateTime(QDate(2026, 12, 16), QTime(0, 0)),
                       .orderId = order,
                       .deliveryAddressID = seed.homeAddress,
                       .state = DeliveryStatus::pending,
                       .type = DeliveryType::outgoing,
                       .deliveryLines = {DeliveryLineModel({.orderLineID = line,
                                                            .state = DeliveryStatus::pending,
                                                            .quantityToDeliver = Decimal(6)})}})));
    // The platform's settings are stored before the application starts. The key given here is
    // looked for again in the booking's headers.
    DeliveryIntegrationStore platform(services->database, seams.clock);
    await(platform.save({.apiKey = QStringLiteral("platform-key"), .enabled = true}));
    await(platform.savePickup(DeliveryPlace(QStringLiteral("Dépôt Atlas"), 36.72, 3.18)));
    startApp();
    ASSERT_TRUE(waitPath(QStringLiteral("/dashboard")));

    // The shipments' list leads to the delivery.
    click(QStringLiteral("nav_group_tile_nav.stock"));
    click(QStringLiteral("nav_item_nav.shipments"));
    ASSERT_TRUE(waitPath(QStringLiteral("/delivery/outgoing")));
    clickAction(QStringLiteral("open"), 0);
    auto* method = find<QComboBox>(QStringLiteral("delivery_method"));
    ASSERT_TRUE(method);
    // The method box can be shown before the platform is among its entries; findData gives -1
    // until then.
    ASSERT_TRUE(until([&] { return method->findData(QStringLiteral("deliveryPlatform")) >= 0; }));

    // Booked through the platform, the customer paying the driver in cash.
    carriers->answer(R"({"path":"/api/v1/catalog/services","json":{"drivers_propose_price":false,
      "payment_methods":["online_card","receiver_cash","sender_cash"],
      "services":[{"category":"small_parcel","name":"Petit colis","service_levels":["standard"]}]}})");
    // The price of the transport, 400, is separate from the 1500 the driver collects.
    carriers->answer(R"({"path":"/api/v1/quotes","json":{"options":[{"quote_id":"q1",
      "vehicle_type":"motorbike","vehicle_type_name":"Moto","distance_km":12,
      "price":{"amount":400,"currency":"DZD"}}]}})");
    // Bound to POST, so that it answers the booking and not the follow-up, which reads the same
    // path.
    carriers->answer(R"({"method":"POST","path":"/api/v1/shipments","json":{"reference":"DL9001",
      "price":{"amount":"400","currency":"DZD"}}})");
    // Keys are used because a combo box set from code does not emit its activated signal. Each
    // press moves towards the wanted entry, for example Down twice from 0 to 2, and the check
    // inside the loop ends the test if a press changes nothing, instead of looping forever.
    method->setFocus();
    const int onPlatform = method->findData(QStringLiteral("deliveryPlatform"));
    while (method->currentIndex() != onPlatform) {
        const int before = method->currentIndex();
        QTest::keyClick(method, before < onPlatform ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(method->currentIndex(), before);
    }
    click(QStringLiteral("ship_with_platform"));
    click(QStringLiteral("ship_main"));  // the prices
    // The same button first asks for prices and then books, so an option must be on screen before
    // the second press.
    ASSERT_TRUE(find(QStringLiteral("ship_option_0")));
    auto* cod = find<QLineEdit>(QStringLiteral("ship_cod_amount"));
    ASSERT_TRUE(cod);
    EXPECT_EQ(cod->text(), QStringLiteral("1500"));
    // Set before the booking, since the panel may ask for the status as soon as it has a
    // reference.
    shipmentIs("ASSIGNED", true);
    click(QStringLiteral("ship_main"));  // the booking
    ASSERT_TRUE(until([&] {
        return (*await(services->deliveries.getDelivery(delivery))).trackingRef() ==
               QStringLiteral("DL9001");
    }));
    // The booking comes first among these requests, because a follow-up needs the reference that
    // the booking returns.
    const QJsonArray bookings = sentTo(QStringLiteral("/api/v1/shipments"));
    ASSERT_FALSE(bookings.isEmpty());
    const QJsonObject body =
        QJsonDocument::fromJson(bookings.first()[QStringLiteral("body")].toString().toUtf8())
            .object();
    EXPECT_EQ(body[QStringLiteral("payment_method")].toString(), QStringLiteral("receiver_cash"));
    // The amount travels as a JSON string; toString would give an empty text for a number, so the
    // check covers the type too.
    EXPECT_EQ(body[QStringLiteral("cod_amount")].toString(), QStringLiteral("1500"));
    EXPECT_EQ(bookings.first()[QStringLiteral("headers")][QStringLiteral("x-api-key")].toString(),
              QStringLiteral("platform-key"));

    // The parcel picked up: the panel's next look, a minute on, ships the delivery.
    ASSERT_TRUE(until([&] { return !sentTo(QStringLiteral("/api/v1/shipments?")).isEmpty(); }));
    // A guarded pointer, because shipping the delivery replaces this panel; it turns null when the
    // widget is deleted, which the wait below relies on. With no name given, the panel is found by
    // its type.
    const QPointer<DeliveryPlatformStatus> booked = find<DeliveryPlatformStatus>({}, 0);
    ASSERT_TRUE(booked);
    // The next look must be scheduled before the clock is moved, or the advance would have nothing
    // to set off.
    ASSERT_TRUE(until([&] { return booked && booked->pollingMs().has_value(); }));
    shipmentIs("PICKED_UP");
    // The manual timer stands still unless advanced, so the minute passes without a real wait.
    timer.advance(DeliveryPlatformStatus::kOpenMs);
    ASSERT_TRUE(until([&] { return stateOf(delivery) == DeliveryStatus::sent; }));
    // The shipped delivery's own panel, loaded and waiting for its next look.
    ASSERT_TRUE(until([&] {
        // The old panel must be gone and the new one idle before the answers change. Time is not
        // advanced again, so the delivery is marked done by the list's loading and not by this
        // panel's polling.
        auto* panel = app->findChild<DeliveryPlatformStatus*>();
        return !booked && panel && !panel->loading() && panel->pollingMs().has_value();
    }));

    // Delivered: the shipments' list follows its carriers as it loads and marks it done.
    shipmentIs("DELIVERED");
    // Set after shipmentIs, which clears the answers. Of the 1500 collected the driver keeps the
    // fee of 400 and hands over 1100.
    carriers->answer(R"({"path":"/api/v1/cash-on-delivery","json":[
      {"shipment_id":"s1","reference":"DL9001","driver":{"full_name":"Karim Benali","phone":"0661"},
       "cod":{"amount":"1500","delivery_fee":"400","to_remit":"1100","status":"REMITTED"}}]})");
    carriers->answer(R"({"method":"POST","path":"/api/v1/cash-on-delivery/confirm","json":[]})");
    click(QStringLiteral("nav_item_nav.shipments"));
    ASSERT_TRUE(waitPath(QStringLiteral("/delivery/outgoing")));
    ASSERT_TRUE(until([&] { return stateOf(delivery) == DeliveryStatus::done; }));
    // The message counts the deliveries that the list brought up to date: this one.
    EXPECT_TRUE(until([] {
        return snack() == translate(QStringLiteral("dlv.followed_count"), {{"count", "1"}});
    })) << snack().toStdString();
    // Shipped once, from the reserved stock: what is available stays.
    const SqlRow stock = await(db().select("SELECT \"Quantity\" AS q, \"reservedQuantity\" AS r "
                                           "FROM \"Product\" WHERE \"ID\" = ?",
                                           seed.coffee))
                             .value(0);
    // The six pieces leave through the reservation: it falls from 6 to 0 while the available 40
    // stay as they were. Parsing to Decimal compares the values, not their spelling.
    EXPECT_EQ(Decimal::parse(stock.value(QStringLiteral("q")).toString()), Decimal(40));
    EXPECT_EQ(Decimal::parse(stock.value(QStringLiteral("r")).toString()), Decimal());

    // The driver hands the cash over: its receipt is recorded against the order.
    click(QStringLiteral("list-action-deliveryp.cod_inbox"));
    // The row is named after the platform's shipment id; its presence shows that the inbox has
    // loaded before the receipt is confirmed.
    ASSERT_TRUE(find(QStringLiteral("cod_row_s1")));
    click(QStringLiteral("cod_inbox_confirm"));
    ASSERT_TRUE(until(
        [&] { return !sentTo(QStringLiteral("/api/v1/cash-on-delivery/confirm")).isEmpty(); }));
    const QJsonObject confirmed =
        QJsonDocument::fromJson(sentTo(QStringLiteral("/api/v1/cash-on-delivery/confirm"))
                                    .first()[QStringLiteral("body")]
                                    .toString()
                                    .toUtf8())
            .object();
    // The platform is told its own id, s1, and not the reference DL9001.
    EXPECT_EQ(confirmed[QStringLiteral("shipment_ids")].toArray(),
              QJsonArray{QStringLiteral("s1")});
    // The request's arrival at the peer does not mean that the payment is stored, so the table is
    // polled too. The size must be exactly one: a receipt recorded twice would fail.
    ASSERT_TRUE(until([&] {
        return await(db().select(
                         "SELECT \"amount_payment\" FROM \"Payment\" WHERE \"transaction_ref\" = "
                         "'COD DL9001'"))
                   .size() == 1;
    }));
    const SqlRows payment =
        await(db().select("SELECT * FROM \"Payment\" WHERE \"transaction_ref\" = 'COD DL9001'"));
    // The customer's whole 1500 counts as paid, not the 1100 that remains after the driver's fee.
    EXPECT_EQ(Decimal::parse(payment.first().value(QStringLiteral("amount_payment")).toString()),
              Decimal(1500))
        << payment.first().value(QStringLiteral("amount_payment")).toString().toStdString();
    // 1500 due less 1500 received leaves zero to collect.
    EXPECT_EQ(await(services->cashOnDelivery.amountToCollect(order)), Decimal());
}

}  // namespace
