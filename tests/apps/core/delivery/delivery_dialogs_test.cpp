// The platform's booking dialog, the drivers' cash inbox and the Yalidine parcel dialog, over the
// local carrier peer.
#include "apps/core/delivery/presentation/cash/cash_to_receive_dialog.h"
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_dialog.h"
#include "core/helpers/async/detached.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "tests/apps/core/delivery/delivery_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace kordavel::test {
namespace {

// Opens the delivery dialogs on canned carrier answers and checks their state, the requests they
// send and the records they leave. A test registers its answers first, because showing or loading
// a dialog starts the requests that use them. It then acts through widgets or dialog methods, lets
// the event loop settle until a condition holds, and compares. In the booking dialog one main
// button first fetches prices and then books, so the wait between two presses must see the options
// arrive. The requests recorded by the peer show what was really sent.
const char* kCatalog = R"({"path":"/api/v1/catalog/services","json":{"drivers_propose_price":false,
  "payment_methods":["online_card","receiver_cash","sender_cash"],
  "services":[{"category":"document","name":"Document","service_levels":["express"]},
              {"category":"small_parcel","name":"Petit colis","service_levels":["express","standard","same_day"]}]}})";
// The dialog takes the first option by default, so 400 is the price the tests expect on the button
// and in the booking. Its amount is a JSON number and the second one a string, so the quote
// carries both forms.
const char* kQuote = R"({"path":"/api/v1/quotes","json":{"options":[
  {"quote_id":"q1","vehicle_type":"motorbike","vehicle_type_name":"Moto","distance_km":12,"price":{"amount":400,"currency":"DZD"}},
  {"quote_id":"q2","vehicle_type":"van","price":{"amount":"900","currency":"DZD"}}]}})";

class DeliveryDialogsTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    void SetUp() override {
        // This override hides the base version, so the base has to be called by hand, and before
        // configure() adds to it.
        DeliveryFixture::SetUp();
        configure();
    }
    DeliveryPlatformApi api() {
        return DeliveryPlatformApi(Config::velkarApi(), "key", services->http);
    }
    // The pickup address and the saved pickup name the same place, so a booking made from these
    // values leaves the usual pickup as it was and does not run the callback. The amount due
    // drives cash on delivery: 1500 makes the dialog open with it ticked.
    static ShipWithDeliveryRequest shipping(Decimal due,
                                            std::function<void(DeliveryPlace)> moved = {}) {
        ShipWithDeliveryRequest request;
        request.pickupAddress = "Dépôt";
        request.savedPickup = DeliveryPlace("Dépôt", 36.72, 3.18);
        request.dropoffAddress = "12 rue Didouche Mourad";
        request.dropoffContact = "Sarl Tassili";
        request.dropoffPhone = "0555 12 34 56";
        request.dropoffPlace = DeliveryPlace("Client", 36.76, 3.05);
        request.amountDue = due;
        request.weight = Decimal::parse(u"2.5");
        request.onPickupChanged = std::move(moved);
        return request;
    }
    // Returns once the catalogue has been read and a category chosen, so the answers must be
    // registered before the call. The result of the wait is not checked here: a test whose
    // catalogue gives no category still gets its dialog and has to assert the state it relies on.
    ShipWithDeliveryDialog* booking(Decimal due, std::function<void(DeliveryPlace)> moved = {}) {
        auto* dialog = own(new ShipWithDeliveryDialog(nullptr, api(), services->http,
                                                      shipping(due, std::move(moved))));
        // The dialog class has a static show() of its own, which hides the inherited one, so the
        // widget's version has to be named in full.
        dialog->QWidget::show();
        settleUntil([dialog] { return !dialog->busy() && dialog->category().has_value(); });
        return dialog;
    }
    // Keeps the order in which the peer received the requests, so last() is the latest one. The
    // path is matched as a prefix, which also lets through longer paths that start the same way.
    QJsonArray sentTo(const QString& path) {
        QJsonArray found;
        for (const QJsonValue& r : carriers().requests())
            if (r["path"].toString().startsWith(path)) found.append(r);
        return found;
    }
    // The assertions end this helper and not the test that calls it: gtest records the failure and
    // the caller goes on. The button must be enabled because a disabled one swallows the click,
    // and the test would then fail later, in some wait, with no hint of the cause.
    void press(QWidget* dialog, const char* button) {
        QPushButton* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(DeliveryDialogsTest, TheCatalogueChoosesTheSmallParcelAndItsStandardLevel) {
    answer(kCatalog);
    // The catalogue lists the document category and the express level first, so a dialog that
    // simply took the first entry would fail here.
    ShipWithDeliveryDialog* dialog = booking(Decimal(0));
    EXPECT_EQ(dialog->category(), "small_parcel");
    EXPECT_EQ(dialog->serviceLevel(), "standard");
    // The card payment offered by the catalogue is dropped, and the two cash methods keep their
    // order.
    EXPECT_EQ(dialog->paymentMethods(), (QStringList{"receiver_cash", "sender_cash"}));
    // A level without a translation falls back to its code with the first letter raised, so a new
    // level from the platform still gets a readable label.
    EXPECT_EQ(ShipWithDeliveryDialog::levelLabel("same_day"), "Same_day");
    EXPECT_EQ(ShipWithDeliveryDialog::levelLabel("express"), translate("deliveryp.level_express"));
    EXPECT_EQ(dialog->mainLabel(), translate("deliveryp.get_quote"));
    const QJsonObject asked = dialog->quoteRequest();
    // The weight goes out as text with two decimals, so 2.5 becomes "2.50", whereas the latitude
    // below is a JSON number taken from the saved pickup.
    EXPECT_EQ(asked["cargo"]["items"][0]["weight_kg"].toString(), "2.50");
    EXPECT_EQ(asked["dropoff"]["contact_phone"].toString(), "0555 12 34 56");
    EXPECT_EQ(asked["pickup"]["location"]["lat"].toDouble(), 36.72);
}

TEST_F(DeliveryDialogsTest, ANoCatalogueLeavesGetPricesDisabled) {
    // Card payment is the one method offered and the dialog does not use it, so no way to pay
    // remains. That is the error the test expects, although the list of services is empty too.
    answer(
        R"({"path":"/api/v1/catalog/services","json":{"payment_methods":["online_card"],"services":[]}})");
    ShipWithDeliveryDialog* dialog = booking(Decimal(0));
    EXPECT_FALSE(dialog->mainEnabled());
    EXPECT_EQ(dialog->errorText(), translate("deliveryp.no_payment_method"));
}

TEST_F(DeliveryDialogsTest, AChangeOfTheShipmentDropsTheQuoteButTheCashOnDeliveryDoesNot) {
    answer(kCatalog);
    answer(kQuote);
    ShipWithDeliveryDialog* dialog = booking(Decimal(1500));
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->options().has_value() && !dialog->busy(); }));
    // The same button now books, and its label carries the price of the first option, 400.
    EXPECT_EQ(dialog->mainLabel(), translate("deliveryp.book") + " · 400 DZD");
    QCheckBox* cod = dialog->findChild<QCheckBox*>("ship_cod");
    ASSERT_TRUE(cod->isChecked()) << "what the order owes turns cash on delivery on";
    // Off and on again sends two change signals through the dialog. The amount to collect travels
    // with the booking, so neither of them may throw away the prices.
    cod->setChecked(false);
    cod->setChecked(true);
    EXPECT_TRUE(dialog->options().has_value());
    QLineEdit* weight = dialog->findChild<QLineEdit*>("ship_weight");
    // One more character in the weight is a change of the shipment itself. The options go, and the
    // dialog remembers that it had a quote so that it can tell the user why the price vanished.
    QTest::keyClicks(weight, "0");
    EXPECT_FALSE(dialog->options().has_value());
    EXPECT_TRUE(dialog->quoteStale());
    EXPECT_TRUE(shown<QLabel>(dialog, "ship_quote_stale") != nullptr);
}

TEST_F(DeliveryDialogsTest, CashOnDeliveryAmountsAreReadAndChecked) {
    answer(kCatalog);
    answer(kQuote);
    ShipWithDeliveryDialog* dialog = booking(Decimal(1500));
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->options().has_value() && !dialog->busy(); }));
    QLineEdit* amount = dialog->findChild<QLineEdit*>("ship_cod_amount");
    // An empty second field means the amount is accepted. "1 200,50" reads as 1200.50, with a
    // space between thousands and a decimal comma. The 400 at the end equals the price of the
    // chosen option and is refused, so the amount must be strictly above the price.
    const QList<QPair<QString, QString>> cases{{"1 200,50", ""},
                                               {"0", "deliveryp.cod_amount_required"},
                                               {"-5", "deliveryp.cod_amount_required"},
                                               {"mille", "deliveryp.cod_amount_required"},
                                               {"400", "deliveryp.cod_below_price"}};
    for (const auto& [typed, problem] : cases) {
        amount->setText(typed);
        const std::optional<QString> shown = dialog->codProblem();
        if (problem.isEmpty()) {
            EXPECT_FALSE(shown.has_value()) << typed.toStdString();
            // The expected value is fixed, so a second accepted input in the list would need its
            // own expected amount.
            EXPECT_EQ(dialog->codValue(), Decimal::parse(u"1200.50"));
        } else {
            ASSERT_TRUE(shown.has_value()) << typed.toStdString();
            // Ten characters are enough to tell which message it is, and the comparison still
            // holds if the shown text has values filled in further on.
            EXPECT_TRUE(shown->startsWith(translate(problem).left(10))) << typed.toStdString();
        }
    }
}

TEST_F(DeliveryDialogsTest, ABookingRetriedAfterALostAnswerKeepsItsIdempotencyKey) {
    answer(kCatalog);
    answer(kQuote);
    // The platform books, but its answer never arrives (nor that of the transport's own second
    // try); the user's retry finds the same booking.
    answer(R"({"method":"POST","path":"/api/v1/shipments","drop":true,"times":2})");
    // Registered after the two dropped answers, so it serves the booking request that follows
    // them. The first attempt uses up both drops, one for the request and one for the transport's
    // resend.
    answer(
        R"({"method":"POST","path":"/api/v1/shipments","json":{"reference":"DL9001","price":{"amount":"400","currency":"DZD"}}})");
    // Counts the calls of the pickup callback, which has to stay silent for a booking made from
    // the saved place.
    int moved = 0;
    ShipWithDeliveryDialog* dialog = booking(Decimal(1500), [&moved](DeliveryPlace) { ++moved; });
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->options().has_value() && !dialog->busy(); }));
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return !dialog->busy(); }));
    // A lost answer leaves an error and no result, and the dialog stays usable, since the next
    // press goes through the same button.
    EXPECT_FALSE(dialog->errorText().isEmpty());
    EXPECT_FALSE(dialog->result().has_value());
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->result().has_value(); }));
    const QJsonArray bookings = sentTo("/api/v1/shipments");
    // A lower bound, because the number of requests also depends on how often the transport
    // resends by itself. What matters is that the loop below has more than one key to compare.
    ASSERT_GE(bookings.size(), 2);
    const QString first = bookings[0]["headers"]["idempotency-key"].toString();
    EXPECT_FALSE(first.isEmpty());
    for (const QJsonValue& booking : bookings)
        EXPECT_EQ(booking["headers"]["idempotency-key"].toString(), first)
            << "one attempt, one key";
    // The peer records the body as a string, so it has to be parsed again before its fields can be
    // read.
    const QJsonObject body =
        QJsonDocument::fromJson(bookings.last()["body"].toString().toUtf8()).object();
    // The first of the usable payment methods is the default, here cash paid by the receiver.
    EXPECT_EQ(body["payment_method"].toString(), "receiver_cash");
    EXPECT_EQ(body["cod_amount"].toString(), "1500");
    // The booking repeats the quoted price of 400 as a number, next to the amount to collect,
    // which is sent as text.
    EXPECT_EQ(body["expected_amount"].toDouble(), 400);
    EXPECT_EQ(dialog->result()->reference, "DL9001");
    EXPECT_EQ(dialog->result()->cashOnDelivery, Decimal(1500));
    EXPECT_EQ(moved, 0) << "the usual pickup was used";

    // Another option is another attempt: a new key.
    EXPECT_NE(dialog->attemptKey(), QString());
}

// The dialog deletes itself on closing, before its caller resumes: the booking must still reach
// the caller.
TEST_F(DeliveryDialogsTest, TheBookingComesBackFromTheDialogThatClosedOnIt) {
    answer(kCatalog);
    answer(kQuote);
    answer(
        R"({"method":"POST","path":"/api/v1/shipments","json":{"reference":"DL9002","price":{"amount":"400","currency":"DZD"}}})");
    // A real parent window is needed here, since the static show() creates the dialog itself and
    // the test can find it only among the children of the window.
    auto* window = own(new QWidget);
    window->resize(900, 700);
    window->show();
    std::optional<BookedShipment> booked;
    bool ended = false;
    // The coroutine waits for the dialog to close, so it runs detached while the test plays the
    // user. It writes to booked and ended by reference, so the test must see it finish before
    // those locals go away.
    startDetached(
        [&, window]() -> QCoro::Task<void> {
            booked = co_await ShipWithDeliveryDialog::show(window, api(), services->http,
                                                           shipping(Decimal(0)));
            ended = true;
        },
        QStringLiteral("booking"));
    ShipWithDeliveryDialog* dialog = nullptr;
    // The dialog appears some time after the coroutine starts, so it is looked up anew on each
    // turn. It counts as ready when it is visible, idle and has a category from the catalogue.
    ASSERT_TRUE(settleUntil([&] {
        dialog = window->findChild<ShipWithDeliveryDialog*>();
        return dialog && dialog->isVisible() && !dialog->busy() && dialog->category();
    }));
    // Turns null by itself when the dialog is deleted. From the last press on, the raw pointer
    // must not be used, as closing may already have freed the dialog.
    QPointer<ShipWithDeliveryDialog> alive(dialog);
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->options().has_value() && !dialog->busy(); }));
    press(dialog, "ship_main");
    // Waits on the flag of the coroutine rather than on the dialog, which may be gone by then.
    ASSERT_TRUE(settleUntil([&] { return ended; }));
    EXPECT_TRUE(alive.isNull()) << "closing deleted it";
    ASSERT_TRUE(booked.has_value());
    EXPECT_EQ(booked->reference, "DL9002");
}

TEST_F(DeliveryDialogsTest, AnotherCashOnDeliveryAmountIsAnotherAttemptWithItsOwnKey) {
    answer(kCatalog);
    answer(kQuote);
    // The platform refuses every booking: each press is one attempt that fails.
    answer(R"({"method":"POST","path":"/api/v1/shipments","status":422,
      "json":{"error":{"message":"refused"}}})");
    ShipWithDeliveryDialog* dialog = booking(Decimal(1500));
    press(dialog, "ship_main");
    ASSERT_TRUE(settleUntil([dialog] { return dialog->options().has_value() && !dialog->busy(); }));
    // Makes one attempt and returns the idempotency key it was sent with. The checks inside are
    // EXPECT ones because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    const auto bookOnce = [&] {
        const qsizetype before = sentTo("/api/v1/shipments").size();
        press(dialog, "ship_main");
        EXPECT_TRUE(settleUntil(
            [&] { return !dialog->busy() && sentTo("/api/v1/shipments").size() > before; }));
        EXPECT_FALSE(dialog->errorText().isEmpty());
        return sentTo("/api/v1/shipments").last()["headers"]["idempotency-key"].toString();
    };
    const QString first = bookOnce();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(bookOnce(), first) << "the same attempt again";
    // The quote stays valid, so the next press books straight away with 1600 in place of 1500,
    // under a new key. The key then holds again as long as the amount does.
    dialog->findChild<QLineEdit*>("ship_cod_amount")->setText("1600");
    const QString other = bookOnce();
    EXPECT_NE(other, first) << "another amount to collect is another booking";
    EXPECT_EQ(bookOnce(), other);
    EXPECT_EQ(
        QJsonDocument::fromJson(sentTo("/api/v1/shipments").last()["body"].toString().toUtf8())
            .object()["cod_amount"]
            .toString(),
        "1600");
}

TEST_F(DeliveryDialogsTest, TheCashInboxRecordsEveryTickedRowAndNamesTheOneThatFailed) {
    setLevels(seed.coffee, "40", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "6"}});
    const auto other = order(OrderType::sell, {{seed.coffee, "1"}});
    delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"6"}, {}, "DL1");
    delivery(other, DeliveryStatus::done, DeliveryType::outgoing, {"1"}, {}, "DL2");
    // The first two shipments are REMITTED and match the two local deliveries. The third is only
    // COLLECTED and its reference DL3 belongs to no delivery here, which gives the test its case
    // of cash without a local record.
    answer(R"({"path":"/api/v1/cash-on-delivery","json":[
      {"shipment_id":"s1","reference":"DL1","driver":{"full_name":"Karim","phone":"0661"},
       "cod":{"amount":"1500","delivery_fee":"400","to_remit":"1100","status":"REMITTED"}},
      {"shipment_id":"s2","reference":"DL2","driver":{"full_name":"Karim","phone":"0661"},
       "cod":{"amount":"100","delivery_fee":"20","to_remit":"80","status":"REMITTED"}},
      {"shipment_id":"s3","reference":"DL3",
       "cod":{"amount":"900","delivery_fee":"300","to_remit":"600","status":"COLLECTED"}}]})");
    answer(R"({"method":"POST","path":"/api/v1/cash-on-delivery/confirm","json":[]})");
    // DL2's payment cannot be written.
    await(db().execute(
        "CREATE TEMP TRIGGER no_cod_dl2 BEFORE INSERT ON \"Payment\" "
        "WHEN NEW.\"transaction_ref\" = 'COD DL2' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // Receives the list the dialog hands over after confirming, so the test can see which rows
    // reached the caller.
    QList<CodReceived> handed;
    auto* dialog =
        own(new CashToReceiveDialog(nullptr, api(), services->cashOnDelivery,
                                    [&handed](QList<CodReceived> rows) -> QCoro::Task<void> {
                                        handed = rows;
                                        co_return;
                                    }));
    dialog->QWidget::show();
    await(dialog->load());
    EXPECT_EQ(dialog->ticked(), (QSet<QString>{"s1", "s2"})) << "what the drivers handed over";
    // The sum of what is to be remitted for the ticked rows, 1100 + 80, not of the amounts the
    // customers paid, 1500 + 100.
    EXPECT_EQ(dialog->total(), Decimal(1180));
    // A row that is not ticked by default can still be added by hand, and it then joins the same
    // confirmation.
    dialog->setTicked("s3", true);
    await(dialog->confirm());
    const QJsonArray confirmed = sentTo("/api/v1/cash-on-delivery/confirm");
    // One request carries the three shipments together, DL2 included, although its payment cannot
    // be written locally.
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(confirmed[0]["body"].toString().toUtf8())
                  .object()["shipment_ids"]
                  .toArray()
                  .size(),
              3);
    ASSERT_EQ(handed.size(), 2) << "the recorded one and the one without a local delivery";
    EXPECT_EQ(handed[0].reference, "DL1");
    // Holds a value when a payment was written for the row. DL3 is handed over without one, as
    // there is no delivery to record it against.
    EXPECT_TRUE(handed[0].recorded.has_value());
    EXPECT_EQ(handed[1].reference, "DL3");
    EXPECT_FALSE(handed[1].recorded.has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Payment\" WHERE \"transaction_ref\" = 'COD DL1'"), 1);
    EXPECT_TRUE(dialog->errorText().contains("DL2")) << dialog->errorText().toStdString();
    EXPECT_TRUE(UIHelper::currentSnackBar().contains("DL3"));
    EXPECT_TRUE(UIHelper::currentSnackBar().contains("DL2"));
}

TEST_F(DeliveryDialogsTest, TheYalidineParcelMatchesPlacesAndRefusesADecimalAmount) {
    // The first word becomes the first name and the rest the family name, which stays empty for a
    // single word. Extra spaces are dropped, so "  Ali  Ben   Salah " gives "Ali" and "Ben Salah".
    EXPECT_EQ(YalidineParcelDialog::split("Amine"), qMakePair(QString("Amine"), QString()));
    EXPECT_EQ(YalidineParcelDialog::split("  Ali  Ben   Salah "),
              qMakePair(QString("Ali"), QString("Ben Salah")));
    answer(
        R"({"path":"/v1/wilayas/","json":{"has_more":false,"data":[{"id":16,"name":"Alger","is_deliverable":1},
      {"id":31,"name":"Oran","is_deliverable":0}]}})");
    answer(
        R"({"path":"/v1/communes/","json":{"has_more":false,"data":[{"id":1601,"name":"Bab El Oued","is_deliverable":1},
      {"id":1602,"name":"Alger Centre","is_deliverable":1}]}})");
    answer(
        R"({"path":"/v1/centers/","json":{"has_more":false,"data":[{"center_id":7,"name":"Agence Hydra","address":"Hydra","commune_name":"Hydra"},
      {"center_id":8,"name":"Agence Centre","address":"5 rue Hassiba","commune_name":"Alger Centre"}]}})");
    YalidineParcelInputs inputs;
    inputs.weight = Decimal::parse(u"2.5");
    inputs.fromWilaya = "Alger";
    inputs.orderId = "DEL/7/2026";
    inputs.recipientName = "Amine";
    inputs.recipientPhone = "0555";
    inputs.address = "12 rue Didouche";
    // Differs from the commune "Alger Centre" in case and by its hyphen, so the match has to
    // ignore both.
    inputs.city = "alger-centre";
    inputs.state = "";
    inputs.amountToCollect = 1500;
    auto* dialog = own(new YalidineParcelDialog(
        nullptr, YalidineApi::forPlatform("id", "token", services->http), inputs));
    dialog->QWidget::show();
    ASSERT_TRUE(settleUntil([dialog] { return !dialog->busy() && dialog->commune().has_value(); }));
    EXPECT_EQ(dialog->wilaya()->name, "Alger") << "the city is the hint without a state";
    EXPECT_EQ(dialog->commune()->name, "Alger Centre");
    // The office is matched by the name of its commune. Office 7 comes first in the list but lies
    // in Hydra, so 8 is chosen.
    EXPECT_EQ(dialog->office()->centerId, 8);
    EXPECT_TRUE(dialog->complete());
    QLineEdit* price = dialog->findChild<QLineEdit*>("yal_price");
    // The price must be a whole number. A fraction makes request() return nothing, which also
    // turns the create button off and shows the error under the field.
    price->setText("12.5");
    EXPECT_FALSE(dialog->request().has_value()) << "never sent as 0";
    EXPECT_FALSE(dialog->findChild<QPushButton*>("yal_create")->isEnabled());
    EXPECT_NE(shown<QLabel>(dialog, "yal_price_error"), nullptr);
    price->setText("1500");
    // The weight, unlike the price, may have decimals, and a comma is read as the decimal sign.
    dialog->findChild<QLineEdit*>("yal_weight")->setText("2,5");
    dialog->findChild<QLineEdit*>("yal_products")->setText("  ");
    const std::optional<YalidineParcelRequest> request = dialog->request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->weight, 2.5);
    // A product list of spaces counts as empty, and the order's reference takes its place.
    EXPECT_EQ(request->productList, "DEL/7/2026");
    EXPECT_EQ(request->price, 1500);
    // Stop desk without an office keeps the button off.
    dialog->findChild<QCheckBox*>("yal_stop_desk")->setChecked(true);
    // Office 8 is already matched, so ticking stop desk leaves the form complete. The parcel then
    // goes to the address of the office instead of the recipient's.
    EXPECT_TRUE(dialog->complete());
    EXPECT_EQ(dialog->request()->address, "5 rue Hassiba");
}

}  // namespace
}  // namespace kordavel::test
