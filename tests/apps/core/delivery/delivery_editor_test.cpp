// The delivery editor as a user meets it: the load and its destination, Save, the changes made
// elsewhere, the lines and the weight, the transport section with its carriers and the carrier
// that drives the delivery, over the real services and the local carrier peer.
#include "apps/core/delivery/presentation/editor/delivery_editor_page.h"
#include "apps/core/delivery/presentation/editor/parcel_weight_field.h"
#include "core/components/stale_data_banner/stale_data_banner.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/management/partner/partner_service.h"
#include "tests/apps/core/delivery/delivery_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace kordavel::test {
namespace {

// Opens the delivery editor on stored orders and deliveries and checks the form, the database and
// the carrier requests against each other. A test writes its rows, and any carrier access, before
// open(), which returns once the delivery and its partner are loaded. The form's values live in
// the shared provider, so a test can set or read them there, or go through the widgets when the
// widget itself is the point. Leaving the page is seen through a counter, and changes from another
// device are played by writing to the database and then firing the event with changed().
class DeliveryEditorTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    void SetUp() override {
        DeliveryFixture::SetUp();
        configure();
        // The second number is the reserved quantity. Shipping three units brings it from 10 to 7,
        // which the test of the carrier's steps relies on.
        setLevels(seed.coffee, "40", "10", "0");
    }
    // The navigation is replaced by callbacks that count and note, so Save can leave without
    // another page to go to. The waits are not asserted: a test that depends on a loaded delivery
    // fails at its own first check instead.
    DeliveryEditorPage* open(qint64 id) {
        DeliveryNavigation navigation;
        navigation.back = [this] { ++backs; };
        navigation.push = [this](const QString& location) { pushed << location; };
        auto* page = own(new DeliveryEditorPage(provider(), *services, navigation, id, nullptr,
                                                std::chrono::milliseconds(20)));
        page->resize(1200, 900);
        page->show();
        settleUntil([page] { return page->delivery().has_value() && page->loads() > 0; });
        // The partner arrives separately from the delivery, and the header fields and the address
        // list depend on it.
        settleUntil([page] { return page->partner().has_value(); });
        settleWidgets();
        return page;
    }
    // Announces a change of deliveries as another device would. Tests that write straight to the
    // database call it afterwards, so that the open page reads the rows again.
    void changed() { services->bus.fireEvent(DataChangedEvent({"delivery"})); }
    template <typename T>
    T* find(QWidget* page, const char* name) {
        return shown<T>(page, QString::fromLatin1(name));
    }
    // Stores an enabled access to the platform. It is called before open(), as the page decides
    // from the stored access whether to offer the platform.
    void connectPlatform() {
        await(DeliveryIntegrationStore(services->database, seams.clock)
                  .save({.apiKey = "key", .enabled = true}));
    }
    // How many times the page asked to go back. Save is expected to do it once.
    int backs = 0;
    QStringList pushed;
};

TEST_F(DeliveryEditorTest, TheFirstOpeningStoresTheDestinationAndFillsTheHeader) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    // Without an address the delivery looks as if it had not been opened yet. The editor has to
    // fill in the partner's default and store it, not just show it.
    await(
        db().update("UPDATE \"Delivery\" SET \"Delivery_address_ID\" = NULL WHERE \"ID\" = ?", id))
        .ignored();
    DeliveryEditorPage* page = open(id);
    // The address is written after the page has loaded, so the stored row is polled rather than
    // read once.
    ASSERT_TRUE(settleUntil([&] { return stored(id).deliveryAddressID() == seed.homeAddress; }));
    EXPECT_EQ(stored(id).deliveryLines().size(), 1) << "the lines stay";
    EXPECT_EQ(find<QLabel>(page, "delivery_partner")->text(), "Sarl Tassili");
    EXPECT_EQ(find<QLineEdit>(page, "delivery_phone")->text(), "0555123456");
    EXPECT_EQ(find<QLineEdit>(page, "delivery_date")->text(), "10/03/2026");
    // A pending delivery: quantities to deliver, no Return and Rest columns, a weight field.
    QStringList heads;
    // Collects the text of the labels inside the lines, headings and cells alike, which is enough
    // to show that a heading is absent.
    for (QLabel* label : page->findChild<QWidget*>("delivery_lines")->findChildren<QLabel*>())
        heads << label->text();
    EXPECT_FALSE(heads.contains(translate("dlv.rest")));
    EXPECT_NE(page->findChild<ParcelWeightField*>(), nullptr);
}

TEST_F(DeliveryEditorTest, TheCarriersPriceAndTrackingKeepTheirNamesOnceTyped) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    // The price and tracking fields belong to an external carrier, so the method has to be set
    // before they can be found.
    provider().setDeliveryMethod(DeliveryMethod::externalTransport);
    settleWidgets();
    for (const auto& [field, key, typed] : {std::tuple{"transport_cost", "dlv.cost", "450"},
                                            std::tuple{"tracking_ref", "dlv.tracking", "TRK-7"}}) {
        auto* edit = find<QLineEdit>(page, field);
        ASSERT_NE(edit, nullptr) << field;
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        settleWidgets();
        // The title is expected under the field's name plus "_label". The temporary byte array
        // lives until the end of this statement, long enough for find() to turn it into a string.
        auto* title = find<QLabel>(page, (QByteArray(field) + "_label").constData());
        ASSERT_NE(title, nullptr) << field;
        // Checked after the typing, since a name given just as a placeholder would disappear with
        // the first character.
        EXPECT_EQ(title->text(), translate(QString::fromLatin1(key)));
        EXPECT_EQ(title->buddy(), edit);
        // Both positions are mapped to the page, as the two widgets may have different parents. A
        // smaller y means that the title stands above its field.
        EXPECT_LT(title->mapTo(page, QPoint()).y(), edit->mapTo(page, QPoint()).y()) << field;
    }
    EXPECT_EQ(provider().state().transportCost, Decimal(450));
    EXPECT_EQ(provider().state().trackingRef, "TRK-7");
}

TEST_F(DeliveryEditorTest, SaveStoresTheEditsAndThePartnersNewPhoneThenLeaves) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    QLineEdit* phone = find<QLineEdit>(page, "delivery_phone");
    // The partner's number is already in the field, so it is cleared first; typing alone would add
    // to it.
    phone->clear();
    QTest::keyClicks(phone, "0770000000");
    provider().setDeliveryMethod(DeliveryMethod::ownDelivery);
    QTest::mouseClick(find<QPushButton>(page, "delivery_save"), Qt::LeftButton);
    // Waits for the page to leave, which comes after the writes, so the stored values can be
    // checked right away.
    ASSERT_TRUE(settleUntil([this] { return backs == 1; }));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("dlv.saved"));
    EXPECT_EQ(stored(id).deliveryMethod(), DeliveryMethod::ownDelivery);
    // The phone belongs to the partner and not to the delivery, so Save has to write two records.
    EXPECT_EQ(await(services->partners.getPartner(seed.customer))->phoneNumber(), "0770000000");
    EXPECT_EQ(page->elsewhere(), DeliveryElsewhere::none) << "our own save is no change elsewhere";
}

// Two addresses of the customer read the same: the one chosen is kept by its id, through the
// render that follows and into the stored delivery; a wilaya named like its city is said once.
TEST_F(DeliveryEditorTest, TheChosenAddressIsKeptByItsIdAndReadsItsCityOnce) {
    await(db().execute("UPDATE \"Address\" SET \"State\" = 'Alger' WHERE \"ID\" = ?",
                       seed.homeAddress));
    const qint64 twin = await(
        db().insert("INSERT INTO \"Address\" (\"Address1\", \"City\", \"State\", \"PostalCode\") "
                    "VALUES ('12 rue Didouche Mourad', 'Alger', 'Alger', '16000')"));
    // The partner keeps its addresses as a comma-separated list of ids, and the box follows that
    // order. The twin therefore sits at index 2 and the default at 0.
    await(db().execute(
        "UPDATE \"Partner\" SET \"Addresses\" = ? WHERE \"ID\" = ?",
        QStringLiteral("%1,%2,%3").arg(seed.homeAddress).arg(seed.shopAddress).arg(twin),
        seed.customer));
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    auto* box = find<QComboBox>(page, "delivery_address");
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "12 rue Didouche Mourad Alger 16000");
    // The precondition of the test: with two equal texts, a choice restored by its text would land
    // on the first.
    EXPECT_EQ(box->itemText(2), box->itemText(0));
    EXPECT_EQ(box->currentIndex(), 0) << "the partner's default address";

    box->setFocus();
    // Two steps down from index 0 reach the twin at index 2. Real key presses are used so that the
    // box reports a choice made by the user.
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    settleWidgets();
    // Looked up again so that the check reads the box as rendered now, even if the render replaced
    // the old one.
    box = find<QComboBox>(page, "delivery_address");
    EXPECT_EQ(box->currentIndex(), 2) << "not the first address that reads the same";
    EXPECT_EQ(provider().state().deliveryAddressID, twin);

    provider().setDeliveryMethod(DeliveryMethod::ownDelivery);
    QTest::mouseClick(find<QPushButton>(page, "delivery_save"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([this] { return backs == 1; }));
    EXPECT_EQ(stored(id).deliveryAddressID(), twin);
}

TEST_F(DeliveryEditorTest, ChangesMadeElsewhereReloadAnUntouchedFormOrRaiseTheBanner) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    // Another device sets the tracking: the untouched form follows without a word.
    await(db().update("UPDATE \"Delivery\" SET \"Tracking_ref\" = 'TRK-1', \"Delivery_method\" = "
                      "'externalTransport' WHERE \"ID\" = ?",
                      id))
        .ignored();
    // The count is taken before the event is fired, so the wait below needs a new load and is not
    // met by an earlier one. The same pattern comes back for the later changes.
    int loads = page->loads();
    changed();
    ASSERT_TRUE(settleQuietUntil([&] { return page->loads() > loads; }));
    EXPECT_EQ(page->elsewhere(), DeliveryElsewhere::none);
    EXPECT_EQ(provider().state().trackingRef, "TRK-1");
    // A status change alone refreshes the delivery, whatever the user typed.
    provider().setTransportCost(Decimal(99));
    // Moves the status through the real service, while the cost of 99 typed above is still unsaved
    // in the form.
    await(services->deliveries.sentDelivery(id));
    loads = page->loads();
    changed();
    ASSERT_TRUE(settleQuietUntil([&] { return page->loads() > loads; }));
    EXPECT_EQ(page->elsewhere(), DeliveryElsewhere::none);
    EXPECT_EQ(page->delivery()->state(), DeliveryStatus::sent);
    // An edited form and another change of what it edits: the banner, and the edits stay.
    await(db().update("UPDATE \"Delivery\" SET \"Tracking_ref\" = 'TRK-2' WHERE \"ID\" = ?", id))
        .ignored();
    loads = page->loads();
    changed();
    ASSERT_TRUE(settleQuietUntil([&] { return page->loads() > loads; }));
    // The tracking is one of the fields the form edits, so taking the new value silently would mix
    // it with unsaved edits. The page reports the change and leaves the choice to the user.
    EXPECT_EQ(page->elsewhere(), DeliveryElsewhere::changed);
    EXPECT_EQ(provider().state().transportCost, Decimal(99));
    settleWidgets();
    auto* banner = page->findChild<StaleDataBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->reloadButton(), nullptr);
    QTest::mouseClick(banner->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(settleQuietUntil([&] { return page->elsewhere() == DeliveryElsewhere::none; }));
    // Reloading takes the stored values, so the tracking set elsewhere now shows in the form.
    EXPECT_EQ(provider().state().trackingRef, "TRK-2");
    // Deleted elsewhere: the banner says so, without a reload.
    await(db().execute("DELETE FROM \"Delivery_line\" WHERE \"delivery_id\" = ?", id));
    await(db().execute("DELETE FROM \"Delivery\" WHERE \"ID\" = ?", id));
    loads = page->loads();
    changed();
    // A read that finds no row still counts as a load, so the same wait works for a deleted
    // delivery.
    ASSERT_TRUE(settleQuietUntil([&] { return page->loads() > loads; }));
    EXPECT_EQ(page->elsewhere(), DeliveryElsewhere::deleted);
    settleWidgets();
    // There is nothing left to read again, so this banner comes without its button.
    EXPECT_EQ(page->findChild<StaleDataBanner*>()->reloadButton(), nullptr);
}

TEST_F(DeliveryEditorTest, AnIncomingDeliveryHasNoWeightAndADeliveredOneShowsItsReturns) {
    const auto buy = order(OrderType::buy, {{seed.coffee, "3"}});
    DeliveryEditorPage* incoming =
        open(delivery(buy, DeliveryStatus::done, DeliveryType::incoming, {"3"}));
    // The weight serves a parcel that is sent out, so the field is not even created for goods
    // coming in.
    EXPECT_EQ(incoming->findChild<ParcelWeightField*>(), nullptr);
    QStringList heads;
    for (QLabel* label : incoming->findChild<QWidget*>("delivery_lines")->findChildren<QLabel*>())
        heads << label->text();
    // The opposite of the pending delivery: once done, the lines also show what remains.
    EXPECT_TRUE(heads.contains(translate("dlv.rest")));
}

TEST_F(DeliveryEditorTest, AnEmptyCarrierListGetsYalidineAndAPerishableParcelRefusesIt) {
    // The flag sits on the catalogue entry of the product, so one such line is enough to make the
    // whole parcel perishable.
    await(db().update("UPDATE \"ProductCatalog\" SET \"Perishable\" = 1 WHERE \"ID\" = ?",
                      seed.coffeeCatalog))
        .ignored();
    await(
        db().insert("INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES "
                    "('transportProvider', 'Zr Express')"));
    await(
        db().insert("INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES "
                    "('transportProvider', 'Yalidine')"));
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    provider().setDeliveryMethod(DeliveryMethod::externalTransport);
    // The carriers are read only when the method calls for them, so they get a wait of their own
    // after open().
    ASSERT_TRUE(settleUntil([page] { return page->carriers().has_value(); }));
    settleWidgets();
    EXPECT_TRUE(page->perishable());
    QComboBox* carrier = find<QComboBox>(page, "delivery_carrier");
    ASSERT_NE(carrier, nullptr);
    // A carrier that refuses the parcel stays in the list under a text that says why, so it is
    // searched by that full text. A result of -1 would mean that it is not there.
    const int yalidine =
        carrier->findText(translate("carrier.refuses_perishable", {{"name", "Yalidine"}}));
    ASSERT_GE(yalidine, 0);
    // The box itself does not tell whether a single entry is enabled, so the test asks the item
    // model behind it.
    auto* model = qobject_cast<QStandardItemModel*>(carrier->model());
    EXPECT_FALSE(model->item(yalidine)->isEnabled());
    EXPECT_EQ(carrier->currentText(), "Zr Express") << "the first carrier that takes the parcel";
    EXPECT_NE(find<QLabel>(page, "perishable_notice"), nullptr);
}

TEST_F(DeliveryEditorTest, ADeliveryTheCarrierDrivesComesBackToTheUserWhenTheCarrierDoesNotKnowIt) {
    connectPlatform();
    // The platform's answer waits until the test has seen the page while it waits.
    answer(R"({"path":"/api/v1/shipments","hold":true,"json":[]})");
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    // The delivery carries the tracking DL55 and the platform is connected, which together make
    // the carrier drive it.
    const qint64 id =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"}, {}, "DL55");
    DeliveryEditorPage* page = open(id);
    ASSERT_TRUE(settleUntil([page] { return page->drives(); }));
    // Shows that the question has reached the peer and is being held there, so the state checked
    // next is really the one during the wait.
    ASSERT_TRUE(settleUntil([this] { return carriers().held() > 0; }));
    settleWidgets();
    QPushButton* ship = find<QPushButton>(page, "delivery_ship");
    ASSERT_NE(ship, nullptr);
    // While the carrier may still move the delivery, shipping by hand is off, and the tooltip
    // names the carrier as the reason.
    EXPECT_FALSE(ship->isEnabled());
    EXPECT_TRUE(ship->toolTip().contains("Velkar"));
    // Lets the empty list through: the platform has no shipment DL55, so the steps go back to the
    // user.
    carriers().release();
    ASSERT_TRUE(settleUntil([page] { return page->unreachable(); }));
    settleWidgets();
    // The button is looked up again because the page has rendered since.
    EXPECT_TRUE(find<QPushButton>(page, "delivery_ship")->isEnabled());
    EXPECT_EQ(find<QLabel>(page, "carrier_notice")->text(),
              translate("dlv.carrier_unreachable", {{"carrier", "Velkar"}}));
}

TEST_F(DeliveryEditorTest, ALinkedPlatformReferenceIsStoredUpperCasedWithItsCarrierAndPrice) {
    connectPlatform();
    // This answer is given only for the reference DL77, so a request that kept the typed lower
    // case or the trailing space would not find the shipment.
    answer(
        R"({"path":"/api/v1/shipments","query":{"reference":"DL77"},"json":[{"id":"s7","reference":"DL77","status":"ASSIGNED","price":{"amount":"650","currency":"DZD"}}]})");
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"}, {}, "note");
    // Leaves the delivery without a tracking, so the later wait can be met only by the link
    // itself.
    await(db().update("UPDATE \"Delivery\" SET \"Tracking_ref\" = NULL WHERE \"ID\" = ?", id))
        .ignored();
    DeliveryEditorPage* page = open(id);
    QComboBox* method = find<QComboBox>(page, "delivery_method");
    // The platform's entry joins the list once its stored access has been read, which can be after
    // the page is shown.
    ASSERT_TRUE(settleUntil([&] { return method->findData("deliveryPlatform") >= 0; }));
    const int platform = method->findData("deliveryPlatform");
    ASSERT_GE(platform, 0);
    method->setCurrentIndex(platform);
    // Qt sends activated() for a choice made by the user and not for setCurrentIndex(), so the
    // signal is sent by hand to have the page react.
    emit method->activated(platform);
    ASSERT_TRUE(settleUntil([this] { return provider().state().transportProviderID.has_value(); }));
    // The field for a reference is shown in manual mode, for a shipment that was booked outside
    // this dialog.
    QTest::mouseClick(find<QRadioButton>(page, "mode_manual"), Qt::LeftButton);
    settleWidgets();
    QLineEdit* ref = find<QLineEdit>(page, "platform_ref");
    ASSERT_NE(ref, nullptr);
    QTest::keyClicks(ref, "dl77 ");
    QTest::mouseClick(find<QPushButton>(page, "platform_link"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return stored(id).trackingRef() == QString("DL77"); }));
    const DeliveryModel d = stored(id);
    // The platform is an entry of the method list, but the delivery is stored as external
    // transport, with the platform as the carrier partner. The price of 650 comes from the
    // shipment found.
    EXPECT_EQ(d.deliveryMethod(), DeliveryMethod::externalTransport);
    EXPECT_EQ(d.transportCost(), Decimal(650));
    EXPECT_EQ(await(services->partners.getPartner(*d.transportProviderID()))->companyName(),
              "Velkar");
    EXPECT_TRUE(ref->text().isEmpty());
}

TEST_F(DeliveryEditorTest, AShipmentThatCannotBeSavedHereIsNamedAndKeptForSave) {
    connectPlatform();
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s8","reference":"DL88","status":"ASSIGNED"}]})");
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    ASSERT_TRUE(settleUntil([&] {
        return find<QComboBox>(page, "delivery_method")->findData("deliveryPlatform") >= 0;
    }));
    provider().setDeliveryMethod(DeliveryMethod::externalTransport);
    // findChild() also returns hidden widgets, so the reference can be set without first choosing
    // the platform and its manual mode.
    page->findChild<QLineEdit*>("platform_ref")->setText("DL88");
    // Makes any update of a delivery fail, on the connection that creates the trigger. The
    // shipment is still found at the carrier, so just the local half of the link breaks.
    await(
        db().execute("CREATE TEMP TRIGGER no_update BEFORE UPDATE ON \"Delivery\" "
                     "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
    await(page->linkPlatformRef());
    EXPECT_TRUE(UIHelper::currentSnackBar().contains("DL88"))
        << UIHelper::currentSnackBar().toStdString();
    // The snack bar tells the user which shipment it was, and the form holds the reference so that
    // a later Save can store it without a new search.
    EXPECT_EQ(provider().state().trackingRef, "DL88") << "kept for Save";
    // Save writes the same table, so it can succeed only once the trigger is gone.
    await(db().execute("DROP TRIGGER no_update"));
    await(page->save());
    EXPECT_EQ(stored(id).trackingRef(), "DL88");
}

TEST_F(DeliveryEditorTest, TheCarriersStepsShipAndDeliverOnce) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    // Both steps arrive together, as when the carrier has already delivered before the page asks.
    // The delivery goes from pending through sent to done in that order, and the user sees one
    // final message.
    await(page->followCarrier({DeliveryStatus::sent, DeliveryStatus::done}, "Velkar"));
    EXPECT_EQ(stored(id).state(), DeliveryStatus::done);
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("dlv.follow_done", {{"carrier", "Velkar"}}));
    EXPECT_EQ(levels(seed.coffee).reserved, "7");
    // The carrier reports the same steps again whenever it is asked, so replaying them on a done
    // delivery must leave the stock alone. A second move would bring the reserved quantity from 7
    // to 4.
    await(page->followCarrier({DeliveryStatus::sent, DeliveryStatus::done}, "Velkar"));
    EXPECT_EQ(levels(seed.coffee).reserved, "7") << "a done delivery moves no more";
}

// The Yalidine parcel asks for what the order still owes, in whole dinars, not its total.
TEST_F(DeliveryEditorTest, TheYalidineParcelCollectsWhatTheOrderStillOwes) {
    await(YalidineIntegrationStore(services->database, seams.clock)
              .save({.apiId = "id", .apiToken = "token", .fromWilaya = "Alger", .enabled = true}));
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    // The service takes payments into account through the order's invoice, so the test needs a
    // confirmed one to attach the part payment to.
    const qint64 invoice = await(db().insert(
        "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Order_ID\", \"Partner_ID\", \"Discount\", "
        "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES ('INV/9/2026', ?, ?, "
        "'0', 'immediat', 'cash', 'confirmed')",
        sale.id, seed.customer));
    // The odd 0.6 is there to leave a fraction in what is owed, so that the rounding has something
    // to do.
    await(
        db().insert("INSERT INTO \"Payment\" (\"transaction_ref\", \"Partner_ID\", \"Invoice_ID\", "
                    "\"amount_payment\", \"State\", \"Payment_date\", \"Payment_mode\") VALUES "
                    "('acompte', ?, ?, '400.6', 'confirmed', '2026-03-01T10:00:00.000Z', 'cash')",
                    seed.customer, invoice));
    // Worked out by the service instead of being written here, and the two assertions below make
    // sure that the amount tells the cases apart: not the full total, and not already whole.
    const Decimal owed = await(services->cashOnDelivery.amountToCollect(sale.id));
    ASSERT_LT(owed, Decimal(1500)) << "the part paid is not collected";
    ASSERT_FALSE(owed.round(0) == owed) << "a fraction of a dinar to round";
    answer(
        R"({"path":"/v1/wilayas/","json":{"has_more":false,"data":[{"id":16,"name":"Alger","is_deliverable":1}]}})");
    answer(
        R"({"path":"/v1/communes/","json":{"has_more":false,"data":[{"id":1602,"name":"Alger Centre","is_deliverable":1}]}})");
    answer(R"({"path":"/v1/centers/","json":{"has_more":false,"data":[]}})");
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    ASSERT_TRUE(settleDetached());  // the stored carrier access read
    bool ended = false;
    // The page's method returns when the parcel dialog closes, so it runs beside the test, which
    // finds the dialog and cancels it.
    startDetached(
        [&]() -> QCoro::Task<void> {
            co_await page->createYalidineParcel();
            ended = true;
        },
        QStringLiteral("test Yalidine parcel"));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(settleUntil([&] {
        // The dialog is searched among the top-level windows, because the test holds no pointer to
        // it and the page gives none.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "yalidine_parcel_dialog" && top->isVisible())
                dialog = qobject_cast<QDialog*>(top);
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("yal_price")->text(), owed.round(0).toString());
    auto* cancel = dialog->findChild<QPushButton*>("yal_cancel");
    ASSERT_TRUE(settleUntil([&] { return cancel->isEnabled(); }));
    // Cancelling ends the coroutine, which writes to a local of this test, so its end is awaited
    // before the test returns.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(settleUntil([&] { return ended; }));
}

// A weight typed, then Ship, then Save: the weight is stored, and the reopened editor shows it
// (shipped, the field no longer takes a new one).
TEST_F(DeliveryEditorTest, AWeightTypedBeforeShippingIsStoredBySaveAndShownReopened) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"});
    DeliveryEditorPage* page = open(id);
    QLineEdit* weight = find<QLineEdit>(page, "parcel_weight_field");
    ASSERT_TRUE(weight);
    // The field may already show a worked-out weight; selecting it makes the typed text replace
    // it.
    weight->selectAll();
    QTest::keyClicks(weight, "2,5");
    EXPECT_EQ(provider().state().weight, Decimal::parse(u"2.5"));
    QTest::mouseClick(find<QPushButton>(page, "delivery_ship"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return page->delivery()->state() == DeliveryStatus::sent; }));
    settleWidgets();
    // Shipping reads the delivery again, and the weight that is not saved yet has to survive this.
    EXPECT_EQ(provider().state().weight, Decimal::parse(u"2.5"));
    EXPECT_EQ(find<QLineEdit>(page, "parcel_weight_field")->text(), "2,5") << "as typed";
    QTest::mouseClick(find<QPushButton>(page, "delivery_save"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([this] { return backs == 1; }));
    EXPECT_EQ(stored(id).state(), DeliveryStatus::sent);
    EXPECT_EQ(stored(id).weight(), Decimal::parse(u"2.5"));

    DeliveryEditorPage* again = open(id);
    QLineEdit* shownAgain = find<QLineEdit>(again, "parcel_weight_field");
    ASSERT_TRUE(shownAgain);
    // Shown from the stored number and so with a point, whereas the first page kept the comma as
    // it was typed.
    EXPECT_EQ(shownAgain->text(), "2.5");
    EXPECT_FALSE(shownAgain->isEnabled());
    // A stored weight counts as one given by the user, so the field does not put a worked-out one
    // in its place.
    EXPECT_TRUE(again->findChild<ParcelWeightField*>()->manual());
}

TEST_F(DeliveryEditorTest, TheWeightFieldWorksItOutUntilTheUserTypesOne) {
    await(db().update("UPDATE \"ProductCatalog\" SET \"Weight\" = '0.4' WHERE \"ID\" = ?",
                      seed.shirtCatalog))
        .ignored();
    // Sold by the unit and without a weight, the coffee gives nothing to work a weight out from.
    // It serves as the unknown line further down.
    await(db().update("UPDATE \"ProductCatalog\" SET \"UnitOfMesure\" = 'unit', \"Weight\" = NULL "
                      "WHERE \"ID\" = ?",
                      seed.coffeeCatalog))
        .ignored();
    const auto sale = order(OrderType::sell, {{seed.shirtRedXl, "2"}, {seed.coffee, "1"}});
    QList<DeliveryLineModel> lines{
        DeliveryLineModel({.orderLineID = sale.lines[0], .quantityToDeliver = Decimal(2)})};
    // Starts at -1, which is neither a real weight nor the empty value that stands for the
    // worked-out one, so a report from the field can be told from no report.
    std::optional<Decimal> reported = Decimal(-1);
    auto* field = own(new ParcelWeightField(
        services->database, lines, std::nullopt,
        [&reported](std::optional<Decimal> w) { reported = w; }, true));
    field->show();
    ASSERT_TRUE(settleUntil([field] { return field->workedOut().has_value(); }));
    // Two shirts of 0.4 give 0.8. The coffee of the order is left out, since the field weighs the
    // lines of the delivery it was given.
    EXPECT_EQ(field->text(), "0.8");
    EXPECT_EQ(field->hint(), translate("dlv.weight_computed"));
    QLineEdit* edit = field->findChild<QLineEdit*>("parcel_weight_field");
    edit->clear();
    QTest::keyClicks(edit, "2,5");
    EXPECT_EQ(reported, Decimal::parse(u"2.5"));
    // With a weight typed, the hint still gives the worked-out one for comparison, in grams here
    // as it is below one kilogram.
    EXPECT_EQ(field->hint(), translate("dlv.weight_manual", {{"weight", "800 g"}}));
    edit->clear();
    QTest::keyClicks(edit, "0");
    // The field stays in manual mode while it holds a 0, but reports no weight, so no parcel of
    // zero is stored.
    EXPECT_TRUE(field->manual());
    EXPECT_FALSE(reported.has_value()) << "0 means the worked-out weight";
    // Leaves manual mode and puts the worked-out weight back in the field.
    QTest::mouseClick(field->findChild<QToolButton*>("parcel_weight_reset"), Qt::LeftButton);
    EXPECT_FALSE(field->manual());
    EXPECT_EQ(field->text(), "0.8");
    // The same lines again: no new computation; a product without weight: the amber line.
    const int computed = field->computations();
    field->setInputs(lines, std::nullopt, true);
    EXPECT_EQ(field->computations(), computed);
    lines.append(
        DeliveryLineModel({.orderLineID = sale.lines[1], .quantityToDeliver = Decimal(1)}));
    field->setInputs(lines, std::nullopt, true);
    // The old result still stands while the new one is worked out, so the wait asks for the
    // missing weight and not merely for a result.
    ASSERT_TRUE(settleUntil(
        [field] { return field->workedOut() && field->workedOut()->linesWithoutWeight() == 1; }));
    EXPECT_EQ(field->hint(), translate("dlv.weight_unknown", {{"count", "1"}}));
    field->setInputs(lines, std::nullopt, false);
    // The last argument decides whether the weight can be edited, as after shipping.
    EXPECT_FALSE(edit->isEnabled());
}

}  // namespace
}  // namespace kordavel::test
