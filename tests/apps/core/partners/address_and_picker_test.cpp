/*
 * Tests the address point field and the customer picker dialog with a map double and a timer that
 * the test moves by hand. The field shows, picks or removes a point and reports each change
 * through a callback, which the first fixture collects in a list. The picker runs as a detached
 * coroutine while the test works its widgets, and its answer lands in the second fixture. Typing
 * takes effect only after the timer is advanced, and most results arrive later still, so the tests
 * wait for a condition before they check.
 */
#include "apps/core/partners/customer/customer_picker.h"
#include "tests/apps/core/partners/partner_screens_fixture.h"

#include <QLabel>
#include <QListWidget>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Keeps what the field reports, in order; an empty entry means that the point was removed.
class AddressPointTest : public PartnerScreensFixture {
  protected:
    // The host is shown because a child counts as visible only when its ancestors are, and the
    // tests ask which buttons are visible. The host is also the field's parent and so deletes it.
    AddressPointField* field(std::optional<double> lat, std::optional<double> lng,
                             const QString& label = QStringLiteral("12 rue Didouche, Alger")) {
        auto* host = own(new QWidget);
        auto* made = new AddressPointField(
            lat, lng, label, [this](const std::optional<MapPoint>& p) { reported.append(p); },
            map.map(), host);
        host->show();
        return made;
    }
    // Set answer to what the map should return and stored to the platform's integration; asked
    // records how the map was opened each time.
    MapDouble map;
    QList<std::optional<MapPoint>> reported;
};

// One coordinate is no point; a point shows with its way to remove it, which reports none.
TEST_F(AddressPointTest, ShowsPlacesAndRemovesThePoint) {
    AddressPointField* half = field(36.7, std::nullopt);
    EXPECT_TRUE(in<QPushButton>(half, QStringLiteral("address_point_place"))->isVisible());
    EXPECT_FALSE(in<QPushButton>(half, QStringLiteral("address_point_remove"))->isVisible());

    AddressPointField* whole = field(36.75, 3.06);
    EXPECT_FALSE(in<QPushButton>(whole, QStringLiteral("address_point_place"))->isVisible());
    // Latitude comes first and both have five decimals, so 3.06 reads 3.06000.
    EXPECT_TRUE(in<QPushButton>(whole, QStringLiteral("address_point_preview"))
                    ->text()
                    .contains(QStringLiteral("36.75000, 3.06000")));
    press(whole, QStringLiteral("address_point_remove"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FALSE(reported.first());
}

// The map gets the point and the label; an unnamed spot comes back without a label; the
// platform's search goes with the map only while its integration is enabled.
TEST_F(AddressPointTest, PicksThroughTheMapWithThePlatformOnlyWhenEnabled) {
    AddressPointField* f = field(36.75, 3.06);
    // The place is named by its own coordinates, which is how an unnamed spot comes back. The
    // field must recognise that text and report no label.
    map.answer = DeliveryPlace(AddressPointField::coordinatesText(36.8, 3.1), 36.8, 3.1);
    map.stored =
        DeliveryIntegration{.apiKey = QStringLiteral("key"), .enabled = false, .pickup = {}};
    await(f->pick());
    ASSERT_EQ(map.asked.size(), 1);
    EXPECT_FALSE(map.asked[0].platform);
    ASSERT_TRUE(map.asked[0].start);
    EXPECT_EQ(map.asked[0].start->lat(), 36.75);
    EXPECT_EQ(map.asked[0].search, "12 rue Didouche, Alger");
    EXPECT_EQ(map.asked[0].title, translate(QStringLiteral("customer.map_title")));
    ASSERT_EQ(reported.size(), 1);
    ASSERT_TRUE(reported[0]);
    EXPECT_EQ(reported[0]->latitude, 36.8);
    EXPECT_FALSE(reported[0]->label);

    // The same stored key now reaches the map, because the integration is enabled. This field has
    // no point either, so the map opens without a start.
    map.stored->enabled = true;
    map.answer = DeliveryPlace(QStringLiteral("Place des Martyrs"), 36.78, 3.06);
    AddressPointField* empty = field(std::nullopt, std::nullopt, QString());
    await(empty->pick());
    ASSERT_EQ(map.asked.size(), 2);
    ASSERT_TRUE(map.asked[1].platform);
    EXPECT_EQ(map.asked[1].platform->apiKey, "key");
    EXPECT_FALSE(map.asked[1].start);
    EXPECT_EQ(reported.last()->label, "Place des Martyrs");

    // A map closed without a choice answers nothing, and the field then reports nothing: the count
    // stays at 2, one for each earlier pick.
    map.answer.reset();
    await(empty->pick());
    EXPECT_EQ(reported.size(), 2);
}

// Without a map the field still shows and removes a point, and offers no picking.
TEST_F(AddressPointTest, WithoutAMapNothingIsPicked) {
    auto* host = own(new QWidget);
    auto* f = new AddressPointField(std::nullopt, std::nullopt, QString(), {}, AddressMap{}, host);
    host->show();
    EXPECT_FALSE(in<QPushButton>(f, QStringLiteral("address_point_place"))->isVisible());
    // With no map to open, pick() must still complete; a task that never ended would hang here.
    await(f->pick());
}

// Opens the picker and keeps its answer. closed tells a picker that is still open from one that
// ended without a partner, since result is empty in both cases.
class CustomerPickerTest : public PartnerScreensFixture {
  protected:
    // show() doesn't return until the dialog closes, so it runs detached and this method waits for
    // the dialog to appear instead. The map double is put into the options here; callers set only
    // what their test is about.
    QDialog* open(CustomerPicker::Options options = {}) {
        auto* host = own(new QWidget);
        host->show();
        options.map = map.map();
        startDetached(
            [this, host, options]() -> QCoro::Task<void> {
                result = co_await CustomerPicker::show(host, *services, QStringLiteral("Choisir"),
                                                       options);
                closed = true;
            },
            QStringLiteral("test picker"));
        QDialog* d = waitDialog(QStringLiteral("customer_picker_dialog"));
        list = in<QListWidget>(d, QStringLiteral("customer_picker_list"));
        return d;
    }
    // Gives the first line of each row, the partner's name; the phone number and NIF stand on the
    // second.
    QStringList rows() const {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text().section(u'\n', 0, 0));
        return texts;
    }
    MapDouble map;
    std::optional<PartnerModel> result;
    bool closed = false;
    QListWidget* list = nullptr;
};

// The first 20 partners of every type show at once; typing searches 300 ms after the last
// letter, once; a tap answers the partner.
TEST_F(CustomerPickerTest, SearchesOnceTypingPausesAndAnswersTheTappedPartner) {
    // 22 customers, Client00 to Client21, and one supplier make 23 partners, more than one page of
    // the list holds.
    for (int i = 0; i < 22; ++i)
        person(QStringLiteral("Client%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"),
               {PartnerType::customer});
    const qint64 supplier = partner({.partnerType = QList<PartnerType>{PartnerType::provider},
                                     .firstName = QStringLiteral("Samir"),
                                     .nif = QStringLiteral("123456789012345"),
                                     .phoneNumber = QStringLiteral("0550 12 34 56"),
                                     .isCompany = true});
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(until([&] { return list->isVisible(); }));
    EXPECT_EQ(list->count(), CustomerPicker::kPageSize);

    auto* search = in<QLineEdit>(d, QStringLiteral("customer_picker_search"));
    QTest::keyClicks(search, QStringLiteral("Sam"));
    // At 299 ms nothing may have been searched, so the full page still stands; the single
    // millisecond that follows starts the search.
    timer.advance(299);
    settleWidgets();
    EXPECT_EQ(list->count(), CustomerPicker::kPageSize);
    timer.advance(1);
    ASSERT_TRUE(until([&] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), "Samir\n0550 12 34 56  ·  NIF 123456789012345");
    // Three letters, one timer that still counts.
    EXPECT_EQ(timer.pending(), 0);

    // The click goes to the viewport because that is the widget which receives the list's mouse
    // events, and visualItemRect() gives its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(until([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id(), supplier);
}

// Blanks list everyone again; no match offers to create the typed name, and "%" and "_" match
// only themselves.
TEST_F(CustomerPickerTest, OffersToCreateWhatNothingMatches) {
    // The two names differ at the underscore: "a_r" is found in "Ba_ri", and would also be found
    // in "Baxri" if "_" stood for any letter.
    person(QStringLiteral("Amel"), QStringLiteral("Ba_ri"));
    person(QStringLiteral("Amine"), QStringLiteral("Baxri"));
    QDialog* d = open();
    ASSERT_TRUE(until([&] { return list->count() == 2; }));
    auto* search = in<QLineEdit>(d, QStringLiteral("customer_picker_search"));
    QTest::keyClicks(search, QStringLiteral("a_r"));
    timer.advance(300);
    ASSERT_TRUE(until([&] { return list->count() == 1; }));
    EXPECT_EQ(rows(), QStringList{"Amel Ba_ri"});

    // Clearing and typing both happen before the timer moves, so the search that runs sees just
    // the final text.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("%z"));
    timer.advance(300);
    auto* create = in<QPushButton>(d, QStringLiteral("customer_picker_create"));
    ASSERT_TRUE(until([&] { return create->isVisible(); }));
    EXPECT_EQ(create->text(), translate(QStringLiteral("customer.create_named"),
                                        {{QStringLiteral("name"), QStringLiteral("%z")}}));

    search->clear();
    QTest::keyClicks(search, QStringLiteral("   "));
    timer.advance(300);
    // The list had given way to the offer to create, so it must be visible again as well as hold
    // both partners.
    ASSERT_TRUE(until([&] { return list->isVisible() && list->count() == 2; }));
}

// A partner created from a picker opened for a supplier is a supplier, though the button reads
// "New customer"; a cancelled form leaves the picker as it was.
TEST_F(CustomerPickerTest, CreatesAPartnerOfThePickersType) {
    // The type given here is the one the new partner must have at the end; nothing in the form is
    // touched to set it.
    QDialog* d = open({.type = PartnerType::provider});
    ASSERT_NE(d, nullptr);
    auto* search = in<QLineEdit>(d, QStringLiteral("customer_picker_search"));
    QTest::keyClicks(search, QStringLiteral("Nouveau"));
    timer.advance(300);
    press(d, QStringLiteral("customer_picker_new"));
    QDialog* form = waitDialog(QStringLiteral("customer_form_dialog"));
    ASSERT_NE(form, nullptr);
    press(form, QStringLiteral("customer_cancel"));
    // Waits until the form is really gone; otherwise the second press could find the old dialog
    // instead of a new one.
    ASSERT_TRUE(until([&] { return !dialog(QStringLiteral("customer_form_dialog")); }));
    EXPECT_FALSE(closed);
    EXPECT_EQ(search->text(), "Nouveau");

    press(d, QStringLiteral("customer_picker_new"));
    form = waitDialog(QStringLiteral("customer_form_dialog"));
    ASSERT_NE(form, nullptr);
    // The searched text becomes the first name, so the form can be saved without typing.
    EXPECT_EQ(in<QLineEdit>(form, QStringLiteral("customer_first_name"))->text(), "Nouveau");
    press(form, QStringLiteral("customer_save"));
    ASSERT_TRUE(until([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->partnerType(), QList<PartnerType>{PartnerType::provider});
}

// A search that fails says so with a retry; the retry runs it again.
TEST_F(CustomerPickerTest, AFailedSearchOffersARetry) {
    person(QStringLiteral("Amel"), QStringLiteral("B"));
    QDialog* d = open();
    ASSERT_TRUE(until([&] { return list->count() == 1; }));
    auto* search = in<QLineEdit>(d, QStringLiteral("customer_picker_search"));
    // A text longer than any list is searched by is refused by the listing.
    search->setText(QString(20001, u'a'));
    timer.advance(300);
    auto* retry = in<QPushButton>(d, QStringLiteral("customer_picker_retry"));
    ASSERT_TRUE(until([&] { return retry->isVisible(); }));
    EXPECT_FALSE(in<QLabel>(d, QStringLiteral("customer_picker_error"))->text().isEmpty());
    // A new text also brings the list back after a failure, without the retry button being
    // pressed.
    search->setText(QStringLiteral("Am"));
    timer.advance(300);
    ASSERT_TRUE(until([&] { return list->isVisible() && list->count() == 1; }));
}

}  // namespace
