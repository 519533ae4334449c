/*
 * Checks the periods, the list of periodic documents and the two pages that show them. The free
 * functions are tested first, with every input passed in. The page tests then run on a fixture
 * that fixes the clock, prepares the company and, through open, mounts a router's view in a
 * window. Permissions are stored before a page is built, while regime and profile changes are made
 * on an open page to see it follow them. Page work is partly asynchronous, so results are read
 * only after settling or waiting.
 */
#include "apps/core/reports/reports_hub.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/router/route_permissions.h"
#include "core/components/design_system/design_system.h"
#include "core/components/images/current_company_holder.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Keeps the list's order, so the comparisons below check the order of the documents as well as
// their presence.
QStringList routesOf(const QList<PeriodicDocument>& list) {
    QStringList names;
    for (const PeriodicDocument& d : list) names << d.routeName;
    return names;
}

class ReportsTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Fixes "now" for the page tests: this year runs from 1 January 2026 to 1 January 2027,
        // whatever day the tests run.
        seams.clock.set(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::LocalTime));
        initializeCompany();
    }
    void TearDown() override {
        // A test that never called open has a null window here, and deleting null does nothing.
        // Both go before the base TearDown because the router was made from the fixture's
        // services.
        delete window.data();
        delete router.data();
        ScreenFixture::TearDown();
    }
    // The stored entry must name the company selected in the context, here 7 in both places. Call
    // it before building the page under test.
    void storePermissions(const QStringList& keys) {
        context().setSelectedCompanyId(7);
        QJsonObject stored{
            {"company", 7}, {"unrestricted", false}, {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
        // The answer is dropped; the call is made for its effect on the service, ahead of the
        // page's own questions.
        services->permissions.hasPermission(QStringLiteral("view_dashboard"));
        settleWidgets();
    }
    // Call it once per test: it overwrites router and window, and TearDown deletes only the last
    // pair.
    QWidget* open(const QString& location, int width = 1280) {
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(width, 900);
        window->show();
        router->go(location);
        settleWidgets();
        // The first settling lets the page start its reads, this waits for them, and the next one
        // lets their results reach the widgets.
        EXPECT_TRUE(settleDetached());  // the page's reads have ended
        settleWidgets();
        return window;
    }
    // Inserts the company row rather than updating one, so it suits a single call per test. An
    // open page is told separately, by a DataChangedEvent for "company".
    void setRegime(const char* regime) {
        await(
            db().execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") "
                         "VALUES (1, 'Atlas', ?)",
                         QString::fromLatin1(regime)));
    }
    QStringList shownDocuments() {
        QStringList names;
        // The prefix is 9 characters long, so "doc_open_g50" gives "g50". Hidden cards are
        // skipped, which means the window must be shown first.
        for (QWidget* card : window->findChildren<QWidget*>())
            if (card->objectName().startsWith("doc_open_") && card->isVisible())
                names << card->objectName().mid(9);
        return names;
    }

    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

}  // namespace

TEST(ReportRange, PeriodsRollOverTheYear) {
    const QDateTime january(QDate(2026, 1, 15), QTime(10, 0), Qt::LocalTime);
    const auto midnight = [](int y, int m, int d) {
        return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
    };
    // The range ends at the first midnight after the period: from 15 January 2026, last month is 1
    // December 2025 to 1 January 2026.
    EXPECT_EQ(reportRange(ReportPeriod::lastMonth, january),
              std::make_pair(midnight(2025, 12, 1), midnight(2026, 1, 1)));
    EXPECT_EQ(reportRange(ReportPeriod::thisMonth, january),
              std::make_pair(midnight(2026, 1, 1), midnight(2026, 2, 1)));
    EXPECT_EQ(reportRange(ReportPeriod::thisYear, january),
              std::make_pair(midnight(2026, 1, 1), midnight(2027, 1, 1)));
    // One hour before the year ends, the month after December must be January 2026.
    const QDateTime december(QDate(2025, 12, 31), QTime(23, 0), Qt::LocalTime);
    EXPECT_EQ(reportRange(ReportPeriod::thisMonth, december).second, midnight(2026, 1, 1));
}

// The first flag swaps g50 for ifu and ifu_register, the second adds stock_status, and the
// predicate then filters by route name. The sales journal depends on the predicate alone.
TEST(PeriodicDocuments, FollowRegimeProfileAndPermissions) {
    const auto all = [](const QString&) { return true; };
    EXPECT_EQ(routesOf(periodicDocuments(true, true, all)),
              (QStringList{"ifu", "ifu_register", "sales_journal", "stock_status"}));
    EXPECT_EQ(routesOf(periodicDocuments(false, true, all)),
              (QStringList{"g50", "sales_journal", "stock_status"}));
    EXPECT_EQ(routesOf(periodicDocuments(false, false, all)),
              (QStringList{"g50", "sales_journal"}));
    EXPECT_EQ(routesOf(periodicDocuments(true, false,
                                         [](const QString& r) { return r == "sales_journal"; })),
              (QStringList{"sales_journal"}));
    EXPECT_TRUE(periodicDocuments(true, true, [](const QString&) { return false; }).isEmpty());
}

TEST_F(ReportsTest, TheDocumentsPageFollowsTheCompanyAndTheProfile) {
    // No company yet: the standard regime.
    open("/documents");
    EXPECT_EQ(shownDocuments(), (QStringList{"g50", "sales_journal", "stock_status"}));
    setRegime("ifu");
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    const QStringList ifu{"ifu", "ifu_register", "sales_journal", "stock_status"};
    EXPECT_TRUE(waitUntil([&] { return shownDocuments() == ifu; }));
    // Repeats the awaited condition so that a timeout also prints the list actually shown.
    EXPECT_EQ(shownDocuments(), ifu);
    services->businessProfile.setBusinessProfile(BusinessProfile::service);
    settleWidgets();
    EXPECT_EQ(shownDocuments(), (QStringList{"ifu", "ifu_register", "sales_journal"}));
    QTest::mouseClick(shown<QPushButton>(window, "doc_open_sales_journal"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(router->location().path(), "/mydocuments/sales_journal");
}

TEST_F(ReportsTest, TheDocumentsFollowTheMembersPermissions) {
    storePermissions({"view_accounting"});
    open("/documents");
    EXPECT_EQ(shownDocuments(), (QStringList{"g50"}));
    EXPECT_EQ(window->findChild<QLabel*>("docs_none"), nullptr);
}

TEST_F(ReportsTest, AMemberAllowedNoneOfTheRoutesSeesTheNotice) {
    storePermissions({});
    router = makeAppRouter(*services, nullptr);
    // Declared before the view that uses it, so it is destroyed after the view.
    CurrentCompanyHolder company(services->companies, services->bus);
    PermissionService& permissions = services->permissions;
    DocumentsView view(
        DeviceSize::desktop, *services,
        {.goNamed = [](const QString&) {},
         .canOpen = [&permissions](const QString& r) { return canOpenRoute(permissions, r); }},
        company);
    view.resize(900, 600);
    view.show();
    settleWidgets();
    EXPECT_TRUE(view.entries().isEmpty());
    EXPECT_NE(view.findChild<QLabel*>("docs_none"), nullptr);
}

TEST_F(ReportsTest, AnEmptyPeriodAndTheLastChoiceWins) {
    QWidget* root = open("/reports");
    auto* view = root->findChild<ReportsView*>();
    ASSERT_NE(view, nullptr);
    // The view exists before its first report has arrived, so finding it is not enough.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->report().has_value(); }, 5000));
    auto* perDay = shown<StatCard>(root, "report_per_day");
    ASSERT_NE(perDay, nullptr);
    QStringList texts;
    for (ElidedLabel* l : perDay->findChildren<ElidedLabel*>()) texts << l->text();
    // The amount and its currency are joined by a no-break space; an ordinary space would not
    // match.
    EXPECT_TRUE(texts.contains("0,00\u00A0DA")) << texts.join('|').toStdString();
    EXPECT_NE(shown<QLabel>(root, "top_none"), nullptr);
    QStringList best;
    for (ElidedLabel* l :
         shown<StatCard>(root, "report_best_product")->findChildren<ElidedLabel*>())
        best << l->text();
    EXPECT_TRUE(best.contains("—"));
    EXPECT_TRUE(best.contains(translate("reports.period.thisMonth")));

    // Two quick choices: only the last one's report stays.
    QTest::mouseClick(shown<QPushButton>(root, "period_lastMonth"), Qt::LeftButton);
    QTest::mouseClick(shown<QPushButton>(root, "period_thisYear"), Qt::LeftButton);
    view = root->findChild<ReportsView*>();
    const QDateTime yearStart(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime);
    // Waits on the end, not the start: in January this month and this year both begin on 1 January
    // 2026, but end on 1 February 2026 and 1 January 2027.
    ASSERT_TRUE(QTest::qWaitFor(
        [view, yearStart] { return view->report() && view->report()->to == yearStart.addYears(1); },
        5000));
    ASSERT_TRUE(settleDetached());  // the overtaken report for last month has come too
    settleWidgets();
    view = root->findChild<ReportsView*>();
    // Had last month's late report replaced the year's, this would read 1 December 2025.
    EXPECT_EQ(view->report()->from, yearStart);
    EXPECT_EQ(view->period(), ReportPeriod::thisYear);
}
