/*
 * Tests the dashboard from its formatting and axis rules up to the whole page opened through the
 * router. The fixture writes journal entries and invoices straight into the database, and `open()`
 * shows the route at a width that decides between the desktop, tablet and phone layouts. Since
 * `open()` waits for the figures to load, the data, profile, permissions and clock have to be set
 * before it. Month and day figures depend on the clock, which stands at 15 December 2025 unless a
 * test moves it. Widgets are then found by object name and their texts compared.
 */
#include "apps/core/dashboard/accounting_reports_provider.h"
#include "apps/core/dashboard/dashboard_format.h"
#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/dashboard/statistics_line_chart.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/design_system/design_system.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/time_zone.h"
#include "tests/support/widget_lookup.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <ctime>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// A missing widget gives a marker text with its name instead of a null pointer, so the failed
// comparison tells which label was not there.
QString labelText(QWidget* root, const QString& name) {
    if (auto* label = root->findChild<QLabel*>(name)) return label->text();
    if (auto* elided = root->findChild<ElidedLabel*>(name)) return elided->text();
    return QStringLiteral("<missing %1>").arg(name);
}

class DashboardTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        seams.clock.set(QDateTime(QDate(2025, 12, 15), QTime(10, 0), Qt::LocalTime));
        initializeCompany();
    }
    void TearDown() override {
        // The window goes first because the router's view is its child. Deleting a null pointer
        // does nothing, so this also suits tests that opened no page.
        delete window.data();
        delete router.data();
        ScreenFixture::TearDown();
    }

    // One journal entry created at `at` with its lines (account, debit, credit).
    void entry(const QDateTime& at, const QList<std::tuple<QString, QString, QString>>& lines,
               const QString& source = QStringLiteral("INVOICE_SALE"),
               const QString& reference = QStringLiteral("E")) {
        // The header goes in first because its lines refer to its id. Nothing here checks that
        // debits equal credits, so the caller has to pass balanced lines; an empty string stands
        // for the side without an amount.
        const qint64 id = await(db().insert(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"Source_type\") VALUES (?, 'VTE', ?, ?)",
            reference, at, source));
        for (const auto& [account, debit, credit] : lines)
            (void)await(
                db().insert("INSERT INTO \"AccountMoveLine\" (\"Account\", "
                            "\"AccountMove_ID\", \"Debit\", \"Credit\") VALUES (?, ?, ?, ?)",
                            account, id, debit, credit));
    }
    // Writes the header alone, without lines or a journal entry, so it adds to the breakdown and
    // the recent activity but not to the money figures.
    void invoice(const QString& ref, const QString& state, const QDate& date) {
        (void)await(
            db().insert("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", "
                        "\"Discount\", \"Payment_term\", \"Payment_mode\", \"Invoice_state\") "
                        "VALUES (?, ?, '0', 'immediat', 'cash', ?)",
                        ref, QDateTime(date, QTime(9, 0)).toString(Qt::ISODate), state));
    }
    void storePermissions(const QStringList& keys) {
        // Has to be the company named in the entry stored below.
        context().setSelectedCompanyId(7);
        QJsonObject stored{
            {"company", 7}, {"unrestricted", false}, {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
        // Called for its effect, the answer being dropped: the service takes up the stored keys
        // before the page is built.
        services->permissions.hasPermission(QStringLiteral("view_dashboard"));
        settleWidgets();
    }
    // The dashboard route in a window of that width, its figures loaded.
    QWidget* open(int width) {
        // The pointers are overwritten, so a test that opens the page twice must delete the first
        // window and router itself.
        router = makeAppRouter(*services, nullptr);
        // As the shell does: the quick actions the phone's dashboard offers.
        installQuickActionCatalog(*router, services->permissions);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(width, 900);
        window->show();
        router->go(QStringLiteral("/dashboard"));
        waitLoaded();
        return window;
    }
    void waitLoaded() {
        // A failure ends the wait as well as the figures do, so a page that could not load is
        // judged by the test's own checks and not by a timeout. A failed assertion leaves just
        // this helper, and `open()` still returns the window.
        ASSERT_TRUE(waitUntil([&] {
            auto* page = router->currentPage();
            return page && (page->findChild<QWidget*>(QStringLiteral("dashboard_figures")) ||
                            page->findChild<QWidget*>(QStringLiteral("dashboard_feed")) ||
                            page->findChild<QWidget*>(QStringLiteral("dashboard_failure")));
        })) << "the dashboard never showed its figures";
        // The company read ends after the summary or before: let both land.
        ASSERT_TRUE(settleDetached());
        settleWidgets();
    }

    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

}  // namespace

TEST_F(DashboardTest, TrendTextsMoneyAndStatuses) {
    // Without a percentage there is no trend to state. With one, its sign picks the text and the
    // number is written without it, so -12.5 becomes "down" with 12.5; zero counts as up.
    EXPECT_EQ(trendText(TrendModel(Decimal(5))), translate("dash.na"));
    EXPECT_EQ(trendText(TrendModel(Decimal(5), Decimal::parse(u"-12.5"))),
              translate("dash.trend_down", {{"pct", "12.5"}}));
    EXPECT_EQ(trendText(TrendModel(Decimal(5), Decimal::parse(u"33.33"))),
              translate("dash.trend_up", {{"pct", "33.33"}}));
    EXPECT_EQ(trendText(TrendModel(Decimal(5), Decimal())),
              translate("dash.trend_up", {{"pct", "0"}}));
    // 100/3 as the trend computes it: cut after two decimals, written without sign.
    const TrendModel third = TrendModel::between(Decimal(400), Decimal(300));
    ASSERT_TRUE(third.changePct());
    EXPECT_EQ(third.changePct()->toString(), "33.33");
    // (87.5 - 100) / 100 is -12.5 percent, which makes the trend a fall.
    const TrendModel down = TrendModel::between(Decimal::parse(u"87.5"), Decimal(100));
    EXPECT_EQ(down.changePct()->abs().toString(), "12.5");
    EXPECT_FALSE(down.isUp());

    // The thousands are grouped with a narrow no-break space and the currency follows a no-break
    // space, so plain spaces in the expected text would not match. DA is used when no currency is
    // given.
    EXPECT_EQ(dashboardMoney(Decimal::parse(u"1234.5"), std::nullopt), "1\u202F234,50\u00A0DA");
    EXPECT_EQ(dashboardMoney(Decimal::parse(u"-40"), QStringLiteral("")), "-40,00\u00A0DA");
    EXPECT_EQ(dashboardMoney(Decimal(7), QStringLiteral("DZD")), "7,00\u00A0DZD");
    // The phone writes the same form in the language it is given.
    EXPECT_EQ(phoneMoney(Decimal::parse(u"1234.5"), std::nullopt, QStringLiteral("en")),
              "1,234.50\u00A0DA");
    EXPECT_EQ(phoneMoney(Decimal(12), std::nullopt, QStringLiteral("en")), "12.00\u00A0DA");

    // The function returns the translation key, not the translated text.
    EXPECT_EQ(activityStatusText(ActivityStatus::withdrawal), "enum.capital_movement.withdrawal");
    EXPECT_EQ(activityTone(ActivityStatus::withdrawal), StatusTone::warning);
    EXPECT_EQ(activityTone(ActivityStatus::creditNote), StatusTone::danger);
    EXPECT_EQ(activityTone(ActivityStatus::purchase), StatusTone::info);
    EXPECT_EQ(activityTone(ActivityStatus::draft), StatusTone::neutral);
}

TEST(DashboardChart, AxisRules) {
    const auto amounts = [](std::initializer_list<const char*> values) {
        QList<Decimal> list;
        for (const char* v : values) list.append(Decimal::parse(QString::fromLatin1(v)));
        return list;
    };
    // The expected steps match a fifth of the largest amount, brought to a whole number and at
    // least 1: 12.5 / 5 = 2.5 gives 3. Amounts that are all zero or negative, or no amounts at
    // all, give 1, so the step cannot be zero.
    EXPECT_EQ(chart_axes::interval(amounts({"0", "0", "0"})), 1);
    EXPECT_EQ(chart_axes::interval(amounts({"3", "12.5", "1"})), 3);
    EXPECT_EQ(chart_axes::interval(amounts({"-40", "-3"})), 1);
    EXPECT_EQ(chart_axes::interval({}), 1);

    const auto multiples = [](int step, int below) {
        QList<int> list;
        for (int i = 0; i < below; i += step) list.append(i);
        return list;
    };
    // The expected steps match count / 10 + 1 in whole numbers: 30 gives 4, 8 gives 1 and 300
    // gives 31. With the flag off, all 12 positions are labelled, where the same rule would have
    // given a step of 2.
    EXPECT_EQ(chart_axes::labelledIndices(30, true), multiples(4, 30));
    EXPECT_EQ(chart_axes::labelledIndices(8, true), multiples(1, 8));
    EXPECT_EQ(chart_axes::labelledIndices(300, true), multiples(31, 300));
    EXPECT_EQ(chart_axes::labelledIndices(12, false), multiples(1, 12));
    EXPECT_EQ(chart_axes::labelledIndices(0, true), QList<int>{});

    // Ends and every multiple of the interval between them.
    EXPECT_EQ(chart_axes::leftLabels(0, 12.5, 3), (QList<double>{0, 3, 6, 9, 12, 12.5}));
    // From -40 to 0 by 1 makes 41 values with both ends, so an end that is also a multiple is not
    // listed twice.
    EXPECT_EQ(chart_axes::leftLabels(-40, 0, 1).size(), 41);
}

TEST_F(DashboardTest, ChartLabelsMonthsOrDaysAndShowsNoDataWhenEmpty) {
    QList<MonthlyAmountModel> months;
    for (int m = 1; m <= 12; ++m) months.append({QDate(2025, m, 1), Decimal()});
    // Twelve zero amounts are still data: the chart keeps its twelve labels and falls back to a
    // step of 1. With no title and no label function given, it uses the twelve-month title and
    // short month names.
    StatisticsLineChart flat(months, std::nullopt, {}, 900, 400);
    EXPECT_EQ(flat.interval(), 1);
    EXPECT_EQ(flat.bottomLabels().size(), 12);
    EXPECT_EQ(flat.bottomLabels().first().second,
              QLocale(QStringLiteral("fr")).toString(QDate(2025, 1, 1), QStringLiteral("MMM")));
    EXPECT_EQ(flat.title(), translate(QStringLiteral("dash.revenue_12m")));

    QList<MonthlyAmountModel> days;
    // Amounts run from 0 to 29, so the step is 29 / 5 = 5.8, expected as 6. Thirty points get a
    // label at one in four: indices 0, 4 and so on up to 28, which are the days 1, 5 and so on up
    // to 29.
    for (int d = 0; d < 30; ++d) days.append({QDate(2025, 11, 1).addDays(d), Decimal(d)});
    StatisticsLineChart daily(
        days, QStringLiteral("reports.curve"),
        [](const QDate& date) { return QString::number(date.day()); }, 600, 300);
    QStringList texts;
    for (const auto& [index, text] : daily.bottomLabels()) texts << text;
    EXPECT_EQ(texts, (QStringList{"1", "5", "9", "13", "17", "21", "25", "29"}));
    EXPECT_EQ(daily.interval(), 6);

    StatisticsLineChart empty({}, std::nullopt, {}, 600, 300);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.bottomLabels().isEmpty());
}

TEST_F(DashboardTest, DesktopShowsFiveCardsTheBreakdownAndTheRecentActivity) {
    const QDateTime thisMonth(QDate(2025, 12, 3), QTime(9, 0), Qt::LocalTime);
    // Turnover 1000 this month, none the month before: "n/a", green.
    entry(thisMonth, {{"411", "1190", ""}, {"700", "", "1000"}, {"4457", "", "190"}});
    entry(thisMonth.addDays(1), {{"512", "500", ""}, {"411", "", "500"}});
    entry(thisMonth.addDays(2), {{"601", "200", ""}, {"401", "", "200"}});
    // One invoice for each state; the draft is there to show what the breakdown leaves out.
    invoice("INV/1/2025", "paid", QDate(2025, 12, 1));
    invoice("INV/2/2025", "confirmed", QDate(2025, 12, 2));
    invoice("INV/3/2025", "canceled", QDate(2025, 12, 3));
    invoice("INV/4/2025", "draft", QDate(2025, 12, 4));
    // The newest event is the owner's withdrawal.
    entry(QDateTime(QDate(2025, 12, 14), QTime(9, 0), Qt::LocalTime),
          {{"108", "300", ""}, {"512", "", "300"}}, QStringLiteral("CAPITAL_WITHDRAWAL"),
          QStringLiteral("RET-1"));

    QWidget* root = open(1400);
    auto* revenue = shown<StatCard>(root, "stat_revenue");
    ASSERT_NE(revenue, nullptr);
    const QStringList cards{"stat_revenue", "stat_receivable", "stat_payable", "stat_treasury",
                            "stat_net_income"};
    for (const QString& name : cards)
        EXPECT_NE(shown<StatCard>(root, name), nullptr) << name.toStdString();
    const auto texts = [&](const char* name) {
        QStringList all;
        for (ElidedLabel* l : shown<StatCard>(root, name)->findChildren<ElidedLabel*>())
            all << l->text();
        return all;
    };
    // Turnover is the 1000 credited to account 700, not the 1190 billed, which includes the 190 on
    // account 4457.
    EXPECT_TRUE(texts("stat_revenue").contains("1\u202F000,00\u00A0DA"))
        << texts("stat_revenue").join('|').toStdString();
    EXPECT_TRUE(texts("stat_revenue").contains(translate("dash.na")));
    EXPECT_EQ(shown<StatCard>(root, "stat_revenue")->captionColour(),
              AppColors::textOn(AppColors::success()));
    // The amounts follow from the entries above. Receivable is 1190 billed less 500 collected, and
    // payable is the 200 purchase. Treasury is 500 received less the 300 withdrawn. Net income is
    // 1000 of sales less 200 of purchases, and the withdrawal does not reduce it.
    EXPECT_TRUE(texts("stat_receivable").contains("690,00\u00A0DA"));
    EXPECT_TRUE(texts("stat_payable").contains("200,00\u00A0DA"));
    EXPECT_TRUE(texts("stat_treasury").contains("200,00\u00A0DA"));
    EXPECT_TRUE(texts("stat_net_income").contains("800,00\u00A0DA"));

    // Three invoices are counted, one for each bar, with the confirmed one as unpaid. If the draft
    // counted too, the shares would be 25%.
    for (const char* pct :
         {"repartition_pct_paid", "repartition_pct_unpaid", "repartition_pct_cancelled"})
        EXPECT_EQ(labelText(root, pct), "33%") << pct;

    // Row 0 is the newest event. The withdrawal has no partner, which shows as a dash, and its
    // amount is negative because the money leaves.
    EXPECT_EQ(labelText(root, "recent_0_reference"), "RET-1");
    EXPECT_EQ(labelText(root, "recent_0_partner"), "—");
    EXPECT_EQ(labelText(root, "recent_0_amount"), "-300,00\u00A0DA");
    EXPECT_EQ(labelText(root, "recent_0_date"), "14/12/2025");
    auto* status = root->findChild<StatusText*>("recent_0_status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), translate("enum.capital_movement.withdrawal"));
    // The draft is listed here although the breakdown ignores it. The purchase entry of 5 December
    // is later than this invoice and yet does not come before it.
    EXPECT_EQ(labelText(root, "recent_1_reference"), "INV/4/2025");
    EXPECT_EQ(root->findChild<StatusText*>("recent_1_status")->text(),
              translate("dash.status.draft"));
}

TEST_F(DashboardTest, ChartsStandSideBySideFrom1200PixelsAndTabletsStackTheCards) {
    // The charts are built on their own with an empty summary, so that their exact width can be
    // set. 1200 and 1199 pin the threshold to the pixel.
    const DashboardSummaryModel summary({});
    DashboardCharts charts(summary, true);
    charts.resize(1200, 500);
    charts.show();
    settleWidgets();
    EXPECT_TRUE(charts.sideBySide());
    charts.resize(1199, 500);
    settleWidgets();
    EXPECT_FALSE(charts.sideBySide());

    // No invoice at all: three empty bars.
    QWidget* root = open(800);
    EXPECT_NE(shown<QWidget>(root, "dashboard_tablet"), nullptr);
    for (const char* pct :
         {"repartition_pct_paid", "repartition_pct_unpaid", "repartition_pct_cancelled"})
        EXPECT_EQ(labelText(root, pct), "0%") << pct;
    auto* host = shown<QWidget>(root, "stat_cards");
    ASSERT_NE(host, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(host->layout());
    ASSERT_NE(grid, nullptr);
    // The starting values match no expected position, so a card that is not in the grid fails the
    // checks. Five cards in two columns leave net income alone in the third row, with the cell
    // beside it empty.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(shown<StatCard>(root, "stat_net_income")), &row, &column,
                          &rowSpan, &columnSpan);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(grid->itemAtPosition(2, 1), nullptr);
    EXPECT_NE(shown<QWidget>(root, "recent_none"), nullptr);
}

TEST_F(DashboardTest, TheSummaryReloadsOnDocumentChangesOnlyAndShowsItsFailure) {
    // The provider is used without a page, so its state can be watched directly.
    AccountingReportsProvider reports(services->accounting, services->bus);
    reports.loadDashboardSummary();
    // The flag is already set when the call returns, before the read has finished, so a view can
    // show that it is loading from the start.
    EXPECT_TRUE(reports.state().loadingDashboardSummary);
    EXPECT_TRUE(waitUntil([&] { return !reports.state().loadingDashboardSummary; }));
    ASSERT_TRUE(reports.state().dashboardSummary);

    // Stock and product changes do not touch the summary, so they must not schedule a reload; a
    // changed journal line must.
    services->bus.fireEvent(
        DataChangedEvent({QStringLiteral("stock_delta"), QStringLiteral("product")}));
    settleWidgets();
    EXPECT_FALSE(reports.reloadPending());
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("account_move_line")}));
    settleWidgets();
    // The change only marks a reload as due; the summary is not read again on the spot.
    EXPECT_TRUE(reports.reloadPending());

    // A broken journal: the failure's text, the previous summary kept in the holder.
    (void)await(db().execute("DROP TABLE \"AccountMoveLine\""));
    // Loaded explicitly so that the failure does not depend on when the pending reload would run.
    reports.loadDashboardSummary();
    EXPECT_TRUE(waitUntil([&] { return !reports.state().loadingDashboardSummary; }));
    ASSERT_TRUE(reports.state().failure);
    EXPECT_TRUE(reports.state().failure->contains("AccountMoveLine"));
    EXPECT_TRUE(reports.state().dashboardSummary);
}

TEST_F(DashboardTest, PhoneFollowsTheProfileThePermissionsAndTheGreeting) {
    // A name of nothing but spaces counts as no name, so the greeting is the one without it.
    context().setFullName(QStringLiteral("   "));
    context().setBusinessProfile(BusinessProfile::store);
    QWidget* root = open(400);
    ASSERT_NE(shown<QWidget>(root, "dashboard_phone"), nullptr);
    EXPECT_EQ(labelText(root, "today_greeting"), translate("home.hello"));
    // There are no products, so nothing is low: the caption says that all is well and the section
    // of things to watch is not built.
    EXPECT_EQ(labelText(root, "figure_caption_low_stock"), translate("home.all_good"));
    EXPECT_EQ(root->findChild<QWidget*>("to_watch_title"), nullptr);
    // No permissions were stored in this test, and the actions are on show all the same.
    EXPECT_NE(shown<QPushButton>(root, "recent_see_all"), nullptr);
    EXPECT_NE(shown<QPushButton>(root, "figure_open_low_stock"), nullptr);
}

// Half an hour after midnight in Algiers the clock's instant is still the day before in UTC: the
// card names the local day and counts a sale made at that instant as today's.
TEST_F(DashboardTest, PhoneTodayIsTheLocalDayJustAfterMidnight) {
    // Set before the dates are used, since the local day is worked out from the zone in force.
    // Algiers is one hour ahead of UTC, so 23:30 UTC on the 15th is 00:30 on the 16th there.
    const test::ScopedTimeZone algiers("Africa/Algiers");
    const QDateTime now(QDate(2025, 12, 15), QTime(23, 30), QTimeZone::utc());
    seams.clock.set(now);
    entry(now, {{"53", "100", ""}, {"700", "", "100"}}, QStringLiteral("TICKET"));
    // Late on the day before, in Algiers as well.
    entry(now.addSecs(-3600), {{"53", "40", ""}, {"700", "", "40"}}, QStringLiteral("TICKET"));
    // The second sale, an hour earlier, falls at 23:30 on the 15th in Algiers and so belongs to
    // yesterday. With days taken in UTC, both sales would fall on one day and give 140.
    context().setBusinessProfile(BusinessProfile::store);
    QWidget* root = open(400);
    const QString language = Localization::instance().language();
    const QLocale locale(language.isEmpty() ? QStringLiteral("fr") : language);
    EXPECT_EQ(labelText(root, "today_date"),
              locale.toString(QDate(2025, 12, 16), QStringLiteral("dddd d MMMM")));
    const QString sales = labelText(root, "today_sales");
    EXPECT_TRUE(sales.contains(QStringLiteral("100"))) << sales.toStdString();
    EXPECT_FALSE(sales.contains(QStringLiteral("140"))) << sales.toStdString();
    // Today's 100 against yesterday's 40 is (100 - 40) / 40, a rise of 150 percent.
    EXPECT_EQ(labelText(root, "today_trend"),
              translate(QStringLiteral("home.sales_today_trend"), {{"pct", "+150"}}));
}

TEST_F(DashboardTest, PhoneOfAServiceMemberWithoutOrdersOrStock) {
    // A service business sees its treasury; a member without the orders and the stock sees
    // neither the "see all" action nor a way to the stock.
    context().setBusinessProfile(BusinessProfile::service);
    // The greeting trims the name and keeps its first word, so this gives "Amina".
    context().setFullName(QStringLiteral("  Amina Benali "));
    // Stored before the page is opened, so that it is built with these rights.
    storePermissions({"view_dashboard"});
    QWidget* root = open(400);
    EXPECT_EQ(labelText(root, "today_greeting"), translate("home.hello_name", {{"name", "Amina"}}));
    EXPECT_NE(root->findChild<QWidget*>("figure_treasury"), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>("figure_low_stock"), nullptr);
    EXPECT_EQ(root->findChild<QPushButton*>("recent_see_all"), nullptr);
}

TEST_F(DashboardTest, PhoneCallsOutLowStockAndOpensTheStockStatus) {
    context().setBusinessProfile(BusinessProfile::store);
    (void)await(
        db().insert("INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES (1, 'Pain')"));
    // Two products of one catalogue, with quantities 1 and 2. The expected 2 therefore counts the
    // products that are low, not their catalogues, and takes the plural text.
    for (int i = 1; i <= 2; ++i)
        (void)await(
            db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"Quantity\", "
                        "\"ProductCatalog_ID\") VALUES ('1', '2', ?, 1)",
                        QString::number(i)));
    QWidget* root = open(400);
    EXPECT_EQ(labelText(root, "figure_value_low_stock"), "2");
    EXPECT_EQ(labelText(root, "low_stock_text"),
              translate("home.low_stock_many", {{"count", "2"}}));
    auto* chevron = shown<QPushButton>(root, "low_stock_open");
    ASSERT_NE(chevron, nullptr);
    QTest::mouseClick(chevron, Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(router->location().path(), "/stock_transformations/status");
}

TEST_F(DashboardTest, PhoneOffersTheQuickActionsOfTheProfileFourARow) {
    // The tiles are numbered from 0 without gaps, so the first missing number is their count.
    const auto tiles = [](QWidget* root) {
        int count = 0;
        while (root->findChild<QPushButton*>(QStringLiteral("quick_tile_%1").arg(count))) ++count;
        return count;
    };
    context().setBusinessProfile(BusinessProfile::service);
    QWidget* root = open(400);
    EXPECT_EQ(tiles(root), 6);
    // The first page is removed before the next `open()` overwrites the pointers. The window goes
    // before the router, as in the teardown.
    delete window.data();
    delete router.data();

    context().setBusinessProfile(BusinessProfile::store);
    root = open(400);
    ASSERT_EQ(tiles(root), 7);
    auto* first = root->findChild<QPushButton*>("quick_tile_0");
    auto* fifth = root->findChild<QPushButton*>("quick_tile_4");
    // Tiles 0 and 3 share a row and tile 4 lies lower, so a row holds four; the seven tiles make
    // rows of four and three.
    EXPECT_EQ(first->y(), root->findChild<QPushButton*>("quick_tile_3")->y());
    EXPECT_GT(fifth->y(), first->y());
    // The text is read as a Qt property, which works without knowing the label's class. Tile 1 is
    // the quote action, and the click below must lead to the page for a new quote.
    EXPECT_EQ(root->findChild<QWidget*>("quick_label_1")->property("text").toString(),
              translate("quick.quote"));
    QTest::mouseClick(root->findChild<QPushButton*>("quick_tile_1"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(router->location().path(), "/mydocuments/quote_new");
}
