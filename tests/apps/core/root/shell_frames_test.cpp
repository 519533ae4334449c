/*
 * Checks the frame around the pages: which layout a width gives, what the side and bottom bars
 * list and highlight, and how messages, domain events and a company wipe reach the user. Pure
 * functions such as `kordavelNav` and `bottomBarSlots` are called directly, while the rest runs in
 * a window opened by `start`, driven by clicks, routes or events fired on the bus. Settling the
 * widgets comes between an action and its check, and toast lifetimes are stepped on the manual
 * timer. Permissions and companies are stored before `start`, since the shell reads them as it
 * comes up.
 */
#include "apps/core/root/navigation.h"
#include "apps/core/root/side_navigation_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/product_model.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/bus_service/events/invoice_cancelled_event.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/bus_service/events/order_line_deleted_event.h"
#include "core/services/bus_service/events/partner_deleted_event.h"
#include "core/services/bus_service/events/product_deleted_event.h"
#include "core/services/management/company/company_service.h"
#include "tests/apps/core/root/shell_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

QStringList labels(const QList<NavEntry>& entries) {
    QStringList out;
    for (const NavEntry& e : entries) out << e.labelKey;
    return out;
}

// Looks at the given level only, not at children, and returns null when the key is absent. The
// pointer leads into `entries`, so it is good only while that list lives and is not changed.
const NavEntry* find(const QList<NavEntry>& entries, const QString& key) {
    for (const NavEntry& e : entries)
        if (e.labelKey == key) return &e;
    return nullptr;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ShellFramesTest : public ShellFixture {};

TEST_F(ShellFramesTest, TheFrameFollowsTheWindowWidthAndKeepsThePage) {
    start(1300);
    EXPECT_EQ(frameName(), "root_desktop");
    // Kept across the resizes: comparing the pointer shows that the same page object moves from
    // frame to frame, with whatever the user had entered in it.
    QWidget* page = router->currentPage();
    for (const auto& [width, frame] :
         {std::pair{1024, "root_tablet"}, std::pair{481, "root_tablet"},
          std::pair{480, "root_mobile"}, std::pair{1025, "root_desktop"}}) {
        // The widths sit on both sides of each limit: 480 is still the phone and 481 the tablet,
        // 1024 is still the tablet and 1025 the desktop.
        resize(width);
        EXPECT_EQ(frameName(), frame) << width;
        EXPECT_EQ(router->currentPage(), page) << "the routed page is kept";
        EXPECT_TRUE(page->isVisible());
    }
    // Only the phone has the bottom bar; the tablet's compact frame has none.
    resize(800);
    EXPECT_EQ(shown<QWidget>(window, "root_bottom_bar"), nullptr);
    EXPECT_NE(shown<QWidget>(window, "root_top_bar"), nullptr);
    resize(400);
    EXPECT_NE(shown<QWidget>(window, "root_bottom_bar"), nullptr);
}

TEST_F(ShellFramesTest, EveryTextIsTranslatedAndEveryControlNamedInEachFrame) {
    start(1300);
    go("/delivery/outgoing");
    for (const char* language : {"en", "ar", "fr"}) {
        switchLanguage(QString::fromLatin1(language));
        for (int width : {1300, 800, 400}) {
            // One width for each frame, desktop, tablet and phone, so the three languages make
            // nine passes.
            resize(width);
            EXPECT_EQ(rawKeys(window), QStringList()) << language << width;
            EXPECT_EQ(unnamedControls(window), QStringList()) << language << width;
        }
    }
}

TEST_F(ShellFramesTest, TheSearchEntryOfTheDrawerClosesItFirst) {
    start(800);
    // At 800 the frame is the compact one; the cast would give null for the desktop frame, which
    // has no drawer to open.
    auto* compact = qobject_cast<RootCompact*>(root()->frame());
    ASSERT_NE(compact, nullptr);
    QTest::mouseClick(shown<QToolButton>(window, "root_menu_button"), Qt::LeftButton);
    ASSERT_TRUE(compact->isDrawerOpen());
    QTest::mouseClick(shown<QPushButton>(window, "nav_search"), Qt::LeftButton);
    settleWidgets();
    EXPECT_FALSE(compact->isDrawerOpen());
    auto* page = window->findChild<QWidget*>("global_search_page");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The key goes to the page itself, not to its field, so Escape has to close it from there too.
    QTest::keyClick(page, Qt::Key_Escape);
    settleWidgets();
    EXPECT_EQ(window->findChild<QWidget*>("global_search_page"), nullptr);
}

// The settings stand in the application's frame however they are opened: from the side bar
// ("/setting"), from its company card or on a tab ("/setting/company").
TEST_F(ShellFramesTest, TheDesktopSideBarIsHiddenOnOnboardingOnly) {
    start(1300);
    // Searches again on every call, since a navigation or a resize may have changed what the
    // window shows.
    auto sideShown = [this] {
        return shown<SideNavigationBar>(window, "side_navigation_bar") != nullptr;
    };
    EXPECT_TRUE(sideShown());
    QTest::mouseClick(shown<NavItem>(window, "nav_item_nav.settings"), Qt::LeftButton);
    settleWidgets();
    ASSERT_EQ(at(), "/setting");
    EXPECT_TRUE(sideShown());
    go("/setting/company");
    EXPECT_TRUE(sideShown());
    // Leaves the settings first, so that reaching "/setting" below can only come from the click on
    // the company card.
    go("/dashboard");
    QTest::mouseClick(shown<QPushButton>(window, "nav_company_card"), Qt::LeftButton);
    settleWidgets();
    ASSERT_EQ(at(), "/setting");
    EXPECT_TRUE(sideShown());
    // The onboarding is shown to a company not set up yet only.
    await(context().reinit());
    // `start` had set the company up; after `reinit` it counts as not set up, and the router lets
    // this route through.
    go("/onboarding");
    ASSERT_EQ(at(), "/onboarding");
    EXPECT_FALSE(sideShown());
    // The compact frame shows the onboarding alone.
    resize(400);
    EXPECT_EQ(shown<QWidget>(window, "root_top_bar"), nullptr);
    EXPECT_EQ(shown<QWidget>(window, "root_bottom_bar"), nullptr);
}

TEST_F(ShellFramesTest, TheTreeFollowsTheProfileAndTheRegime) {
    const auto stockOf = [](std::optional<BusinessProfile> profile) {
        // Kept here: the entry found points into this list.
        const QList<NavEntry> nav = kordavelNav(false, profile);
        const NavEntry* stock = find(nav, "nav.stock");
        // The marker tells a missing stock entry apart from one that is there with no children,
        // which would give an empty list.
        return stock ? labels(stock->children) : QStringList{"(none)"};
    };
    // The full list, in menu order. A store loses the transformations and recipes, a service
    // business loses the whole entry, and an unknown profile hides nothing.
    const QStringList all{"nav.shipments", "nav.receipts",     "nav.transformations",
                          "nav.recipes",   "nav.stock_status", "nav.stock_adjustments"};
    EXPECT_EQ(stockOf(BusinessProfile::service), QStringList{"(none)"});
    EXPECT_EQ(stockOf(BusinessProfile::store),
              (QStringList{"nav.shipments", "nav.receipts", "nav.stock_status",
                           "nav.stock_adjustments"}));
    EXPECT_EQ(stockOf(BusinessProfile::transformation), all);
    EXPECT_EQ(stockOf(std::nullopt), all);
    EXPECT_NE(find(kordavelNav(false, BusinessProfile::service), "nav.services"), nullptr);
    EXPECT_NE(find(kordavelNav(false, BusinessProfile::store), "nav.products_services"), nullptr);

    const auto accounting = [](bool ifu) {
        // The temporary list lives until the end of this full expression, and `labels` copies the
        // strings before that, so the pointer from `find` is still good when it is read.
        return labels(find(kordavelNav(ifu, BusinessProfile::store), "nav.accounting")->children);
    };
    EXPECT_EQ(accounting(true),
              (QStringList{"nav.ifu_g12", "nav.documents", "nav.ifu_register",
                           "nav.working_capital", "nav.payments", "nav.cash_dashboard",
                           "nav.cash_journal", "nav.cash_history"}));
    // Both regimes share the documents, the payments and the three cash pages; the entries before
    // and between them are what the flag changes.
    EXPECT_EQ(accounting(false),
              (QStringList{"nav.accounting_home", "nav.general_journal", "nav.trial_balance",
                           "nav.financial_statements", "nav.g50", "nav.documents", "nav.payments",
                           "nav.cash_dashboard", "nav.cash_journal", "nav.cash_history"}));

    // The side bar reads the regime of the stored company.
    await(services->companies.addCompany(CompanyModel(CompanyModel::Fields{
        .companyName = QStringLiteral("Atlas"), .taxRegime = TaxRegime::ifu})));
    // The company is stored before the shell starts, so its regime is there for the side bar to
    // read.
    start(1300, BusinessProfile::service);
    auto* side = shown<SideNavigationBar>(window, "side_navigation_bar");
    ASSERT_NE(side, nullptr);
    // The regime reaches the side bar through the event loop, some time after it is shown. The
    // tree is read again on each try because the earlier one may have been replaced.
    ASSERT_TRUE(waitFor([&] {
        const NavEntry* acc = find(side->tree(), "nav.accounting");
        return acc && acc->children.first().labelKey == "nav.ifu_g12";
    }));
    EXPECT_EQ(find(side->tree(), "nav.stock"), nullptr);
    EXPECT_NE(find(side->tree(), "nav.services"), nullptr);
}

TEST_F(ShellFramesTest, RefusedRoutesLeaveTheTree) {
    // Neither accounting nor payments; creating orders without viewing them.
    storePermissions({"view_dashboard", "manage_orders", "view_partners", "view_stock"});
    // Comes after `storePermissions`, so the tree is built from the restricted set.
    start(1300);
    auto* side = shown<SideNavigationBar>(window, "side_navigation_bar");
    ASSERT_NE(side, nullptr);
    // A reference to the side bar's own list; the pointers found in it hold because nothing here
    // navigates or rebuilds the tree.
    const QList<NavEntry>& tree = side->tree();
    EXPECT_EQ(find(tree, "nav.accounting"), nullptr);
    EXPECT_EQ(find(tree, "nav.reports"), nullptr);
    EXPECT_EQ(find(tree, "nav.products_services"), nullptr);
    ASSERT_NE(find(tree, "nav.sales"), nullptr);
    // A group stays as long as one child is allowed: the sales keep the order form and the
    // customers, though the order lists are gone.
    EXPECT_EQ(labels(find(tree, "nav.sales")->children),
              (QStringList{"nav.new_order", "nav.customers"}));
    EXPECT_EQ(labels(find(tree, "nav.purchases")->children), QStringList{"nav.suppliers"});
    // The footer is always there.
    EXPECT_NE(shown<NavItem>(side, "nav_item_nav.users"), nullptr);
}

TEST_F(ShellFramesTest, TheCurrentPageIsHighlightedByRouteAndDeliveryType) {
    start(1300);
    go("/delivery/outgoing");
    auto* side = shown<SideNavigationBar>(window, "side_navigation_bar");
    ASSERT_NE(side, nullptr);
    // Both links belong to the deliveries and differ only by type, so the highlight has to look at
    // more than the route's name.
    auto* shipments = side->findChild<NavItem*>("nav_item_nav.shipments");
    auto* receipts = side->findChild<NavItem*>("nav_item_nav.receipts");
    ASSERT_TRUE(shipments && receipts);
    EXPECT_TRUE(shipments->isCurrent());
    EXPECT_FALSE(receipts->isCurrent());
    EXPECT_TRUE(side->groupExpanded("nav.stock"));
    EXPECT_FALSE(side->groupExpanded("nav.sales"));

    // The user opens the sales group; it stays open while the page stays outside it.
    QTest::mouseClick(side->findChild<NavItem*>("nav_group_tile_nav.sales"), Qt::LeftButton);
    // The current page moves within the stock group, which must not fold the sales group just
    // opened by hand.
    go("/delivery/incoming");
    EXPECT_TRUE(side->groupExpanded("nav.sales"));
    // Looked up again because a navigation rebuilds the tree, and the earlier pointer may lead to
    // a deleted item.
    receipts = side->findChild<NavItem*>("nav_item_nav.receipts");
    ASSERT_NE(receipts, nullptr);
    EXPECT_TRUE(receipts->isCurrent());

    // A click on a link goes there.
    QTest::mouseClick(side->findChild<NavItem*>("nav_item_nav.invoices"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/mydocuments/invoices");
}

// In the default window the tree scrolls: a navigation rebuilds it where it was, so the item
// under the pointer is the one the next click opens; opening a group folds the one open before
// and brings the opened one into view.
TEST_F(ShellFramesTest, TheSideBarStaysPutAcrossNavigationsAndOpensOneGroupAtATime) {
    start(1280);
    // The fixture opens the window 800 high; at 720 the tree no longer fits and has to scroll.
    window->resize(1280, 720);
    settleWidgets();
    go("/mydocuments/invoices");
    auto* side = shown<SideNavigationBar>(window, "side_navigation_bar");
    ASSERT_NE(side, nullptr);
    auto* scroll = side->findChild<QScrollArea*>("nav_tree_scroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Without a scroll range the position checks below would pass whatever the side bar did.
    ASSERT_GT(bar->maximum(), 0) << "the tree fits: nothing to keep";
    bar->setValue(bar->maximum());
    settleWidgets();
    // Read back from the bar rather than assumed, as the position each navigation has to restore.
    const int scrolled = bar->value();
    // Finds the item afresh each time, since the one clicked may be replaced by the rebuild.
    const auto item = [&](const char* key) {
        return shown<NavItem>(window, QStringLiteral("nav_item_") + QLatin1String(key));
    };
    // The item's rectangle in window coordinates, which can be compared across rebuilds. An item
    // that is not shown gives a default `QRect`, which is not valid, so the check on `before`
    // catches it.
    const auto place = [&](const char* key) {
        NavItem* it = item(key);
        return it ? QRect(it->mapTo(window, QPoint(0, 0)), it->size()) : QRect();
    };
    // Each click lands where the user aimed, one after the other, without moving the pointer's
    // target.
    for (const char* key : {"nav.coupons", "nav.customers", "nav.sales_journal", "nav.coupons"}) {
        SCOPED_TRACE(key);
        // The keys end on the one they began with, so going back to an item already visited is
        // covered as well.
        const QRect before = place(key);
        ASSERT_TRUE(before.isValid());
        ASSERT_TRUE(
            QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size())
                .contains(before));
        // The click goes to whatever lies under the pointer.
        QWidget* under = window->childAt(before.center());
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, before.center()));
        settleWidgets();
        ASSERT_NE(item(key), nullptr);
        EXPECT_TRUE(item(key)->isCurrent());
        EXPECT_EQ(bar->value(), scrolled);
        // Checked beside the scroll value: a tree whose groups changed height could keep the same
        // value and still move its rows.
        EXPECT_EQ(place(key), before);
        // The same spot still leads to the same entry, so a second click without moving the
        // pointer opens what the user sees.
        EXPECT_EQ(window->childAt(before.center()), item(key));
    }

    // Opening another group folds the sales group and shows the opened one's tile.
    auto* stock = shown<NavItem>(window, "nav_group_tile_nav.stock");
    ASSERT_NE(stock, nullptr);
    QTest::mouseClick(stock, Qt::LeftButton);
    settleWidgets();
    EXPECT_TRUE(side->groupExpanded("nav.stock"));
    EXPECT_FALSE(side->groupExpanded("nav.sales"));
    // Taken after the click, then compared with the tile in the same window coordinates: the whole
    // tile has to lie inside, not just a part of it.
    const QRect viewport(scroll->viewport()->mapTo(window, QPoint(0, 0)),
                         scroll->viewport()->size());
    EXPECT_TRUE(viewport.contains(QRect(stock->mapTo(window, QPoint(0, 0)), stock->size())));
    // Folded by the user, the sales group stays so while the page stays inside it.
    go("/mydocuments/invoices");
    EXPECT_FALSE(side->groupExpanded("nav.sales"));
    EXPECT_TRUE(side->groupExpanded("nav.stock"));

    // With its scroll bar shown the rows narrow beside it, right to left as left to right.
    for (const char* language : {"ar", "fr"}) {
        SCOPED_TRACE(language);
        switchLanguage(QString::fromLatin1(language));
        settleWidgets();
        // The rows are measured only with the bar on screen; hidden, it would take no room and
        // prove nothing about the overlap.
        ASSERT_TRUE(bar->isVisible());
        // Measured again for each language, since a right-to-left layout puts the scroll bar on
        // the other side.
        const QRect view(scroll->viewport()->mapTo(window, QPoint(0, 0)),
                         scroll->viewport()->size());
        const QRect barRect(bar->mapTo(window, QPoint(0, 0)), bar->size());
        // Counts the rows really measured; the check after the loop fails if nearly all were
        // hidden.
        int rows = 0;
        for (NavItem* row : scroll->widget()->findChildren<NavItem*>()) {
            // A hidden row is left out of the layout, so its geometry says nothing about what the
            // user sees.
            if (!row->isVisible()) continue;
            ++rows;
            const QRect r(row->mapTo(window, QPoint(0, 0)), row->size());
            EXPECT_GE(r.left(), view.left()) << row->objectName().toStdString();
            EXPECT_LE(r.right(), view.right()) << row->objectName().toStdString();
            EXPECT_FALSE(r.intersects(barRect)) << row->objectName().toStdString();
        }
        EXPECT_GT(rows, 8);
    }
}

TEST_F(ShellFramesTest, TheUnreadBadgeShowsTheCountUpTo99Plus) {
    // Built on its own, outside any side bar, to test the badge text alone.
    NavItem item(NavEntry{.labelKey = "nav.notifications", .routeName = "notifications"}, false,
                 false);
    for (const auto& [count, text] : {std::pair<qint64, const char*>{0, ""},
                                      {1, "1"},
                                      {99, "99"},
                                      {100, "99+"},
                                      {150, "99+"}}) {
        // Zero gives no text at all, 99 is still written out, and from 100 the text stays "99+",
        // as for 150.
        item.setCount(count);
        EXPECT_EQ(item.badgeText(), text) << count;
    }
    start(1300);
    services->bus.fireEvent(
        NotificationReceivedEvent(AppNotification({.id = 5, .title = "New order"})));
    settleWidgets();
    auto* footer = shown<NavItem>(window, "nav_item_nav.notifications");
    ASSERT_NE(footer, nullptr);
    // One event takes the count from nothing to 1, so the badge follows the notifications without
    // a navigation.
    EXPECT_EQ(footer->badgeText(), "1");
}

TEST_F(ShellFramesTest, BottomBarSlotsSitAroundTheQuickAddButton) {
    // The last tab has no route: it opens the drawer, so no page can match it by name.
    const QList<BottomTab> four{{"nav.home_short", ShellIcon::dashboard, "dashboard"},
                                {"nav.sales_short", ShellIcon::receipt, "ventes"},
                                {"nav.stock", ShellIcon::inventory, "stock_status"},
                                {"nav.more", ShellIcon::menu}};
    struct Case {
        bool quickAdd;
        const char* page;
        int current;
    };
    for (const Case& c :
         {Case{true, "dashboard", 0}, Case{true, "ventes", 1}, Case{true, "stock_status", 3},
          Case{true, "invoices", 2}, Case{false, "invoices", 3}, Case{false, "ventes", 1}}) {
        // With the button, slot 2 is taken and the tabs from index 2 on move one to the right:
        // "stock_status" is tab 2 and sits in slot 3. A page matching no tab marks slot 2 when the
        // button is there, else slot 3, the "more" tab; "invoices" shows both.
        const BottomBarSlots around = bottomBarSlots(four, c.quickAdd, c.page);
        EXPECT_EQ(around.current, c.current) << c.page << c.quickAdd;
        // -1 means there is no quick-add slot.
        EXPECT_EQ(around.quickAdd, c.quickAdd ? 2 : -1);
    }
    const BottomBarSlots around = bottomBarSlots(four, true, "dashboard");
    // The button's own slot holds no tab, and the slots after it give tabs 2 and 3 of the list.
    EXPECT_EQ(around.tabAt(2), std::nullopt);
    EXPECT_EQ(around.tabAt(3)->labelKey, "nav.stock");
    EXPECT_EQ(around.tabAt(4)->labelKey, "nav.more");

    // On the phone: a page that is no tab marks the quick-add slot; a tab goes to its route.
    start(400);
    go("/mydocuments/invoices");
    auto* bar = shown<QWidget>(window, "root_bottom_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("currentSlot").toInt(), 2);
    ASSERT_NE(shown<QWidget>(bar, "quick_add_button"), nullptr);
    QTest::mouseClick(shown<QToolButton>(bar, "bottom_tab_nav.sales_short"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/mydocuments/ventes");
    // Fetched again after the navigation, as the earlier bar may have been replaced.
    bar = shown<QWidget>(window, "root_bottom_bar");
    EXPECT_EQ(bar->property("currentSlot").toInt(), 1);
    // "More" opens the drawer with the side bar.
    QTest::mouseClick(shown<QToolButton>(bar, "bottom_tab_nav.more"), Qt::LeftButton);
    settleWidgets();
    auto* compact = qobject_cast<RootCompact*>(root()->frame());
    ASSERT_NE(compact, nullptr);
    EXPECT_TRUE(compact->isDrawerOpen());
    // Following a link in the drawer has to close it too, or it would stay over the page just
    // opened.
    QTest::mouseClick(compact->findChild<NavItem*>("nav_item_nav.invoices"), Qt::LeftButton);
    settleWidgets();
    EXPECT_FALSE(compact->isDrawerOpen());
    EXPECT_EQ(at(), "/mydocuments/invoices");
}

TEST_F(ShellFramesTest, TheBottomBarFollowsProfileAndPermissions) {
    start(400, BusinessProfile::service);
    // A service business has no stock page, so the products tab is there and the stock tab is not.
    EXPECT_NE(shown<QToolButton>(window, "bottom_tab_nav.products_short"), nullptr);
    EXPECT_EQ(shown<QToolButton>(window, "bottom_tab_nav.stock"), nullptr);
}

TEST_F(ShellFramesTest, WithOnlyTheMoreTabLeftThereIsNoBottomBar) {
    storePermissions({"view_partners"});
    start(400, BusinessProfile::store);
    // The "more" tab only opens the drawer, which the top bar's menu button does as well, so a bar
    // with that tab alone is left out.
    EXPECT_EQ(shown<QWidget>(window, "root_bottom_bar"), nullptr);
    EXPECT_NE(shown<QWidget>(window, "root_top_bar"), nullptr);
}

// The version tag, a toast, a snack bar and a banner stand under the page in the default window,
// never over one of its controls or figures; gone, they give the page its room back.
TEST_F(ShellFramesTest, MessagesAndTheVersionTagNeverCoverThePage) {
    start(1280);
    // Where a widget shows in the window: its rectangle, cut by each of its parents.
    const auto shownRect = [this](const QWidget* w) {
        // Starts from the full rectangle and cuts it by every parent below the window. A row
        // scrolled out of its view ends up empty, although its own geometry looks normal. The
        // window's own edge is not applied here; a later check covers it for the messages.
        QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        return r;
    };
    struct Case {
        int width;
        const char* location;
    };
    // The desktop frame with its version tag, and the tablet's (without tag).
    for (const Case& c : {Case{1280, "/dashboard"}, Case{1280, "/mydocuments/invoices"},
                          Case{1280, "/products"}, Case{800, "/mydocuments/invoices"}}) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.location);
        // Sized directly because the fixture's `resize` sets a height of 800, and this test needs
        // the lower window, where room is short.
        window->resize(c.width, 720);
        settleWidgets();
        go(c.location);
        // Measured before any message is shown, as the height to come back to once they are gone.
        const int pageHeight = router->currentPage()->height();
        // A toast, a snack bar and a banner are raised together, so the page has to make room for
        // all three at once.
        UIHelper::showToastMessage(QStringLiteral("Commande #7 supprimée"));
        UIHelper::showSuccessSnackBar(QStringLiteral("Commande créée"));
        SnackBarWidget::show(router->currentPage(), QStringLiteral("Paiement enregistré"),
                             SnackBarType::success);
        settleWidgets();
        QList<QWidget*> messages{shown<QWidget>(window, "toast"),
                                 shown<QWidget>(window, "snack_bar_frame"),
                                 shown<QWidget>(window, "banner_success")};
        // The tag belongs to the desktop frame, which starts above 1024; asking for it at 800
        // would put a null in the list.
        if (c.width > 1024) messages << shown<QWidget>(window, "version_tag");
        for (QWidget* m : messages) ASSERT_NE(m, nullptr);
        int checked = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Buttons, labels and line edits are what the user reads or presses. Plain containers
            // are skipped, since those holding the messages overlap them by nature.
            if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) ||
                                     qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w)))
                continue;
            // The messages' own labels and buttons lie inside them and would count as covered.
            if (std::any_of(messages.begin(), messages.end(),
                            [w](QWidget* m) { return m == w || m->isAncestorOf(w); }))
                continue;
            const QRect r = shownRect(w);
            // Scrolled or clipped away entirely, so there is nothing to cover.
            if (r.isEmpty()) continue;
            ++checked;
            for (QWidget* m : messages)
                EXPECT_FALSE(shownRect(m).intersects(r))
                    << m->objectName().toStdString() << " covers " << w->objectName().toStdString();
        }
        // Guards against a page that shows almost nothing, for which the loop above would pass
        // without testing much.
        EXPECT_GT(checked, 6);
        // A message pushed outside the window would cover nothing either, so each one must also be
        // fully inside.
        for (QWidget* m : messages) EXPECT_TRUE(window->rect().contains(shownRect(m)));
        timer.advance(UIHelper::kToastMs);
        settleWidgets();
        EXPECT_EQ(shown<QWidget>(window, "toast"), nullptr);
        EXPECT_EQ(shown<QWidget>(window, "snack_bar_frame"), nullptr);
        // Polled rather than read once, because the page may get its room back later than the
        // messages disappear.
        EXPECT_TRUE(waitUntil([&] { return router->currentPage()->height() == pageHeight; }))
            << router->currentPage()->height() << " for " << pageHeight;
    }
}

TEST_F(ShellFramesTest, DomainEventsBecomeFiveSecondToasts) {
    start(1300);
    BusService& bus = services->bus;
    bus.fireEvent(ProductDeletedEvent(ProductModel(ProductModel::Fields{.id = 12})));
    // A partner without a name still gets its toast, with the name left empty.
    bus.fireEvent(PartnerDeletedEvent(PartnerModel(PartnerModel::Fields{})));
    bus.fireEvent(PartnerDeletedEvent(PartnerModel(PartnerModel::Fields{.lastName = "Saidi"})));
    // The toast carries the id of the order, 8, as this line has no id of its own set.
    bus.fireEvent(OrderLineDeletedEvent(OrderLineModel(OrderLineModel::Fields{.orderId = 8})));
    bus.fireEvent(InvoiceCancelledEvent(InvoiceModel(InvoiceModel::Fields{.id = 3})));
    settleWidgets();
    EXPECT_EQ(toasts(), (QStringList{translate("toast.variant_deleted", {{"id", "12"}}),
                                     translate("toast.partner_deleted", {{"name", ""}}),
                                     translate("toast.partner_deleted", {{"name", "Saidi"}}),
                                     translate("toast.order_line_deleted", {{"id", "8"}}),
                                     translate("toast.invoice_cancelled", {{"id", "3"}})}));
    // One millisecond short of the five seconds, all the toasts are still there; the next one ends
    // them together, since the timer did not move while they were added.
    timer.advance(4999);
    EXPECT_EQ(toasts().size(), 5);
    timer.advance(1);
    settleWidgets();
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ShellFramesTest, APushedNotificationIsATwelveSecondToastThatOpensIt) {
    start(1300);
    // Unlike the domain events above, this toast lasts 12000 ms: it is still there at 11999 and
    // gone one later.
    services->bus.fireEvent(
        NotificationReceivedEvent(AppNotification({.id = 9,
                                                   .type = "seller_payment_requested",
                                                   .title = "Payment asked",
                                                   .body = "Seller PAY-7",
                                                   .data = {{"seller_payment_code", "PAY-7"}}})));
    settleWidgets();
    QList<QWidget*> shownToasts = ToastOverlay::of(window)->toasts();
    ASSERT_EQ(shownToasts.size(), 1);
    EXPECT_EQ(shownToasts[0]->objectName(), "toast_notice");
    timer.advance(11999);
    EXPECT_EQ(ToastOverlay::of(window)->toasts().size(), 1);
    timer.advance(1);
    settleWidgets();
    EXPECT_TRUE(ToastOverlay::of(window)->toasts().isEmpty());

    // Tapped: dismissed and opened.
    services->bus.fireEvent(NotificationReceivedEvent(AppNotification(
        {.id = 10, .title = "Payment asked", .data = {{"seller_payment_code", "PAY-8"}}})));
    settleWidgets();
    // The list is read again: the widget from the first notification has been dismissed since.
    shownToasts = ToastOverlay::of(window)->toasts();
    ASSERT_EQ(shownToasts.size(), 1);
    QTest::mouseClick(shownToasts[0], Qt::LeftButton);
    settleWidgets();
    EXPECT_TRUE(ToastOverlay::of(window)->toasts().isEmpty());
    // The payment code in the data is enough to find the page; this notification sets no type.
    EXPECT_EQ(at(), "/payments/PAY-8");
    // Two arrived and one was tapped: 2 - 1 = 1. Running out of time does not mark the first as
    // read.
    EXPECT_EQ(notifier().state().unread, 1) << "the tapped one is read, the first is not";
}

TEST_F(ShellFramesTest, ACompanyWipedElsewhereWaitsForTheDialogThenGoesToOnboarding) {
    start(1300);
    // As the wipe does: the context is set back to a first start before the event.
    const auto wiped = [this](bool byThisDevice) {
        await(context().reinit());
        // The flag tells who wiped. From this device the shell moves on at once; from elsewhere
        // the user is told first.
        services->bus.fireEvent(CompanyWipedEvent(byThisDevice));
    };
    go("/mydocuments/invoices");
    wiped(true);
    settleWidgets();
    EXPECT_EQ(at(), "/onboarding");
    EXPECT_EQ(dialog("company_wiped_dialog"), nullptr);

    // Set up again, then wiped from another device.
    initializeCompany();
    go("/mydocuments/invoices");
    ASSERT_EQ(at(), "/mydocuments/invoices");
    wiped(false);
    settleWidgets();
    auto* shownDialog = dialog<AppDialog>("company_wiped_dialog");
    ASSERT_NE(shownDialog, nullptr);
    // The page stays behind the dialog until the user confirms, so the move to the onboarding does
    // not come without an explanation.
    EXPECT_EQ(at(), "/mydocuments/invoices");
    QTest::mouseClick(shownDialog->findChild<QPushButton*>("company_wiped_ok"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/onboarding");
}

TEST_F(ShellFramesTest, WithoutAProfileTheUserIsAskedOnceTheShellIsShown) {
    // An empty profile makes the fixture skip setting one, as for a company that has not chosen
    // yet.
    start(1300, std::nullopt);
    ASSERT_TRUE(waitFor([this] { return dialog("business_profile_dialog") != nullptr; }));
    closeDialogs();
    // The window goes before the router, in the order `TearDown` uses, because its host was built
    // on a reference to that router. The `QPointer`s become null by themselves, and `start` then
    // fills them again.
    delete window.data();
    delete router.data();
    services->businessProfile.setBusinessProfile(BusinessProfile::store);
    start(1300);
    // Gives a dialog opened late the time to appear, so that its absence means something.
    settleWidgets();
    EXPECT_EQ(dialog("business_profile_dialog"), nullptr);
}

TEST_F(ShellFramesTest, TheThemeIsReadFromTheContextAndSavedOnce) {
    // A stored name that matches no mode falls back to the system's theme.
    context().context()->theme = QStringLiteral("sepia");
    ThemeModeNotifier::instance().startFrom(context());
    EXPECT_EQ(ThemeModeNotifier::instance().mode(), ThemeMode::system);
    await(ThemeModeNotifier::instance().set(ThemeMode::dark, context()));
    EXPECT_EQ(ThemeModeNotifier::instance().mode(), ThemeMode::dark);
    // Loads the context again, so the value compared below comes from what was saved and not from
    // the object `set` had changed.
    await(context().init());
    EXPECT_EQ(context().context()->theme, "dark") << "saved before set completed";
    // The notifier is shared by the whole process, so the dark mode is undone here for the tests
    // that follow.
    ThemeModeNotifier::instance().setMode(ThemeMode::light);
}

}  // namespace
