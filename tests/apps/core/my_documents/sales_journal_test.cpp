/*
 * Checks the sales journal at two levels: the functions that turn a period, a list of sales or one
 * sale into a date range, card figures and labels, and the screen itself, reached by its route and
 * driven by clicks and keys. The screen tests store rows, open the route and read the widgets back
 * by object name. What is on screen comes from the last load, so rows go in before open(), or
 * before a refresh when the test is about reloading. The clock is held at 20 March 2025, which
 * decides what "today" and "month" mean for the stored dates.
 */
#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/componenets/sales_journal_view.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/router/router_fixture.h"
#include "tests/support/sales_rows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Builds a time in the machine's own zone. Without an hour and minute it is midnight, which is
// where a journal day begins and where the previous one ends.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// How the sales tables store an instant.
QString stored(const QDateTime& at) {
    // The conversion comes before the formatting, so the stored text can carry another date than
    // the local day. One hour ahead of UTC, local midnight of 6 March is stored as
    // 2025-03-05T23:00:00.000Z, which is why day limits have to be compared as instants.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// A sale with just the fields the figures need. The amount is parsed from decimal text, so a value
// such as 10.125 never passes through a double. A cancelled sale gets both the flag and the
// status, so that the two agree.
SaleEntry entry(SaleKind kind, const char* amount, bool cancelled = false) {
    SaleEntry e;
    e.kind = kind;
    e.amount = Decimal::parse(QString::fromLatin1(amount));
    e.cancelled = cancelled;
    if (cancelled) e.status = SaleStatus::cancelled;
    return e;
}

// The end of a range is the first instant that no longer belongs to it. A sale at 23:59:59.999 is
// then still inside, with no "last moment of the day" to compute.
TEST(SalesJournalRules, PeriodsAskForTheirDaysWithAnExclusiveEnd) {
    const QDateTime wednesday = local(2023, 5, 10, 15, 30);
    struct Case {
        SalesJournalPeriod period;
        QDateTime now;
        std::optional<DateRange> custom;
        SalesJournalRange expected;
    };
    // 10 May 2023 is a Wednesday. Its week starts on Monday 8 May and ends after the current day,
    // at 11 May, while month and year run to the end of their calendar period. Sunday 14 May still
    // belongs to the week of 8 May, which catches a week that starts on Sunday. January's last
    // month crosses into December of the year before. "All" has no limits, and a custom range
    // ending on 5 March ends at 6 March 00:00.
    const QList<Case> cases{
        {SalesJournalPeriod::today, wednesday, {}, {local(2023, 5, 10), local(2023, 5, 11)}},
        {SalesJournalPeriod::week, wednesday, {}, {local(2023, 5, 8), local(2023, 5, 11)}},
        {SalesJournalPeriod::week,
         local(2023, 5, 14, 9),
         {},
         {local(2023, 5, 8), local(2023, 5, 15)}},
        {SalesJournalPeriod::month, wednesday, {}, {local(2023, 5, 1), local(2023, 6, 1)}},
        {SalesJournalPeriod::lastMonth,
         local(2024, 1, 15),
         {},
         {local(2023, 12, 1), local(2024, 1, 1)}},
        {SalesJournalPeriod::year, wednesday, {}, {local(2023, 1, 1), local(2024, 1, 1)}},
        {SalesJournalPeriod::all, wednesday, {}, {}},
        {SalesJournalPeriod::custom,
         wednesday,
         DateRange{QDate(2025, 3, 3), QDate(2025, 3, 5)},
         {local(2025, 3, 3), local(2025, 3, 6)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(salesJournalRange(c.period, c.now, c.custom), c.expected)
            << salesJournalPeriodKey(c.period).toStdString();
}

// The labels are compared with English text, while the language belongs to one shared Localization
// object. It is set before each test because a test of this class switches it to French.
class SalesJournalLabels : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
    }
};

// An average that does not divide evenly is cut, so it never shows more than the sales earned,
// while a plain amount is rounded to the nearest hundredth.
TEST_F(SalesJournalLabels, CardsCutTheAverageAndRoundMoneyLeavingCancelledSalesOut) {
    struct Case {
        QList<SaleEntry> entries;
        QString sales, average;
        int count;
    };
    // The first list sums to 50 + 25 + 25 = 100 over three sales; the cancelled 999 enters neither
    // the sum nor the count. In the second, 200 / 3 = 66.666… must read 66.66 and not 66.67. One
    // sale of 10.125 reads 10.13 on both cards. With a cancelled sale alone, or no sale, the count
    // is 0 and the average must be zero instead of a division by zero.
    const QList<Case> cases{
        {{entry(SaleKind::ticket, "50"), entry(SaleKind::order, "25"),
          entry(SaleKind::ticket, "25"), entry(SaleKind::order, "999", true)},
         "100.00\u00A0DA",
         "33.33\u00A0DA",
         3},
        {{entry(SaleKind::order, "100"), entry(SaleKind::order, "50"),
          entry(SaleKind::ticket, "50")},
         "200.00\u00A0DA",
         "66.66\u00A0DA",
         3},
        {{entry(SaleKind::ticket, "10.125")}, "10.13\u00A0DA", "10.13\u00A0DA", 1},
        {{entry(SaleKind::ticket, "5", true)}, "0.00\u00A0DA", "0.00\u00A0DA", 0},
        {{}, "0.00\u00A0DA", "0.00\u00A0DA", 0},
    };
    for (const Case& c : cases) {
        const SalesJournalFigures f = salesJournalFigures(c.entries);
        EXPECT_EQ(salesJournalMoney(f.sales), c.sales);
        EXPECT_EQ(salesJournalMoney(f.average), c.average);
        EXPECT_EQ(f.salesCount, c.count);
        // Tickets and orders split the same sales, so their counts and amounts must add up to the
        // totals. A cancelled sale left in one part but not in the total would break this.
        EXPECT_EQ(f.ticketCount + f.orderCount, c.count);
        EXPECT_EQ(f.tickets + f.orders, f.sales);
    }
    // Thousands are grouped and two decimals are always written. A half is rounded away from zero,
    // so -2.005 becomes -2.01. The space before the currency is a no-break space, and a plain one
    // would fail the comparison.
    EXPECT_EQ(salesJournalMoney(Decimal::parse(u"1234.5")), "1,234.50\u00A0DA");
    EXPECT_EQ(salesJournalMoney(Decimal::parse(u"-2.005")), "-2.01\u00A0DA");
}

TEST_F(SalesJournalLabels, PaymentAndStatusLabels) {
    EXPECT_EQ(salesJournalPaymentLabel(PaymentMode::creditCard), "Card");
    EXPECT_EQ(salesJournalPaymentLabel(PaymentMode::check), "Cheque");
    // A sale with no payment mode shows a dash, so its cell is not left blank.
    EXPECT_EQ(salesJournalPaymentLabel(std::nullopt), "—");

    // Builds a sale from the fields the label depends on. By default it is an order with neither
    // progress nor state, so each check names just what matters to it.
    auto status = [](SaleStatus s, SaleKind kind = SaleKind::order,
                     std::optional<OrderProgress> progress = {},
                     std::optional<OrderStatus> state = {}) {
        SaleEntry e;
        e.status = s;
        e.kind = kind;
        e.progress = progress;
        e.orderState = state;
        return salesJournalStatusLabel(e);
    };
    EXPECT_EQ(status(SaleStatus::cashed), "Paid");
    EXPECT_EQ(status(SaleStatus::invoiced), "Invoiced");
    EXPECT_EQ(status(SaleStatus::invoicedPartiallyPaid), "Invoiced · partly paid");
    EXPECT_EQ(status(SaleStatus::invoicedPaid), "Invoiced · paid");
    EXPECT_EQ(status(SaleStatus::partiallyCredited), "Partly credited");
    // For a sale still at the order stage the delivery progress comes first: the confirmed state
    // given here does not show. Without progress the order's state decides, and with neither the
    // label is empty.
    EXPECT_EQ(status(SaleStatus::order, SaleKind::order, OrderProgress::partiallyDelivered,
                     OrderStatus::confirmed),
              "Partially delivered");
    EXPECT_EQ(status(SaleStatus::order, SaleKind::order, std::nullopt, OrderStatus::blocked),
              "Being delivered");
    EXPECT_EQ(status(SaleStatus::order), "");
    // French tells a cancelled ticket (masculine) from a cancelled order (feminine).
    Localization::instance().setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(status(SaleStatus::cancelled, SaleKind::ticket), translate("sale.cancelled_m"));
    EXPECT_EQ(status(SaleStatus::cancelled, SaleKind::order), translate("sale.cancelled_f"));
    // Without this the two checks above would prove little: if both keys held the same text, a
    // label that ignored the kind of sale would pass as well.
    EXPECT_NE(translate("sale.cancelled_m"), translate("sale.cancelled_f"));
}

// The journal reached through its route, over the real services and database file.
class SalesJournalScreen : public RouterFixture {
  protected:
    // The base set-up comes first because the rows helper is built on its database. The clock is
    // set before any test opens the screen, since the screen works out its period from it.
    void SetUp() override {
        RouterFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
        initializeCompany();
        storePermissions({}, true);
        sales.emplace(db());
        seams.clock.set(local(2025, 3, 20, 10));
        product = sales->product();
    }

    // Stores a ticket whose amount is carried by a single line, the ticket row itself being given
    // no total. The defaults make a confirmed cash sale, which counts in the figures. The date is
    // local and is converted on the way in.
    qint64 ticket(const QString& ref, const QDateTime& at, const char* total,
                  const QString& state = QStringLiteral("confirmed"),
                  const QString& mode = QStringLiteral("cash")) {
        const qint64 id =
            sales->ticket({.ref = ref, .date = stored(at), .state = state, .mode = mode});
        sales->ticketLine(id, product, QString::fromLatin1(total));
        return id;
    }
    // Opens the screen and waits for its first load. A failed ASSERT here leaves this helper but
    // not the calling test, which goes on to its next statement.
    void open() {
        start();
        go(QStringLiteral("/mydocuments/sales_journal"));
        ASSERT_TRUE(waitLoaded());
    }
    // Loaded means that the view is up and its progress bar is gone. This says nothing about
    // success: a load that failed ends the wait too, and the failure test relies on that.
    bool waitLoaded() {
        return QTest::qWaitFor([this] {
            settleWidgets();
            return view() && !shown<QWidget>(view(), "sj_progress");
        });
    }
    // Looked up at each call and null while the journal is not on screen, so a test keeps no
    // pointer to a view that navigation may have replaced.
    SalesJournalView* view() { return shown<SalesJournalView>(window, "sales_journal_view"); }
    QList<SalesJournalRow*> rowsShown() {
        QList<SalesJournalRow*> found;
        // findChildren also returns rows that are hidden, hence the visibility check. The rows
        // come in child order, which the tests read as their order on screen.
        for (auto* row : view()->findChildren<SalesJournalRow*>("sj_row"))
            if (row->isVisible()) found.append(row);
        return found;
    }
    QStringList references() {
        QStringList refs;
        for (auto* row : rowsShown()) refs.append(row->accessibleName());
        return refs;
    }
    QStringList cardTexts(const QString& name) {
        QStringList texts;
        // A missing card gives an empty list, so a check on its texts fails with a message instead
        // of crashing on a null pointer.
        if (auto* card = shown<QWidget>(view(), name))
            for (auto* label : card->findChildren<ElidedLabel*>()) texts.append(label->text());
        return texts;
    }
    // Finds the button by name, clicks it and waits until no load is running, so the lines after a
    // call can read the rows directly. It suits buttons that load nothing too, such as the
    // pager's.
    void click(const QString& name) {
        auto* button = shown<QPushButton>(view(), name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitLoaded());
    }

    // Optional because it needs the open database, which exists once the base set-up has run;
    // SetUp fills it before a test can use it.
    std::optional<SalesRows> sales;
    qint64 product = 0;
};

// The tickets of 5 March 23:59 and 6 March 00:00 stand one minute apart on either side of the
// custom range's end, so an inclusive end or a shift of zone would show.
TEST_F(SalesJournalScreen, PeriodChipsLoadTheirDaysAndTheCustomRangeStopsBeforeTheNextDay) {
    ticket("T-IN-MONTH", local(2025, 3, 1, 8), "10");
    ticket("T-5-MARCH-LATE", local(2025, 3, 5, 23, 59), "20");
    ticket("T-6-MARCH", local(2025, 3, 6, 0, 0), "30");
    ticket("T-LAST-MONTH", local(2025, 2, 28, 12), "40");
    ticket("T-TODAY", local(2025, 3, 20, 9), "50");
    // With no date it fits no limited period. It appears under "all" alone, and after every dated
    // sale.
    sales->ticket({.ref = QString("T-UNDATED")});
    open();

    EXPECT_EQ(references(), (QStringList{"T-TODAY", "T-6-MARCH", "T-5-MARCH-LATE", "T-IN-MONTH"}));
    EXPECT_TRUE(shown<QPushButton>(view(), "sj_period_month")->isChecked());
    // 10 + 20 + 30 + 50 = 110 for the four tickets of March; the 40 of 28 February is outside the
    // month.
    EXPECT_TRUE(cardTexts("sj_card_sales").contains("110.00\u00A0DA"));
    EXPECT_TRUE(cardTexts("sj_card_sales").contains("4 sale(s)"));

    click("sj_period_today");
    EXPECT_EQ(references(), QStringList{"T-TODAY"});
    click("sj_period_lastMonth");
    EXPECT_EQ(references(), QStringList{"T-LAST-MONTH"});
    click("sj_period_all");
    EXPECT_EQ(references().size(), 6);
    EXPECT_EQ(references().last(), "T-UNDATED");

    // A cancelled picker leaves the period as it was.
    seams.dates.range.reset();
    click("sj_period_custom");
    EXPECT_TRUE(shown<QPushButton>(view(), "sj_period_all")->isChecked());
    EXPECT_EQ(shown<QPushButton>(view(), "sj_period_custom")->text(), "Period…");

    seams.dates.range = DateRange{QDate(2025, 3, 3), QDate(2025, 3, 5)};
    click("sj_period_custom");
    // Waits for the expected row itself, since the absence of a progress bar does not show that
    // the picked range has been applied.
    ASSERT_TRUE(QTest::qWaitFor([this] { return references() == QStringList{"T-5-MARCH-LATE"}; }));
    // The button names the last day that was picked, 5 March, although the range asked for ends at
    // 6 March 00:00.
    EXPECT_EQ(shown<QPushButton>(view(), "sj_period_custom")->text(), "03/03/2025 – 05/03/2025");
    EXPECT_TRUE(shown<QPushButton>(view(), "sj_period_custom")->isChecked());
}

TEST_F(SalesJournalScreen, KindSearchOnEnterAndCancelledSalesThatNeverCount) {
    // The name holds both characters that SQL's LIKE treats as wildcards, so a search for them
    // tells plain text from a pattern.
    const qint64 partner = sales->partner(QString("Sarl 100%_Bio"));
    sales->order({.ref = QString("CMD-7"),
                  .partner = partner,
                  .date = stored(local(2025, 3, 10, 9)),
                  .total = QString("300")});
    ticket("T-1", local(2025, 3, 11, 9), "100", "confirmed", "creditCard");
    ticket("T-VOID", local(2025, 3, 12, 9), "70", "canceled");
    // Would match "0%_b" if the text reached SQL as a pattern.
    sales->order({.ref = QString("CMD-8"),
                  .partner = sales->partner(QString("Sarl 100xyBio")),
                  .date = stored(local(2025, 3, 9, 9)),
                  .total = QString("200")});
    open();
    // The cancelled ticket is the newest sale, yet it is absent: cancelled sales stay hidden until
    // they are asked for.
    EXPECT_EQ(references(), (QStringList{"T-1", "CMD-7", "CMD-8"}));
    auto* ticketRow = rowsShown().first();
    EXPECT_EQ(shown<QLabel>(ticketRow, "sj_payment")->text(), "Card");
    EXPECT_EQ(shown<QLabel>(ticketRow, "sj_customer")->text(), "Walk-in customer");
    EXPECT_EQ(shown<QLabel>(rowsShown().at(1), "sj_customer")->text(), "Sarl 100%_Bio");

    click("sj_kind_tickets");
    EXPECT_EQ(references(), QStringList{"T-1"});
    click("sj_kind_orders");
    EXPECT_EQ(references(), (QStringList{"CMD-7", "CMD-8"}));
    click("sj_kind_all");

    // Typing alone does not load; Enter does, and "%" and "_" match only themselves.
    auto* search = shown<QLineEdit>(view(), "sj_search");
    QTest::keyClicks(search, "0%_b");
    settleWidgets();
    EXPECT_EQ(references().size(), 3);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(references(), QStringList{"CMD-7"});
    // Looked up again in case the load replaced the field. Emptying it and pressing Enter lifts
    // the filter, which would otherwise hide rows from the checks on cancelled sales.
    search = shown<QLineEdit>(view(), "sj_search");
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitLoaded());

    click("sj_include_cancelled");
    EXPECT_EQ(references(), (QStringList{"T-VOID", "T-1", "CMD-7", "CMD-8"}));
    auto* voided = rowsShown().first();
    EXPECT_EQ(shown<QLabel>(voided, "sj_status")->text(), "Cancelled");
    // The voided amount is struck through and stays out of the cards: 100 + 300 + 200 = 600 over
    // three sales makes 200 on average, and the two orders make 500. The 70 appears in the list
    // alone.
    EXPECT_TRUE(shown<QLabel>(voided, "sj_amount")->font().strikeOut());
    EXPECT_TRUE(cardTexts("sj_card_sales").contains("600.00\u00A0DA"));
    EXPECT_TRUE(cardTexts("sj_card_sales").contains("3 sale(s)"));
    EXPECT_TRUE(cardTexts("sj_card_tickets").contains("1 ticket(s)"));
    EXPECT_TRUE(cardTexts("sj_card_orders").contains("500.00\u00A0DA"));
    EXPECT_TRUE(cardTexts("sj_card_average").contains("200.00\u00A0DA"));
}

TEST_F(SalesJournalScreen, PagesOfFiftyWithoutLoadingAgain) {
    // The tickets are one minute apart, so their order by date is certain: T-000 at 08:00 is the
    // oldest and T-119 at 09:59 the newest. 120 rows make pages of 50, 50 and 20.
    for (int i = 0; i < 120; ++i)
        ticket(QStringLiteral("T-%1").arg(i, 3, 10, QChar(u'0')),
               local(2025, 3, 1, 8).addSecs(60 * i), "1");
    open();
    EXPECT_EQ(rowsShown().size(), 50);
    EXPECT_EQ(references().first(), "T-119");
    EXPECT_EQ(shown<QLabel>(view(), "sj_page")->text(), "Page 1 / 3");
    EXPECT_FALSE(shown<QPushButton>(view(), "sj_previous")->isEnabled());
    // A sale stored now shows only after a load: paging does not load.
    ticket("T-NEW", local(2025, 3, 19, 8), "1");
    click("sj_next");
    EXPECT_EQ(rowsShown().size(), 50);
    click("sj_next");
    EXPECT_EQ(rowsShown().size(), 20);
    EXPECT_EQ(references().last(), "T-000");
    EXPECT_EQ(shown<QLabel>(view(), "sj_page")->text(), "Page 3 / 3");
    EXPECT_FALSE(shown<QPushButton>(view(), "sj_next")->isEnabled());
    click("sj_previous");
    EXPECT_EQ(shown<QLabel>(view(), "sj_page")->text(), "Page 2 / 3");
    // The cards cover the whole period, not the page on screen: 120 tickets of 1. T-NEW would have
    // made it 121.
    EXPECT_TRUE(cardTexts("sj_card_sales").contains("120.00\u00A0DA"));
    // The refresh button loads again and returns to the first page.
    click("sj_refresh");
    EXPECT_EQ(references().first(), "T-NEW");
    EXPECT_EQ(shown<QLabel>(view(), "sj_page")->text(), "Page 1 / 3");
}

// Exactly fifty sales fill one page, the limit at which a pager must not appear yet; a page count
// that is one too high at a full page would show it.
TEST_F(SalesJournalScreen, FiftySalesShowNoPagerAndNoSalesSayIt) {
    open();
    ASSERT_NE(shown<QLabel>(view(), "sj_none"), nullptr);
    EXPECT_EQ(shown<QLabel>(view(), "sj_none")->text(), "No sales in this period.");
    for (int i = 0; i < 50; ++i) ticket(QStringLiteral("T-%1").arg(i), local(2025, 3, 2, 8), "1");
    click("sj_refresh");
    EXPECT_EQ(rowsShown().size(), 50);
    EXPECT_EQ(shown<QLabel>(view(), "sj_page"), nullptr);
}

TEST_F(SalesJournalScreen, ATicketOpensItsLinesAndAnOrderOpensTheEditor) {
    // The ticket is stored without the helper's single line, because the dialog needs a line with
    // its own description, quantity and unit price: 2.5 × 3 = 7.5.
    const qint64 t = sales->ticket({.ref = QString("TCK/9"),
                                    .date = stored(local(2025, 3, 14, 16, 5)),
                                    .mode = QString("creditCard")});
    await(
        db().insert("INSERT INTO \"Ticket_line\" (\"ticket_ID\", \"Product_ID\", "
                    "\"Description\", \"Total_amount\", \"Quantity\", \"Discount\", "
                    "\"UnitOfMesure\", \"Unit_price\") VALUES (?, ?, 'Café', '7.5', '2.5', '0', "
                    "'unit', '3')",
                    t, product));
    const qint64 partner = sales->partner(QString("Cevital"));
    const qint64 order = sales->order({.ref = QString("CMD-1"),
                                       .partner = partner,
                                       .date = stored(local(2025, 3, 13, 9)),
                                       .total = QString("10")});
    open();
    ASSERT_EQ(references(), (QStringList{"TCK/9", "CMD-1"}));

    QTest::mouseClick(rowsShown().first(), Qt::LeftButton);
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window->findChild<AppDialog*>("sj_ticket_dialog");
        return dialog && dialog->isVisible();
    }));
    // The time is stored in UTC and must come back as the local 16:05. The quantity keeps its own
    // decimals while the price is padded to two.
    EXPECT_EQ(dialog->findChild<QLabel*>("sj_ticket_summary")->text(),
              "14/03/2025 16:05 · Card · Paid");
    EXPECT_EQ(dialog->findChild<QLabel*>("sj_ticket_line")->text(), "Café");
    EXPECT_EQ(dialog->findChild<QLabel*>("sj_ticket_quantity")->text(), "2.5 × 3.00");
    EXPECT_EQ(dialog->findChild<QLabel*>("sj_ticket_line_total")->text(), "7.50\u00A0DA");
    EXPECT_EQ(dialog->findChild<QLabel*>("sj_ticket_total")->text(), "Total 7.50\u00A0DA");
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Waits until the dialog is gone from the window and not merely hidden, so that it cannot take
    // the key meant for the row below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->findChild<AppDialog*>("sj_ticket_dialog"); }));

    // Keyboard: the order row opens the order in the editor.
    rowsShown().last()->setFocus();
    QTest::keyClick(rowsShown().last(), Qt::Key_Return);
    settleWidgets();
    // The route carries the order's own id, so a row that passed its position or its reference
    // would end elsewhere.
    EXPECT_EQ(at(), QStringLiteral("/mydocuments/order_edit/%1").arg(order));
}

// The first load has to succeed, so that the error seen later comes from the refresh. Dropping the
// table of ticket lines makes the journal's next query fail inside the real database.
TEST_F(SalesJournalScreen, AFailedLoadShowsItsErrorAndEndsTheBusyState) {
    ticket("T-1", local(2025, 3, 2, 8), "1");
    open();
    ASSERT_EQ(references(), QStringList{"T-1"});
    await(db().execute("DROP TABLE \"Ticket_line\""));
    click("sj_refresh");
    auto* error = shown<QLabel>(view(), "sj_error");
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_EQ(shown<QWidget>(view(), "sj_progress"), nullptr);
}

}  // namespace
