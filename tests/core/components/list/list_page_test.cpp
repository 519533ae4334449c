#include "core/components/list/list_card_view.h"
#include "core/components/list/list_grid_view.h"
#include "core/components/list/list_table_view.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "tests/core/components/component_support.h"
#include "tests/core/components/list/list_page_fixture.h"
#include "tests/core/components/list/list_test_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTableView>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace kordavel::test {

void ListPageFixture::searchIn(const QString& text, const QString& field) {
    auto* search = find<QLineEdit>("list_search_field");
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    search->clear();
    list().onSearch(QString());
    QTest::keyClicks(search, text);
    auto* target = find<QPushButton>("list_search_target_" + field);
    ASSERT_NE(target, nullptr) << field.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
    loaded();
}

}  // namespace kordavel::test

namespace {

class ListPageTest : public ListPageFixture {
  protected:
    QTableView* table() { return find<QTableView>("list_table_view"); }
    ListHeaderView* header() { return qobject_cast<ListHeaderView*>(table()->horizontalHeader()); }
    void clickHeader(int section) {
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {},
                          header()->sectionRect(section).center());
        loaded();
    }
    QString text(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
};

}  // namespace

TEST_F(ListPageTest, SearchTargetsOpenOnTypingAndAChipFiltersWithTheTextTakenLiterally) {
    open(1280);
    EXPECT_EQ(holder->model().totalCount(), 25);
    auto* search = find<QLineEdit>("list_search_field");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QString::fromUtf8("Rechercher…"));
    // Blanks open nothing; Enter does nothing.
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "  ");
    EXPECT_EQ(find<QWidget>("list_search_targets"), nullptr);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(holder->generation(), 1);
    search->clear();

    // "%" matches itself, not everything.
    QTest::keyClicks(search, "%");
    auto* byName = find<QPushButton>("list_search_target_name");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->text(), "Rechercher dans : Nom");
    EXPECT_NE(find<QPushButton>("list_search_target_description"), nullptr);
    // Keyboard: Down goes into the targets, Enter chooses the one that has the focus.
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(byName->hasFocus());
    QTest::keyClick(byName, Qt::Key_Return);
    loaded();
    EXPECT_EQ(shownNames(), QStringList({"Savon 100%"}));
    EXPECT_EQ(text("list_chip_text_name"), "Nom : %");
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(find<QWidget>("list_search_targets"), nullptr);
    // The field with a filter is no longer offered.
    QTest::keyClicks(search, "_");
    EXPECT_EQ(find<QPushButton>("list_search_target_name"), nullptr);
    ASSERT_NE(find<QPushButton>("list_search_target_description"), nullptr);
    // A tap elsewhere in the page closes the targets.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(find<QWidget>("list_search_targets"), nullptr);

    // Closing the chip lists everything again; "_" matches itself too.
    QTest::mouseClick(find<QToolButton>("list_chip_close_name"), Qt::LeftButton);
    loaded();
    EXPECT_EQ(holder->model().totalCount(), 25);
    EXPECT_EQ(find<QWidget>("list_chip_name"), nullptr);
    searchIn("_", "name");
    EXPECT_EQ(shownNames(), QStringList({"Savon_noir"}));
    // Two filters apply together.
    QTest::mouseClick(find<QToolButton>("list_chip_close_name"), Qt::LeftButton);
    loaded();
    searchIn("Savon", "name");
    EXPECT_EQ(holder->model().totalCount(), 3);
    searchIn("Description c", "description");
    EXPECT_EQ(shownNames(), QStringList({"Savon_noir"}));
}

TEST_F(ListPageTest, HeaderClicksRunTheSortCycleOnTheServicesKeys) {
    open(1280);
    ASSERT_NE(table(), nullptr);
    clickHeader(0);
    EXPECT_EQ(list().direction("name"), SortingDirection::Ascending);
    EXPECT_EQ(shownNames().first(), "Article 01");
    clickHeader(0);
    EXPECT_EQ(list().direction("name"), SortingDirection::Descending);
    EXPECT_EQ(shownNames().first(), "Savonnette");
    // Another column sorts descending first and takes the arrow.
    clickHeader(1);
    EXPECT_EQ(list().direction("name"), SortingDirection::None);
    EXPECT_EQ(list().direction("description"), SortingDirection::Descending);
    EXPECT_EQ(holder->model().items().first().description(), "Description z");
    // The type column is not sortable: a click changes nothing.
    const int loads = holder->generation();
    clickHeader(2);
    EXPECT_EQ(holder->generation(), loads);
    EXPECT_EQ(header()->model()->headerData(2, Qt::Horizontal).toString(), "Type");
}

TEST_F(ListPageTest, ThePagerAndThePageSizeSelectorOfTheTable) {
    open(1280);
    EXPECT_EQ(holder->model().rowCount(), 10);
    EXPECT_EQ(text("list_page_label"), "Page 1 sur 3");
    auto* first = find<QToolButton>("list_first_page");
    auto* previous = find<QToolButton>("list_previous_page");
    auto* next = find<QToolButton>("list_next_page");
    auto* last = find<QToolButton>("list_last_page");
    ASSERT_TRUE(first && previous && next && last);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(next->accessibleName(), "Page suivante");
    QTest::mouseClick(next, Qt::LeftButton);
    loaded();
    EXPECT_EQ(text("list_page_label"), "Page 2 sur 3");
    EXPECT_EQ(holder->lastQuery()->pageIndex, 1);
    QTest::mouseClick(last, Qt::LeftButton);
    loaded();
    EXPECT_EQ(holder->model().rowCount(), 5);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    QTest::mouseClick(previous, Qt::LeftButton);
    loaded();
    EXPECT_EQ(text("list_page_label"), "Page 2 sur 3");
    QTest::mouseClick(first, Qt::LeftButton);
    loaded();
    EXPECT_EQ(holder->model().items().first().name(), "Article 01");

    // 25 a page from the third: the first page of 25, and no pager (25 is not below 25).
    QTest::mouseClick(last, Qt::LeftButton);
    loaded();
    auto* size = find<QComboBox>("list_page_size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->currentText(), "10");
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Down);
    loaded();
    EXPECT_EQ(holder->lastQuery()->pageIndex, 0);
    EXPECT_EQ(holder->lastQuery()->pageSize, 25);
    EXPECT_EQ(holder->model().rowCount(), 25);
    EXPECT_EQ(find<QWidget>("list_pager_row"), nullptr);
}

TEST_F(ListPageTest, TickingRowsAndSelectAllInTheTableIsWhatTheHostGets) {
    open(1280);
    QTableView* view = table();
    ASSERT_NE(view, nullptr);
    // Keyboard: the first cell of a row, Space ticks it.
    view->setFocus();
    view->setCurrentIndex(holder->model().index(2, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(holder->model().selectedLoadedItems().size(), 1);
    EXPECT_EQ(holder->model().selectedLoadedItems().first().name(), "Article 03");
    auto* all = header()->selectAllBox();
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(all->accessibleName(), "Sélectionner toutes les lignes de cette page");
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(holder->model().selectedKeys().size(), 10);
    // The next page shows nothing ticked and an unticked header box.
    QTest::mouseClick(find<QToolButton>("list_next_page"), Qt::LeftButton);
    loaded();
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(holder->model().selectedLoadedItems().isEmpty());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(holder->model().selectedKeys().size(), 20);
    // Unticking the header unticks this page's rows only.
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(holder->model().selectedKeys().size(), 10);
    EXPECT_TRUE(holder->model().selectedLoadedItems().isEmpty());
}

TEST_F(ListPageTest, CardsShowTheRangeTheSortMenuAndSelectionByLongPress) {
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(30);
    open(400);
    auto* cards = find<ListCardView>("list_cards");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->rowCount(), 10);
    EXPECT_EQ(text("list_range"), QString::fromUtf8("1–10 sur 25"));
    EXPECT_EQ(text("list_card_page"), "1 / 3");
    // The sort menu lists the sortable columns only.
    QTest::mouseClick(find<QToolButton>("list_sort_button"), Qt::LeftButton);
    QMenu* menu = cards->sortMenu();
    ASSERT_TRUE(menu->isVisible());
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, QStringList({"Nom", "Description"}));
    menu->actions().first()->trigger();
    menu->hide();
    loaded();
    EXPECT_EQ(list().direction("name"), SortingDirection::Ascending);

    // Page 3 of 3: first 21, last 25; next disabled.
    QTest::mouseClick(find<QToolButton>("list_card_next"), Qt::LeftButton);
    loaded();
    QTest::mouseClick(find<QToolButton>("list_card_next"), Qt::LeftButton);
    loaded();
    EXPECT_EQ(text("list_range"), QString::fromUtf8("21–25 sur 25"));
    EXPECT_EQ(text("list_card_page"), "3 / 3");
    EXPECT_FALSE(find<QToolButton>("list_card_next")->isEnabled());
    EXPECT_TRUE(find<QToolButton>("list_card_previous")->isEnabled());

    // A tap on a card does nothing; a long press selects it and shows the selection bar.
    QWidget* card = find<QWidget>("list_card_1");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    EXPECT_EQ(find<QWidget>("list_selection_bar"), nullptr);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().selectionCount() == 1; }, 2000));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    EXPECT_NE(find<QWidget>("list_selection_bar"), nullptr);
    EXPECT_EQ(text("list_selection_count"), QString::fromUtf8("<b>1</b> sélectionné(s)"));
    EXPECT_NE(find<QCheckBox>("list_card_tick_0"), nullptr);
    // While the bar is shown a tap ticks; "All" ticks the page.
    QWidget* other = find<QWidget>("list_card_3");
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() / 2, 8));
    EXPECT_EQ(list().selectionCount(), 2);
    auto* allButton = find<QPushButton>("list_select_all_button");
    EXPECT_EQ(allButton->text(), "Tout");
    QTest::mouseClick(allButton, Qt::LeftButton);
    EXPECT_EQ(list().selectionCount(), 5);
    EXPECT_EQ(allButton->text(), "Aucun");
    // The close button ends the selection.
    QTest::mouseClick(find<QToolButton>("list_selection_close"), Qt::LeftButton);
    EXPECT_EQ(list().selectionCount(), 0);
    EXPECT_EQ(find<QWidget>("list_selection_bar"), nullptr);
    EXPECT_NE(find<QWidget>("list_range_line"), nullptr);
    // The select button turns selection mode on without ticking anything.
    QTest::mouseClick(find<QToolButton>("list_select_button"), Qt::LeftButton);
    EXPECT_NE(find<QWidget>("list_selection_bar"), nullptr);
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(800);
}

TEST_F(ListPageTest, TwoColumnsOfCardsAndTheEmptyPlaceholder) {
    open(900, 800, {.pageSize = 5, .pageSizeOptions = {5, 10}, .multiselect = true});
    auto* cards = find<ListCardView>("list_card_columns");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->columns(), 2);
    EXPECT_EQ(cards->cards().size(), 5);
    EXPECT_EQ(cards->rowCount(), 3);
    // The card places its columns by role: the name as title, the variants' count trailing.
    EXPECT_EQ(text("list_card_0_name"), "Article 01");
    EXPECT_NE(find<QLabel>("list_card_0_variants"), nullptr);
    EXPECT_NE(find<QToolButton>("list_action_open_0"), nullptr);

    searchIn("introuvable", "name");
    EXPECT_EQ(holder->model().rowCount(), 0);
    auto* empty = find<QLabel>("empty_list_title");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QString::fromUtf8("Aucun élément trouvé."));
    // The search bar and its chip stay; the range line and the pager go.
    EXPECT_NE(find<QWidget>("list_chip_name"), nullptr);
    EXPECT_EQ(find<QWidget>("list_range_line"), nullptr);
    EXPECT_EQ(find<QWidget>("list_pager_line"), nullptr);
}

TEST_F(ListPageTest, SwitchingLayoutsKeepsTheSearchTheChipsTheSortAndThePage) {
    open(1280);
    searchIn("Article", "name");
    clickHeader(0);
    clickHeader(0);
    // Typing goes back to the first page: the text is typed, then the next page chosen.
    QTest::keyClicks(find<QLineEdit>("list_search_field"), "Desc");
    QTest::mouseClick(find<QToolButton>("list_next_page"), Qt::LeftButton);
    loaded();
    const ListState before = list().state();
    const int loads = holder->generation();

    resize(400);
    ASSERT_NE(find<ListCardView>("list_cards"), nullptr);
    EXPECT_EQ(find<QLineEdit>("list_search_field")->text(), "Desc");
    EXPECT_NE(find<QWidget>("list_chip_name"), nullptr);
    EXPECT_EQ(text("list_card_page"), "2 / 3");
    resize(1280);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(list().state(), before);
    // No layout reloads anything.
    EXPECT_EQ(holder->generation(), loads);
    EXPECT_EQ(text("list_page_label"), "Page 2 sur 3");
    EXPECT_EQ(list().direction("name"), SortingDirection::Descending);
}

TEST_F(ListPageTest, AnOvertakenAnswerIsDroppedAndAFailureIsShownWithTheLoadingFlagCleared) {
    open(1280);
    QSignalSpy resets(&holder->model(), &QAbstractItemModel::modelReset);
    ListQuery second = *holder->lastQuery();
    second.filters = {{"name", "Savon"}};
    ListQuery first = second;
    first.filters = {{"name", "Article"}};
    holder->load(first);
    holder->load(second);
    loaded();
    // The first answer came back first and was dropped: one page shown, the newer one.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(holder->model().totalCount(), 3);

    // The table gone from under the service: the failure reaches the page as text.
    await(db().execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalogAway\""));
    holder->reload();
    loaded();
    EXPECT_FALSE(holder->loadState().loading);
    EXPECT_FALSE(holder->loadState().error.isEmpty());
    auto* error = find<QLabel>("catalogue_list_error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), holder->loadState().error);
    // What was on screen stays.
    EXPECT_EQ(holder->model().totalCount(), 3);
    await(db().execute("ALTER TABLE \"ProductCatalogAway\" RENAME TO \"ProductCatalog\""));
    holder->reload();
    loaded();
    EXPECT_EQ(find<QLabel>("catalogue_list_error"), nullptr);
}

TEST_F(ListPageTest, AChangeOfTheCataloguesReloadsThePageOnce) {
    open(1280);
    const int loads = holder->generation();
    await(
        db().execute("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", "
                     "\"UnitOfMesure\") VALUES ('Aaa nouveau', 'storable', 'unit')"));
    // The quiet time of the changes runs on a clock the test moves.
    ManualUiTimer clock;
    UIHelper::setTimer(&clock);
    const auto realClock = qScopeGuard([] { UIHelper::setTimer(nullptr); });
    for (int i = 0; i < 3; ++i) services->bus.fireEvent(DataChangedEvent({"product_catalog"}));
    services->bus.fireEvent(DataChangedEvent({"invoice"}));
    settleWidgets();
    clock.advance(399);
    settleWidgets();
    EXPECT_EQ(holder->generation(), loads);
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder->generation() > loads; }, 3000));
    loaded();
    clock.advance(1000);
    loaded();
    EXPECT_EQ(holder->generation(), loads + 1);
    EXPECT_EQ(holder->model().totalCount(), 26);
}

TEST_F(ListPageTest, TheTabKeyFollowsTheReadingOrder) {
    open(1280);
    QTest::mouseClick(find<QToolButton>("list_next_page"), Qt::LeftButton);
    loaded();
    auto* search = find<QLineEdit>("list_search_field");
    search->setFocus();
    QStringList order;
    // Round the whole chain once, back to the search field.
    for (int i = 0; i < 80; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (i > 0 && focused == search) break;
        if (!order.contains(focused->objectName())) order << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    const QStringList expected = {"list_search_field", "list_table_view",    "list_page_size",
                                  "list_first_page",   "list_previous_page", "list_next_page",
                                  "list_last_page"};
    int at = -1;
    for (const QString& name : expected) {
        const int found = int(order.indexOf(name));
        EXPECT_GT(found, at) << name.toStdString() << " in " << order.join(", ").toStdString();
        at = found;
    }
}

namespace {

// A grid host: it appends each page it is asked for, and says when it has everything.
class GridHost {
  public:
    GridHost()
        : model(test::rowColumns(), [](const test::Row& r) { return r.id; }),
          list(model, {.pageSize = 12, .displayMode = "gridView"},
               [this](const ListQuery& q) { asked << q.pageIndex; }) {}
    void deliver(int first, int count, int total) {
        model.appendPage(test::rows(first, count), total);
        model.setAllLoaded(model.rowCount() >= total);
    }
    PagedTableModel<test::Row> model;
    ListController list;
    QList<int> asked;
};

}  // namespace

TEST(ListGridView, ThreeCardsARowAndMoreAskedAtTheEndUntilEverythingIsLoaded) {
    GridHost host;
    host.list.start();
    EXPECT_EQ(host.asked, QList<int>({0}));
    host.deliver(1, 12, 20);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new ListPage(host.list, ListLayout::table, &window);
    layout->addWidget(page);
    window.resize(900, 500);
    window.show();
    settleWidgets();
    auto* grid = shown<ListGridView>(&window, "list_grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(shown<QWidget>(&window, "list_grid_card_11"), nullptr);
    QWidget* card = shown<QWidget>(&window, "list_grid_card_0");
    EXPECT_NEAR(double(card->width()) / card->height(), 1.5, 0.05);
    EXPECT_EQ(shown<QWidget>(&window, "list_grid_card_1")->y(), card->y());
    EXPECT_GT(shown<QWidget>(&window, "list_grid_card_3")->y(), card->y());
    EXPECT_NE(shown<QWidget>(&window, "list_grid_loading"), nullptr);
    // The end: the first request asks for page index 0 again, then the pages after it.
    grid->askForMore();
    grid->askForMore();  // a second one while the first is unanswered is not sent
    EXPECT_EQ(host.asked, QList<int>({0, 0}));
    host.deliver(13, 8, 20);
    settleWidgets();
    EXPECT_EQ(shown<QWidget>(&window, "list_grid_loading"), nullptr);
    grid->askForMore();
    EXPECT_EQ(host.asked, QList<int>({0, 0}));
}

namespace {

// A list longer than the count's bound: 1,030 catalogues, counted up to 1,000 and one.
class LongListPageTest : public ListPageTest {
  protected:
    QStringList names() const override { return {}; }
    void SetUp() override {
        ListPageTest::SetUp();
        await(db().execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1030) "
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\") SELECT printf('Article %04d', i), 'd', 'storable', 'unit' FROM n"));
    }
};

}  // namespace

// Past the bound the pager says "more than" the full pages counted and offers no last page,
// the next page stays open and deeper pages count on to their own end; the cards' range line
// says "more than" the bound.
TEST_F(LongListPageTest, APastTheBoundTotalReadsAsMoreThanTheBound) {
    open(1280);
    EXPECT_EQ(holder->model().totalCount(), 1001);
    EXPECT_EQ(text("list_page_label"), "Page 1 sur plus de 100");
    auto* next = find<QToolButton>("list_next_page");
    auto* last = find<QToolButton>("list_last_page");
    ASSERT_TRUE(next && last);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(last->isEnabled());
    list().changePageListView(101);
    loaded();
    EXPECT_EQ(shownNames().first(), "Article 1001");
    EXPECT_EQ(text("list_page_label"), "Page 101 sur plus de 101");
    EXPECT_TRUE(next->isEnabled());
    // Near the end the count reaches the end: exact again.
    list().changePageListView(103);
    loaded();
    EXPECT_EQ(holder->model().totalCount(), 1030);
    EXPECT_EQ(text("list_page_label"), "Page 103 sur 103");
    EXPECT_FALSE(next->isEnabled());

    list().changePageListView(1);
    loaded();
    resize(400);
    EXPECT_EQ(text("list_range"), QString::fromUtf8("1–10 sur plus de 1000"));
    EXPECT_EQ(text("list_card_page"), "1 / plus de 100");
}
