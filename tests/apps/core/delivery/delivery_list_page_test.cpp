// The delivery lists as a user meets them: the header, the rows' buttons, the cancel dialogs and
// the carrier follow-up, on real widgets over the real services.
#include "apps/core/delivery/presentation/list/delivery_list_page.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/services/carriers/integration_stores.h"
#include "tests/apps/core/delivery/delivery_fixture.h"
#include "tests/core/components/component_support.h"
#include "tests/support/row_actions.h"
#include "tests/support/sort_headers.h"
#include "tests/support/widget_lookup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace kordavel::test {
namespace {

// Drives the delivery list page through real clicks, over the fixture's services, database and a
// local peer that plays the carrier platform. A test first stores orders, deliveries and stock
// levels, then opens the page, finds a row by its reference and clicks what that row shows.
// Outcomes are read back from the stored delivery, the stock levels, the snack bar or the recorded
// navigation. Loads and follow-ups run asynchronously, so a test waits on a condition and settles
// the widgets before it looks at rows or buttons.
class DeliveryListPageTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    // The coffee levels given here are the baseline for the stock checks below: 40 available and
    // 10 reserved. Shipping 4 therefore has to leave 6 reserved, and a cancel before shipping has
    // to leave the 10 as they are.
    void SetUp() override {
        DeliveryFixture::SetUp();
        configure();
        setLevels(seed.coffee, "40", "10", "0");
    }
    // Builds a page on the shared provider and returns it once a fetch has been counted and the
    // widgets have settled. The wait looks at the provider's count and not at this page, so a
    // fetch made for an earlier page can satisfy it; a test that opens several pages waits for its
    // row itself.
    DeliveryListPage* open(const QString& type = QStringLiteral("outgoing")) {
        DeliveryNavigation navigation;
        // Navigation is recorded instead of followed. The names pile up in went over all pages of
        // a test, while wentWith keeps only the parameters of the last move.
        navigation.go = [this](const QString& name, const QMap<QString, QString>& params,
                               const QMap<QString, QString>&) {
            went << name;
            wentWith = params;
        };
        auto* page = own(new DeliveryListPage(provider(), *services, navigation, type));
        page->resize(1300, 800);
        page->show();
        settleUntil([&] { return provider().fetches() > 0; });
        settleWidgets();
        return page;
    }
    // The row of a reference on the page shown, -1 when it is not there.
    int rowOf(DeliveryListPage* page, const QString& ref) {
        // The index counts in the holder's loaded items, the same order the table shows, so it
        // serves for row actions and table cells alike. It goes stale when the list reloads, which
        // is why the tests look it up again after a change.
        const auto& items = page->holder().model().items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].deliveryRef() == ref) return i;
        return -1;
    }
    // Empty when the row does not show that button, which is how the tests check that an action is
    // withheld. A button that is shown but disabled still gives a value.
    std::optional<ShownRowAction> action(DeliveryListPage* page, const char* id, int row) {
        return shownRowAction(page, QString::fromLatin1(id), row);
    }
    // The assertion returns from this helper alone, not from the test that called it: a missing
    // button is recorded as a failure and the calling test runs on.
    void clickAction(DeliveryListPage* page, const char* id, int row) {
        const std::optional<ShownRowAction> found = action(page, id, row);
        ASSERT_TRUE(found) << id << ' ' << row;
        found->click();
    }
    // Dialogs are top-level windows, so they are searched among the application's windows and not
    // under the page. The visibility check passes over a closed dialog that still exists. Null
    // when the dialog is not up or has no such child, so callers that use the result directly wait
    // for dialogShown() first.
    template <typename T>
    T* inDialog(const char* dialog, const char* name) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(dialog) && top->isVisible())
                return top->findChild<T*>(QString::fromLatin1(name));
        return nullptr;
    }
    bool dialogShown(const char* dialog) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(dialog) && top->isVisible()) return true;
        return false;
    }
    // Stores an enabled platform key in the test database. The tests call it before open() and
    // then wait for platformUsable(), because the page may find out about the platform only after
    // open() has returned.
    void connectPlatform() {
        await(DeliveryIntegrationStore(services->database, seams.clock)
                  .save({.apiKey = "platform-key", .enabled = true}));
    }
    QStringList went;
    QMap<QString, QString> wentWith;
};

TEST_F(DeliveryListPageTest, TheHeaderLeadsToTheOrdersOfItsType) {
    // The receipts page has to lead to the purchases, and it has no drivers' cash button at all.
    DeliveryListPage* receipts = open(QStringLiteral("incoming"));
    EXPECT_EQ(provider().state().type, DeliveryType::incoming);
    QPushButton* primary = shown<QPushButton>(receipts, "list-action-dlv.new_from_order");
    ASSERT_NE(primary, nullptr);
    QTest::mouseClick(primary, Qt::LeftButton);
    EXPECT_EQ(went, QStringList{"achats"});
    EXPECT_EQ(shown<QPushButton>(receipts, "list-action-deliveryp.cod_inbox"), nullptr);

    // An unknown type falls back to outgoing, so this page leads to the sales. By now went holds
    // both moves, hence the look at its last entry.
    DeliveryListPage* other = open(QStringLiteral("anything"));
    EXPECT_EQ(other->type(), DeliveryType::outgoing);
    QTest::mouseClick(shown<QPushButton>(other, "list-action-dlv.new_from_order"), Qt::LeftButton);
    EXPECT_EQ(went.last(), "ventes");
    EXPECT_EQ(shown<QPushButton>(other, "list-action-deliveryp.cod_inbox"), nullptr)
        << "no drivers' cash without the platform";
}

TEST_F(DeliveryListPageTest, TheDriversCashShowsOnShipmentsOnceThePlatformIsUsable) {
    connectPlatform();
    DeliveryListPage* page = open();
    // The button depends on an answer that arrives after the first fetch; looking for it before
    // platformUsable() holds could miss it.
    ASSERT_TRUE(settleUntil([&] { return page->platformUsable(); }));
    settleWidgets();
    EXPECT_NE(shown<QPushButton>(page, "list-action-deliveryp.cod_inbox"), nullptr);
}

TEST_F(DeliveryListPageTest, RowButtonsFollowTheStatusAndShipByClick) {
    // Three deliveries of one order, one for each situation: pending, sent, and done with all its
    // lines returned. The cancel that returns the third runs before the page opens, so the list
    // already loads the final states.
    const auto sale = order(OrderType::sell, {{seed.coffee, "4"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"4"}, "DEL/1/2026");
    delivery(sale, DeliveryStatus::sent, DeliveryType::outgoing, {"4"}, "DEL/2/2026");
    const qint64 returned =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"4"}, "DEL/3/2026");
    await(provider().cancelDelivery(returned));  // every line back: nothing left to cancel
    DeliveryListPage* page = open();
    const int pending = rowOf(page, "DEL/1/2026"), sent = rowOf(page, "DEL/2/2026"),
              back = rowOf(page, "DEL/3/2026");
    ASSERT_GE(pending, 0);
    ASSERT_GE(sent, 0);
    ASSERT_GE(back, 0);
    // Ship belongs to the pending row and delivered to the sent one, and neither row shows the
    // other's button.
    EXPECT_TRUE(action(page, "ship", pending));
    EXPECT_FALSE(action(page, "delivered", pending));
    EXPECT_TRUE(action(page, "delivered", sent));
    EXPECT_FALSE(action(page, "ship", sent));
    EXPECT_FALSE(action(page, "cancel", back)) << "a delivery all returned cannot be cancelled";
    EXPECT_TRUE(action(page, "cancel", pending));

    // Opening a row leads to the edit page with the id of its order among the parameters, so the
    // order's id is what is checked here.
    clickAction(page, "open", pending);
    EXPECT_EQ(went, QStringList{"delivery_edit"});
    EXPECT_EQ(wentWith.value("orderId"), QString::number(sale.id));

    clickAction(page, "ship", pending);
    // The stock moves only when the shipment has been stored: 10 reserved less the 4 shipped is 6.
    ASSERT_TRUE(settleUntil([&] { return levels(seed.coffee).reserved == "6"; }));
    EXPECT_TRUE(settleUntil([&] {
        // The row is looked up again in each round, since shipping makes the list reload and an
        // index from before may no longer fit.
        settleWidgets();
        return action(page, "delivered", rowOf(page, "DEL/1/2026")).has_value();
    })) << "the row follows the stored status";
}

// The row buttons stand in columns: the same button at the same x in every row, in both
// directions, whichever buttons a row's state hides; ship and mark as delivered, never on one
// row, take the same place.
TEST_F(DeliveryListPageTest, TheRowButtonsStandInColumnsWhateverEachRowShows) {
    // Four rows with different sets of buttons: pending has ship, sent has delivered, the returned
    // one has no cancel, and the last is done with its goods still out. Columns that closed up
    // around a hidden button would give different x positions.
    const auto sale = order(OrderType::sell, {{seed.coffee, "4"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"}, "DEL/1/2026");
    delivery(sale, DeliveryStatus::sent, DeliveryType::outgoing, {"1"}, "DEL/2/2026");
    const qint64 returned =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"1"}, "DEL/3/2026");
    await(provider().cancelDelivery(returned));
    delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"1"}, "DEL/4/2026");
    DeliveryListPage* page = open();
    // The same page is turned around in place, so this also checks that the buttons move when the
    // direction changes after the first layout.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        page->setLayoutDirection(direction);
        settleWidgets();
        const int pending = rowOf(page, "DEL/1/2026"), sent = rowOf(page, "DEL/2/2026"),
                  back = rowOf(page, "DEL/3/2026"), done = rowOf(page, "DEL/4/2026");
        ASSERT_TRUE(pending >= 0 && sent >= 0 && back >= 0 && done >= 0);
        // The pending row sets the measure. Its open button gives the x that the three other rows
        // have to match.
        const int open = action(page, "open", pending)->rect().x();
        for (const int row : {sent, back, done})
            EXPECT_EQ(action(page, "open", row)->rect().x(), open) << "row " << row;
        EXPECT_EQ(action(page, "cancel", sent)->rect().x(),
                  action(page, "cancel", pending)->rect().x());
        EXPECT_EQ(action(page, "delivered", sent)->rect().x(),
                  action(page, "ship", pending)->rect().x());
        // The first button leads: the open one follows the cancel in the reading direction.
        EXPECT_EQ(action(page, "cancel", pending)->rect().x() < open, direction == Qt::LeftToRight);
    }
}

// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys: the reference, the date and the state by its stored name.
TEST_F(DeliveryListPageTest, TheAddressSaysItsCityOnceAndKeepsItsOrderInArabic) {
    // One delivery is enough here: each case changes the stored address behind it and opens a new
    // page to read the cell afresh.
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"2"}, "DEL/9/2026");
    // U+2068 and U+2069 are the Unicode first strong isolate and its closing mark. Between them
    // the French address keeps its left-to-right order inside a right-to-left line; without them
    // the house number and the postal code could be moved around.
    const QString isolated =
        QString(QChar(0x2068)) + "12 rue Didouche Mourad Alger 16000" + QChar(0x2069);
    // A null state is written as SQL NULL; any other text goes into the address's State column as
    // it stands.
    struct Case {
        const char* state;
        const char* language;
        QString shown;
    };
    // The address already holds the city Alger. A state of "Alger" or "ALGER" adds nothing, so the
    // comparison ignores case, while "Blida" differs and is put in before the postal code. The
    // Arabic case expects the same text, wrapped in the isolate marks.
    for (const Case& c : {Case{nullptr, "fr", "12 rue Didouche Mourad Alger 16000"},
                          Case{"Alger", "fr", "12 rue Didouche Mourad Alger 16000"},
                          Case{"ALGER", "en", "12 rue Didouche Mourad Alger 16000"},
                          Case{"Blida", "fr", "12 rue Didouche Mourad Alger Blida 16000"},
                          Case{"Alger", "ar", isolated}}) {
        await(db().update(
                  "UPDATE \"Address\" SET \"State\" = ? WHERE \"ID\" = ?",
                  c.state ? std::optional<QString>(QString::fromLatin1(c.state)) : std::nullopt,
                  seed.homeAddress))
            .ignored();
        // The language is switched before the page is built, so the cells are made in the language
        // of the case.
        switchLanguage(QString::fromLatin1(c.language));
        DeliveryListPage* page = open();
        // The provider may already have counted fetches for the page of an earlier case, so open()
        // alone does not prove that this page has its row.
        ASSERT_TRUE(settleUntil([&] {
            settleWidgets();
            return shown<QTableView>(page, "list_table_view") && rowOf(page, "DEL/9/2026") >= 0;
        })) << c.language;
        auto* table = shown<QTableView>(page, "list_table_view");
        const int row = rowOf(page, "DEL/9/2026");
        ASSERT_GE(row, 0);
        QString cell;
        // The address column is found by its content, so the test does not depend on where the
        // column stands. If no cell holds the street, cell stays empty and the comparison below
        // fails.
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QString text = table->model()->index(row, column).data().toString();
            if (text.contains("Didouche")) cell = text;
        }
        EXPECT_EQ(cell, c.shown) << c.state << ' ' << c.language;
        delete page;
    }
    // The last case leaves the language at Arabic, so it is set back to French here.
    switchLanguage(QStringLiteral("fr"));
}

TEST_F(DeliveryListPageTest, EverySortableHeaderSortsByItsColumn) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "6"}});
    // The values are chosen so that the three columns give three different orders: 1, 2, 3 by
    // reference, 1, 3, 2 by date and 2, 3, 1 by state. A header that sorted by another column
    // would not pass.
    const struct {
        const char* ref;
        DeliveryStatus state;
        int day;
    } given[] = {{"DEL/1/2026", DeliveryStatus::sent, 0},
                 {"DEL/2/2026", DeliveryStatus::done, 2},
                 {"DEL/3/2026", DeliveryStatus::pending, 1}};
    for (const auto& g : given) {
        const qint64 id =
            delivery(sale, g.state, DeliveryType::outgoing, {"2"}, QString::fromLatin1(g.ref));
        // The fixture's delivery() is given no date, so the date is written straight to the table.
        // The day counts from 1 May 2026: offsets 0, 2 and 1 become 1, 3 and 2 May.
        await(db().update("UPDATE \"Delivery\" SET \"Delivery_date\" = ? WHERE \"ID\" = ?",
                          QDateTime(QDate(2026, 5, 1 + g.day), QTime(10, 0), Qt::UTC)
                              .toString(Qt::ISODateWithMs),
                          id))
            .ignored();
    }
    DeliveryListPage* page = open();
    // Reads the references in the order the model holds now, so each call sees the result of the
    // latest sort.
    const auto refs = [page] {
        QStringList found;
        for (const DeliveryModel& d : page->holder().model().items()) found << d.deliveryRef();
        return found;
    };
    expectEverySortableHeaderSorts(shown<QTableView>(page, "list_table_view"),
                                   page->holder().list(), DeliveryService::deliverySortKeys(),
                                   {{"deliveryRef", {"DEL/1/2026", "DEL/2/2026", "DEL/3/2026"}},
                                    {"date", {"DEL/1/2026", "DEL/3/2026", "DEL/2/2026"}},
                                    // done, pending, sent.
                                    {"state", {"DEL/2/2026", "DEL/3/2026", "DEL/1/2026"}}},
                                   refs, [&] {
                                       // A sort goes through a new load, so the order is compared
                                       // only after the holder has stopped loading.
                                       return settleUntil([&] {
                                           settleWidgets();
                                           return !page->holder().loadState().loading;
                                       });
                                   });
}

TEST_F(DeliveryListPageTest, ALoadStillRunningWhenItsProviderGoesEndsEmptyAndQuietly) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "4"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"4"}, "DEL/1/2026");
    // The holder is used without a page, so nothing else takes part in its loads. The first load
    // has to end with one item, or the empty list at the end would prove nothing.
    DeliveryListHolder holder(provider());
    holder.load(ListQuery{});
    ASSERT_TRUE(settleUntil([&] { return !holder.loadState().loading; }));
    ASSERT_EQ(holder.model().items().size(), 1);
    // The router closes down while the next read is on the database's thread.
    holder.load(ListQuery{});
    // No wait stands between the second load and this call: letting the load finish first would
    // leave nothing in flight when the provider goes. settleDetached() then lets the interrupted
    // load come to its end.
    dropProvider();
    EXPECT_TRUE(settleDetached());
    // The load state has to say neither loading nor error: a holder stuck on loading, or one
    // showing an error for a provider that was closed on purpose, would fail here.
    EXPECT_EQ(holder.loadState(), (LoadState{false, QString()}));
    EXPECT_TRUE(holder.model().items().isEmpty()) << "nothing read from the provider gone";
}

TEST_F(DeliveryListPageTest,
       ACarrierDrivenDeliveryIsBackInTheUsersHandsWhenTheCarrierDoesNotKnowIt) {
    connectPlatform();
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    // The tracking reference starts with two blanks, and the delivery must still count as driven
    // by the carrier.
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"}, "DEL/8/2026", "  DL55");
    // The platform's answer waits until the test has seen the row while it waits.
    answer(R"({"path":"/api/v1/shipments","hold":true,"json":[]})");
    DeliveryListPage* page = open();
    ASSERT_TRUE(settleUntil([&] { return page->platformUsable(); }));
    // Once a request is held, the follow-up has really asked and is waiting. Checking the button
    // earlier could meet the row before the question was sent.
    ASSERT_TRUE(settleUntil([&] { return carriers().held() > 0; }));
    settleWidgets();
    const std::optional<ShownRowAction> ship = action(page, "ship", rowOf(page, "DEL/8/2026"));
    ASSERT_TRUE(ship);
    // While the answer is out, the button stays on the row but disabled, and its tooltip names the
    // platform as the reason.
    EXPECT_FALSE(ship->isEnabled());
    EXPECT_TRUE(ship->toolTip().contains("Velkar")) << ship->toolTip().toStdString();
    // The released answer is an empty list, so the platform knows no such shipment and shipping by
    // hand is given back.
    carriers().release();
    ASSERT_TRUE(settleUntil([&] {
        settleWidgets();
        const std::optional<ShownRowAction> again = action(page, "ship", rowOf(page, "DEL/8/2026"));
        return again && again->isEnabled();
    }));
}

// A full return of a parcel the carrier delivered keeps its reference for the record, but the
// carrier's DELIVERED is the parcel that went out: the return waits on the receipts list for
// the user, whose button says it receives the goods, and the stock rises only then.
TEST_F(DeliveryListPageTest, AReturnOfADeliveredParcelWaitsToBeReceivedByHand) {
    connectPlatform();
    // Cancelling the done delivery of 5 makes the return under test, which keeps the tracking
    // reference DL900. The receipt of 2 beside it is an ordinary carrier-driven one, there to show
    // that the follow-up does run.
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 out =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"}, "DEL/1/2026", "DL900");
    await(provider().cancelDelivery(out));
    const auto purchase = order(OrderType::buy, {{seed.coffee, "2"}});
    const qint64 receipt = delivery(purchase, DeliveryStatus::pending, DeliveryType::incoming,
                                    {"2"}, "REC/1/2026", "DL901");
    // Set after the deliveries and the cancel, so whatever these did to the stock is overwritten
    // and the sums below start from 30 available.
    setLevels(seed.coffee, "30", "0", "7");
    // The peer would answer DELIVERED for both references. If the page did ask about DL900, the
    // answer would be there to move the return, so its staying pending is not due to a missing
    // reply.
    for (const char* reference : {"DL900", "DL901"})
        answer(
            QStringLiteral(R"({"method":"GET","path":"/api/v1/shipments","query":{"reference":"%1"},
               "json":[{"id":"s-%1","reference":"%1","status":"DELIVERED"}]})")
                .arg(QString::fromLatin1(reference))
                .toUtf8()
                .constData());
    DeliveryListPage* page = open(QStringLiteral("incoming"));
    ASSERT_TRUE(settleUntil([&] { return page->platformUsable(); }));
    // The carrier's own receipt moves on: the follow-up ran over the page.
    ASSERT_TRUE(settleUntil([&] { return stored(receipt).state() == DeliveryStatus::done; }));
    settleWidgets();
    // The recorded paths carry the query, so a reference can be found in them as a substring.
    // DL900 must not have been asked for, DL901 exactly once.
    QStringList asked;
    for (const QJsonValue& request : carriers().requests()) asked << request["path"].toString();
    EXPECT_TRUE(asked.filter("DL900").isEmpty()) << asked.join(' ').toStdString();
    EXPECT_EQ(asked.filter("DL901").size(), 1) << asked.join(' ').toStdString();

    // The test did not give the return a reference of its own, so its row is found by isReturn().
    const int row = [&] {
        const auto& items = page->holder().model().items();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].isReturn()) return i;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // A copy, not a reference into the model, because it is used again after the click, when the
    // list may have been reloaded.
    const DeliveryModel back = page->holder().model().items().at(row);
    EXPECT_EQ(back.trackingRef(), "DL900") << "kept for the record";
    EXPECT_EQ(back.state(), DeliveryStatus::pending);
    // 30 plus the 2 of the receipt make 32; the 5 of the return are still missing.
    EXPECT_EQ(levels(seed.coffee).available, "32") << "only the supplier's 2 came in";
    // Receiving a return goes through the same "ship" action as an outgoing delivery; only its
    // name differs.
    const std::optional<ShownRowAction> receive = action(page, "ship", row);
    ASSERT_TRUE(receive);
    EXPECT_TRUE(receive->isEnabled());
    EXPECT_EQ(receive->accessibleName(), translate("dlv.receive_return"));
    receive->click();
    // A return received by hand ends as sent, not as done. That is the step at which its 5 enter
    // the stock, 32 to 37.
    ASSERT_TRUE(
        settleUntil([&] { return stored(*back.deliveryId()).state() == DeliveryStatus::sent; }));
    EXPECT_EQ(levels(seed.coffee).available, "37");
}

TEST_F(DeliveryListPageTest, TheCancelDialogCancelsTheWholeDeliveryOrSomeLines) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 whole =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"5"}, "DEL/1/2026");
    const qint64 partly =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"}, "DEL/2/2026");
    // 2 of the 5 delivered are returned before the page opens, so 3 are left for the lines dialog
    // to take back.
    const qint64 line = *stored(partly).deliveryLines().first().id();
    await(provider().cancelDeliveryLinesWithQuantities(partly, {{line, Decimal(2)}}));
    DeliveryListPage* page = open();

    clickAction(page, "cancel", rowOf(page, "DEL/1/2026"));
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_cancel_dialog"); }));
    // The dialog starts on cancelling everything, so confirming without a choice cancels the whole
    // delivery.
    EXPECT_TRUE(inDialog<QRadioButton>("delivery_cancel_dialog", "cancel_all")->isChecked());
    QTest::mouseClick(inDialog<QPushButton>("delivery_cancel_dialog", "cancel_confirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return stored(whole).state() == DeliveryStatus::canceled; }));

    // The cancelled row leaves the list, which can move the other one up. Waiting for that keeps
    // the next click from using an old index.
    settleUntil([&] { return rowOf(page, "DEL/1/2026") < 0; });
    settleWidgets();
    clickAction(page, "cancel", rowOf(page, "DEL/2/2026"));
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_cancel_dialog"); }));
    // With some lines chosen, confirming cancels nothing yet but opens a second dialog for the
    // quantities.
    inDialog<QRadioButton>("delivery_cancel_dialog", "cancel_some")->setChecked(true);
    QTest::mouseClick(inDialog<QPushButton>("delivery_cancel_dialog", "cancel_confirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_lines_dialog"); }));
    QLineEdit* field = inDialog<QLineEdit>("delivery_lines_dialog", "cancel_qty_0");
    QPushButton* confirm = inDialog<QPushButton>("delivery_lines_dialog", "lines_confirm");
    ASSERT_NE(field, nullptr);
    // Of 5 delivered with 2 returned: 3.5 and 0 are errors, nothing typed is no quantity.
    for (const char* typed : {"3.5", "0", "deux"}) {
        field->setText(QString::fromLatin1(typed));
        QTest::mouseClick(confirm, Qt::LeftButton);
        EXPECT_EQ(UIHelper::currentSnackBar(), translate("dlv.fix_errors")) << typed;
        EXPECT_TRUE(dialogShown("delivery_lines_dialog"));
    }
    // An empty field is told apart from a wrong one: the text says that no quantity was given, not
    // that errors need fixing.
    field->clear();
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(UIHelper::currentSnackBar(), translate("dlv.no_qty"));
    // 3 is exactly what was left. With the 2 from before, all 5 are back, and the line turns to
    // returned.
    field->setText("3");
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(
        settleUntil([&] { return UIHelper::currentSnackBar() == translate("dlv.lines_updated"); }));
    EXPECT_EQ(stored(partly).deliveryLines().first().state(), DeliveryStatus::returned);
}

// Lines stored again elsewhere while the dialog was open carry new ids: the change is refused
// with the reload text, nothing is returned, and no success is claimed.
TEST_F(DeliveryListPageTest, ALineChangeOverLinesStoredAgainElsewhereIsRefusedNotClaimed) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"}, "DEL/1/2026");
    // The id and the incoming level are taken before the dialog opens, as the values to compare
    // with afterwards.
    const qint64 before = *stored(id).deliveryLines().first().id();
    const QString incoming = levels(seed.coffee).incoming;
    DeliveryListPage* page = open();
    clickAction(page, "cancel", rowOf(page, "DEL/1/2026"));
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_cancel_dialog"); }));
    inDialog<QRadioButton>("delivery_cancel_dialog", "cancel_some")->setChecked(true);
    QTest::mouseClick(inDialog<QPushButton>("delivery_cancel_dialog", "cancel_confirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_lines_dialog"); }));

    // Stores the same delivery again through the service while the dialog is open. The assertion
    // after it makes sure that the line really got a new id, without which the refusal would not
    // be tested.
    await(services->deliveries.updateDelivery(stored(id)));
    ASSERT_NE(*stored(id).deliveryLines().first().id(), before);
    inDialog<QLineEdit>("delivery_lines_dialog", "cancel_qty_0")->setText("3");
    QTest::mouseClick(inDialog<QPushButton>("delivery_lines_dialog", "lines_confirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(settleUntil(
        [&] { return UIHelper::currentSnackBar() == translate("dlv.lines_changed_elsewhere"); }));
    // Nothing may have moved: the delivery is still done, its line has no returned quantity (an
    // absent one counts as zero), no goods are announced as incoming, and the row is still listed.
    const DeliveryModel after = stored(id);
    EXPECT_EQ(after.state(), DeliveryStatus::done);
    EXPECT_EQ(after.deliveryLines().first().quantityToReturned().value_or(Decimal()), Decimal());
    EXPECT_EQ(levels(seed.coffee).incoming, incoming);
    EXPECT_GE(rowOf(page, "DEL/1/2026"), 0);
}

TEST_F(DeliveryListPageTest, TheBulkCancelAsksSaysTheReservationStaysAndCounts) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"});
    DeliveryListPage* page = open();
    QPushButton* bulk = shown<QPushButton>(page, "list-action-dlv.cancel_selection");
    // With nothing selected the button is still there and can be clicked; it answers with a text
    // instead of the dialog.
    ASSERT_NE(bulk, nullptr);
    QTest::mouseClick(bulk, Qt::LeftButton);
    ASSERT_TRUE(
        settleUntil([] { return UIHelper::currentSnackBar() == translate("dlv.none_selected"); }));

    // Selecting in the model has to reach the provider's state, where the size of the selection is
    // checked before the bulk cancel.
    page->holder().model().select(page->holder().model().loadedKeys());
    EXPECT_EQ(provider().state().deliverySelectedList.size(), 2);
    QTest::mouseClick(bulk, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return dialogShown("delivery_cancel_many_dialog"); }));
    QTest::mouseClick(inDialog<QPushButton>("delivery_cancel_many_dialog", "cancel_many_yes"),
                      Qt::LeftButton);
    // The text carries the number cancelled, 2 here, so a cancel that reached only one of the
    // deliveries would not match.
    ASSERT_TRUE(settleUntil([] {
        return UIHelper::currentSnackBar() == translate("dlv.cancelled_count", {{"count", "2"}});
    }));
    EXPECT_EQ(levels(seed.coffee).reserved, "10")
        << "cancelling before shipping keeps the reservation";
}

}  // namespace
}  // namespace kordavel::test
