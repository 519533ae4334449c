/*
 * Checks that a tab bar and the "tab" parameter of the router's location follow each other in both
 * directions. The fixture opens a location on a router with one tabbed page, clicks tabs with the
 * mouse and reads the location back. A test calls open first, since the other helpers read the
 * router and the window it fills. The build counter tells a location changed in place from a page
 * made again.
 */
#include "apps/core/router/page_entry.h"
#include "core/components/url_tabs/url_tab_controller.h"
#include "tests/apps/core/router/router_fixture.h"

#include <QTabBar>
#include <QTabWidget>
#include <QUrlQuery>

using namespace kordavel;
using namespace kordavel::test;

namespace {

const QStringList kJournalTabs = {"movements", "gaps", "transfers", "closings"};

// A router with one tabbed page, like the cash journal's.
class UrlTabsTest : public RouterFixture {
  protected:
    void open(const QString& location) {
        router = new AppRouter({Route{.pattern = "/journal",
                                      .name = "journal",
                                      .page =
                                          [this](PageContext& context) {
                                              auto* tabs = new QTabWidget;
                                              tabs->setObjectName("journal_tabs");
                                              for (const QString& key : kJournalTabs)
                                                  tabs->addTab(new QWidget, key);
                                              new UrlTabController(kJournalTabs, tabs->tabBar(),
                                                                   &context.router(), tabs);
                                              // Counted inside the page builder, so a value still
                                              // at 1 after a location change means the same
                                              // widgets stayed.
                                              ++builds;
                                              return tabs;
                                          }}},
                               *services, {}, {});
        router->go(location);
        show(router->view());
        settleWidgets();
    }
    QTabBar* bar() { return shown<QTabWidget>(window, "journal_tabs")->tabBar(); }
    void choose(int index) {
        // The click lands in the middle of the tab's rectangle, so the change reaches the
        // controller as user input.
        QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->tabRect(index).center());
        settleWidgets();
    }
    // Gives an empty string when the location has no tab parameter.
    QString tabIn() const { return QUrlQuery(router->location()).queryItemValue("tab"); }
    int builds = 0;
};

}  // namespace

TEST(UrlTabController, TheTabKeysPositionInTheLocation) {
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl("/journal?tab=gaps")), 1);
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl("/journal?tab=closings&x=1")), 3);
    // Keys match by exact case. An unknown, empty or missing key gives 0, so 0 alone does not tell
    // "movements" from no match.
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl("/journal?tab=GAPS")), 0);
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl("/journal?tab=")), 0);
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl("/journal")), 0);
    EXPECT_EQ(UrlTabController::indexIn(kJournalTabs, QUrl()), 0);
}

TEST_F(UrlTabsTest, TheLocationOpensItsTabAndAChosenTabIsWrittenKeepingTheOtherParameters) {
    open("/journal?from=2025-01-01&tab=gaps");
    EXPECT_EQ(bar()->currentIndex(), 1);
    choose(3);
    EXPECT_EQ(tabIn(), "closings");
    EXPECT_EQ(QUrlQuery(router->location()).queryItemValue("from"), "2025-01-01");
    // The page is the same page: only its location changed.
    EXPECT_EQ(builds, 1);
    // Choosing the first tab after another writes its key.
    choose(0);
    EXPECT_EQ(tabIn(), "movements");
    // A later location switches the tab.
    router->go("/journal?tab=transfers&from=2025-02-01");
    settleWidgets();
    EXPECT_EQ(bar()->currentIndex(), 2);
    EXPECT_EQ(builds, 1);
}

TEST_F(UrlTabsTest, WithoutAKnownKeyTheFirstTabShowsAndTheLocationWaitsForAChoice) {
    for (const char* location : {"/journal?from=x", "/journal?tab=unknown"}) {
        open(location);
        EXPECT_EQ(bar()->currentIndex(), 0) << location;
        // Falling back to the first tab must not write its key: the location stays as opened until
        // a tab is clicked.
        EXPECT_EQ(router->location().toString(), QString::fromLatin1(location));
        choose(1);
        EXPECT_EQ(tabIn(), "gaps");
        // The next pass calls open again, which makes a new router, so this pass's window and
        // router go first.
        delete window.data();
        delete router.data();
    }
}
