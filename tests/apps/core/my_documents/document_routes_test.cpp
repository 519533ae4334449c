/*
 * Goes through the documents area by its routes and checks where each path ends, which page is
 * built and what its list shows. Every test calls start() first, then go() with a path, and
 * recognises pages by the object names of their widgets. Orders and permissions that a page
 * depends on are stored before start(). The order lists load asynchronously, so their cells are
 * read only once settled() has reported the end of a load.
 */
#include "apps/core/my_documents/componenets/my_documents_view.h"
#include "core/components/ui_helper/ui_helper.h"
#include "tests/apps/core/my_documents/documents_fixture.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

using namespace kordavel;
using namespace kordavel::test;

namespace {

using DocumentRoutes = DocumentsFixture;

// Every list of the area is its own page, and each name asks for its permission.
TEST_F(DocumentRoutes, EachPathBuildsItsPageUnderItsPermission) {
    struct Case {
        const char* path;
        const char* page;
    };
    // The three order paths build the same page, so this table cannot tell which orders they list;
    // TheOrderRoutesListTheirTypeAndTheSwitchStaysOnTheRoute checks that.
    const Case cases[] = {
        {"/mydocuments", "my_documents_page"},
        {"/mydocuments/orders", "order_list_page"},
        {"/mydocuments/ventes", "order_list_page"},
        {"/mydocuments/achats", "order_list_page"},
        {"/mydocuments/quotes", "quote_list_page"},
        {"/mydocuments/sales_journal", "sales_journal_page"},
        {"/mydocuments/invoices", "invoice_list_page"},
        {"/mydocuments/tickets", "ticket_list_page"},
    };
    start();
    for (const Case& c : cases) {
        // go() gives back the path where the router ended, so a redirect to "/no-access" would
        // fail here even if some page was built.
        EXPECT_EQ(go(QString::fromLatin1(c.path)).toStdString(), c.path);
        EXPECT_NE(find<QWidget>(QString::fromLatin1(c.page)), nullptr) << c.path;
    }
}

// A member who may see invoices and tickets only reaches those two lists.
TEST_F(DocumentRoutes, AMemberReachesOnlyTheListsItsRoleAllows) {
    // Called without the true flag that SetUp() passes, so only the two named permissions count.
    // It comes before start() so that the router works with them from the first path on.
    storePermissions({QStringLiteral("view_invoices"), QStringLiteral("view_tickets")});
    start();
    for (const char* path : {"/mydocuments/invoices", "/mydocuments/tickets"})
        EXPECT_EQ(go(QString::fromLatin1(path)).toStdString(), path);
    for (const char* path :
         {"/mydocuments", "/mydocuments/orders", "/mydocuments/achats", "/mydocuments/quotes",
          "/mydocuments/sales_journal", "/mydocuments/order_new"})
        EXPECT_EQ(go(QString::fromLatin1(path)).toStdString(), "/no-access") << path;
}

// "12abc" begins with digits, so a conversion that stopped at the first letter would open order
// 12. In the second path "%2F" is an encoded slash, which makes the id "/../x" while it stays one
// segment of the route.
TEST_F(DocumentRoutes, AnIdThatIsNoNumberShowsNotFound) {
    start();
    go(QStringLiteral("/mydocuments/order_edit/12abc"));
    EXPECT_NE(find<QWidget>(QStringLiteral("not_found_page")), nullptr);
    go(QStringLiteral("/mydocuments/quote_edit/%2F..%2Fx"));
    EXPECT_NE(find<QWidget>(QStringLiteral("not_found_page")), nullptr);
}

// The wrappers pick the phone page up to 480, the tablet page up to 1024, the desktop above, and
// build the other one when the window crosses a breakpoint.
TEST_F(DocumentRoutes, WrappersPickTheirDevicePageByTheWindowsWidth) {
    start();
    struct Case {
        const char* path;
        const char* prefix;
    };
    // The four widths sit on both sides of each breakpoint: 480 is the last mobile width and 481
    // the first tablet one, 1024 the last tablet width and 1025 the first desktop one. go() runs
    // once per path, so the later pages come from resizing alone. From the second path on, the
    // window is still 1025 wide when the page is first built.
    for (const Case& c :
         {Case{"/mydocuments/orders", "order_list"}, Case{"/mydocuments/invoices", "invoice_list"},
          Case{"/mydocuments/tickets", "ticket_list"}, Case{"/mydocuments/quotes", "quote_list"},
          Case{"/mydocuments", "my_documents"}}) {
        go(QString::fromLatin1(c.path));
        for (const auto& [width, device] : QList<QPair<int, const char*>>{
                 {480, "mobile"}, {481, "tablet"}, {1024, "tablet"}, {1025, "desktop"}}) {
            resize(width);
            const QString name =
                QStringLiteral("%1_%2").arg(QLatin1String(c.prefix), QLatin1String(device));
            EXPECT_NE(find<QWidget>(name), nullptr) << c.path << " at " << width;
        }
    }
}

TEST_F(DocumentRoutes, TheSystemBackActionStaysOnTheLists) {
    start();
    for (const char* path :
         {"/mydocuments/orders", "/mydocuments/invoices", "/mydocuments/tickets", "/mydocuments"}) {
        // Coming from the dashboard by push() gives a back action somewhere to go, so staying on
        // the list is a result and not just the lack of a history.
        go(QStringLiteral("/dashboard"));
        router->push(QString::fromLatin1(path));
        settleWidgets();
        QWidget* page = router->currentPage();
        ASSERT_NE(page, nullptr);
        // sendEvent() delivers at once and leaves the event with its caller, so it can live on the
        // stack and be asked afterwards. QWidget's default key handler ignores a key press, hence
        // an accepted event means that something handled it.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QApplication::sendEvent(page, &back);
        settleWidgets();
        EXPECT_TRUE(back.isAccepted()) << path;
        EXPECT_EQ(at(), QString::fromLatin1(path));
    }
}

TEST_F(DocumentRoutes, TheHubsSecondSampleRowSaysWhatWasTapped) {
    start();
    go(QStringLiteral("/mydocuments"));
    auto* first = find<QWidget>(QStringLiteral("my_documents_row_0"));
    auto* second = find<QWidget>(QStringLiteral("my_documents_row_1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("my_documents_title_1"))->text(), "Fac/1/2024");
    // The silent row is clicked first: after a click on the second row its message would still be
    // current and hide what the first one does.
    QTest::mouseClick(first, Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
    QTest::mouseClick(second, Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(UIHelper::currentSnackBar(), "Clicked on: Fac/1/2024");
}

// "orders" lists the sales as "ventes" does; "achats" the purchases, with its switch on
// "Purchases", and the switch lists the sales without moving, "New order" then a sale order.
TEST_F(DocumentRoutes, TheOrderRoutesListTheirTypeAndTheSwitchStaysOnTheRoute) {
    // One order of each type is stored, so the single reference in column 0 tells which type the
    // page has loaded.
    order(QStringLiteral("CMD/1/2026"), OrderStatus::draft, OrderType::sell, seed.customer);
    order(QStringLiteral("ACH/1/2026"), OrderStatus::draft, OrderType::buy, seed.supplier);
    start();
    for (const char* path : {"/mydocuments/orders", "/mydocuments/ventes"}) {
        go(QString::fromLatin1(path));
        ASSERT_TRUE(settled(holder<OrderListHolder>()));
        EXPECT_EQ(column(0), QStringList{"CMD/1/2026"}) << path;
    }
    go(QStringLiteral("/mydocuments/achats"));
    auto& orders = holder<OrderListHolder>();
    ASSERT_TRUE(settled(orders));
    EXPECT_EQ(column(0), QStringList{"ACH/1/2026"});
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("order_type_buy"))->isChecked());
    // The switch starts another load on the same holder, so the list has to settle again before
    // its column is read.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("order_type_sell")), Qt::LeftButton);
    ASSERT_TRUE(settled(orders));
    EXPECT_EQ(column(0), QStringList{"CMD/1/2026"});
    EXPECT_EQ(at(), "/mydocuments/achats");
    // The new order takes its type from the switch and not from the route: the path is still
    // "achats", yet the editor opens with "type=sell".
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-cmdlist.add")), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/mydocuments/order_new?type=sell");
}

// A figure set against its cell's end stops short of it: the order's total and the date after
// it read as two cells, not one run of text.
TEST_F(DocumentRoutes, ATotalKeepsAGapBeforeTheDateAfterIt) {
    order(QStringLiteral("CMD/1/2026"), OrderStatus::draft, OrderType::sell, seed.customer);
    start();
    go(QStringLiteral("/mydocuments/orders"));
    ASSERT_TRUE(settled(holder<OrderListHolder>()));
    // The window can hold table views of pages that are not on show, so only a visible one is
    // taken.
    QTableView* table = nullptr;
    for (auto* view : window->findChildren<QTableView*>())
        if (view->isVisible()) table = view;
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* model = table->model();
    // The total is found by its right alignment, not by a fixed column number. If several columns
    // are aligned so, the last one wins; -1 remains when there is none and stops the test.
    int total = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) total = c;
    ASSERT_GE(total, 0);
    // visualRect() answers in viewport coordinates and the picture is taken of the viewport, so
    // the cell's coordinates address its pixels directly.
    const QRect cell = table->visualRect(model->index(0, total));
    const QImage picture = table->viewport()->grab().toImage();
    // The background is sampled in a corner above the text, so the check holds for whatever colour
    // the theme gives the row.
    const QColor ground = picture.pixelColor(cell.right() - 1, cell.top() + 3);
    // No ink in the last twelve pixels of the cell, over the text's height.
    int inked = 0;
    // QRect::right() is the last pixel column inside the cell, and the loop leaves it out. A cell
    // that starts at 100 and is 80 wide has right() 179, so x runs from 167 to 178.
    for (int x = cell.right() - 12; x < cell.right(); ++x)
        for (int y = cell.top() + 3; y < cell.bottom() - 3; ++y)
            if (picture.pixelColor(x, y) != ground) ++inked;
    EXPECT_EQ(inked, 0) << model->index(0, total).data().toString().toStdString();
}

}  // namespace
