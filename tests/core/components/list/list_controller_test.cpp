#include "core/components/list/list_controller.h"
#include "core/components/list/paged_table_model.h"
#include "tests/core/components/list/list_test_model.h"

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::Row;

namespace {

// A host that answers every load at once from 25 rows, as a service page would.
class ControllerHost {
  public:
    explicit ControllerHost(ListOptions options, bool sortable = true, bool searchable = true)
        : model(test::rowColumns(sortable, searchable), [](const Row& r) { return r.id; }),
          list(model, std::move(options), [this](const ListQuery& q) { answer(q); }) {}

    void answer(const ListQuery& q) {
        queries.append(q);
        model.setPage(test::rows(q.pageIndex * q.pageSize + 1,
                                 qMax(0, qMin(q.pageSize, 25 - q.pageIndex * q.pageSize))),
                      25);
    }
    const ListQuery& last() const { return queries.last(); }

    PagedTableModel<Row> model;
    QList<ListQuery> queries;
    ListController list;
};

SortingDirection dir(ControllerHost& h, const char* field) {
    return h.list.direction(QString::fromLatin1(field));
}

}  // namespace

TEST(ListController, TheSortCycleStartsAscendingFlipsAndSortsAnotherColumnDescendingFirst) {
    ControllerHost h({.pageSize = 10});
    h.list.start();
    ASSERT_EQ(h.queries.size(), 1);
    EXPECT_EQ(h.last().sort, std::nullopt);
    h.list.changePageListView(2);
    struct Step {
        const char* click;
        SortingDirection ref, state;
    };
    const Step steps[] = {
        {"ref", SortingDirection::Ascending, SortingDirection::None},
        {"ref", SortingDirection::Descending, SortingDirection::None},
        {"ref", SortingDirection::Ascending, SortingDirection::None},
        {"state", SortingDirection::None, SortingDirection::Descending},
        {"state", SortingDirection::None, SortingDirection::Ascending},
    };
    for (const Step& s : steps) {
        h.list.onSort(QString::fromLatin1(s.click));
        EXPECT_EQ(dir(h, "ref"), s.ref) << s.click;
        EXPECT_EQ(dir(h, "state"), s.state) << s.click;
        // The loader always gets the column whose arrow is shown, from the first page.
        const SortingDirection shown = s.ref != SortingDirection::None ? s.ref : s.state;
        EXPECT_EQ(h.last().sort, (SortingField{QString::fromLatin1(s.click), shown}));
        EXPECT_EQ(h.last().pageIndex, 0);
    }
    // Columns that are not sortable ignore clicks.
    const int loads = h.queries.size();
    h.list.onSort("note");
    EXPECT_EQ(h.queries.size(), loads);
}

TEST(ListController, AFilterClearsTheArrowsButKeepsTheLastSortUntilTheNextClick) {
    ControllerHost h({.pageSize = 10, .displayMode = "listView"});
    h.list.start();
    h.list.onSort("ref");
    h.list.onSearch("R1");
    h.list.addField("state");
    EXPECT_EQ(dir(h, "ref"), SortingDirection::None);
    EXPECT_EQ(h.last().sort, (SortingField{"ref", SortingDirection::Ascending}));
    EXPECT_EQ(h.last().filters, QList<FilteringField>({{"state", "R1"}}));
    // The next click starts at descending: a sort exists.
    h.list.onSort("ref");
    EXPECT_EQ(dir(h, "ref"), SortingDirection::Descending);
}

TEST(ListController, SearchTargetsChipsAndTheirLoadPaths) {
    ControllerHost h({.pageSize = 10});
    h.list.start();
    // Blanks open nothing; text opens the targets; deleting back to blanks closes them.
    h.list.onSearch("   ");
    EXPECT_FALSE(h.list.state().showSuggestions);
    h.list.changePageListView(3);
    h.list.onSearch(" 5");
    EXPECT_TRUE(h.list.state().showSuggestions);
    // Typing goes back to the first page without loading.
    EXPECT_EQ(h.list.state().pageIndex, 0);
    EXPECT_EQ(h.last().pageIndex, 2);
    const int loads = h.queries.size();
    EXPECT_EQ(h.list.searchableFields(), QStringList({"ref", "state"}));

    h.list.addField("ref");
    EXPECT_EQ(h.queries.size(), loads + 1);
    // The text reaches the loader as typed, untrimmed.
    EXPECT_EQ(h.last().filters, QList<FilteringField>({{"ref", " 5"}}));
    EXPECT_EQ(h.list.state().searchText, "");
    EXPECT_FALSE(h.list.state().showSuggestions);
    // A field with a filter is no longer a target; its chip keeps its colour when it comes back.
    EXPECT_EQ(h.list.searchableFields(), QStringList({"state"}));
    const QColor colour = h.list.colorForField("ref");
    EXPECT_EQ(colour.alpha(), 50);
    // A second filter on the same field keeps the first.
    h.list.onSearch("9");
    h.list.addField("ref");
    EXPECT_EQ(h.last().filters, QList<FilteringField>({{"ref", " 5"}}));
    // Adding with a blank text does nothing.
    const int before = h.queries.size();
    h.list.addField("state");
    EXPECT_EQ(h.queries.size(), before);

    // Without a display mode, removing resets the page to the first.
    h.list.changePageListView(2);
    h.list.removeField("ref");
    EXPECT_EQ(h.last().pageIndex, 0);
    EXPECT_TRUE(h.last().filters.isEmpty());
    EXPECT_EQ(h.list.searchableFields(), QStringList({"ref", "state"}));
    EXPECT_EQ(h.list.colorForField("ref"), colour);

    // With "listView" neither adding nor removing moves the page.
    ControllerHost listView({.pageSize = 10, .displayMode = "listView"});
    listView.list.start();
    listView.list.changePageListView(2);
    listView.list.onSearch("R");
    listView.list.changePageListView(2);
    listView.list.addField("ref");
    EXPECT_EQ(listView.last().pageIndex, 1);
    listView.list.removeField("ref");
    EXPECT_EQ(listView.last().pageIndex, 1);
}

TEST(ListController, WithoutSearchableOrSortableColumnsThereAreNoTargetsAndNoSort) {
    ControllerHost h({.pageSize = 10}, false, false);
    h.list.start();
    EXPECT_FALSE(h.list.hasSortableColumn());
    EXPECT_TRUE(h.list.state().sortingFields.isEmpty());
    h.list.onSearch("abc");
    EXPECT_FALSE(h.list.state().showSuggestions);
    EXPECT_TRUE(h.list.searchableFields().isEmpty());
}

TEST(ListController, PagingAndPageSizes) {
    ControllerHost h({.pageSize = 10, .pageSizeOptions = {10, 25, 50}});
    h.list.start();
    h.list.changePageListView(3);
    EXPECT_EQ(h.last().pageIndex, 2);
    EXPECT_EQ(h.list.pageCount(), 3);
    const ListRange range = h.list.range();
    EXPECT_EQ(range.first, 21);
    EXPECT_EQ(range.last, 25);
    EXPECT_TRUE(h.list.pagerShown());
    // A size of 25 on page 3 loads the first page at 25.
    h.list.changePageLimit(25);
    EXPECT_EQ(h.last().pageIndex, 0);
    EXPECT_EQ(h.last().pageSize, 25);
    EXPECT_FALSE(h.list.pagerShown());
    // A selector that reports no size gives 15.
    h.list.changePageLimit(std::nullopt);
    EXPECT_EQ(h.last().pageSize, 15);
    EXPECT_FALSE(h.list.state().isLoading);
}

TEST(ListController, TheGridLoadsAtStartAndAsksForMoreUntilEverythingIsLoaded) {
    ControllerHost h({.pageSize = 12, .displayMode = "gridView"});
    h.list.start();
    ASSERT_EQ(h.queries.size(), 1);
    // The grid has no sortable columns' state.
    EXPECT_TRUE(h.list.state().sortingFields.isEmpty());
    h.list.changePageGridView(1);
    h.list.changePageGridView(2);
    EXPECT_EQ(h.queries[1].pageIndex, 0);
    EXPECT_EQ(h.queries[2].pageIndex, 1);
    h.model.setAllLoaded(true);
    h.list.changePageGridView(3);
    EXPECT_EQ(h.queries.size(), 3);
    EXPECT_EQ(h.list.state().pageIndex, 1);
}

TEST(ListController, ALoaderThatThrowsKeepsTheStateAndClearsTheLoadingFlag) {
    PagedTableModel<Row> model(test::rowColumns(), [](const Row& r) { return r.id; });
    ListController list(model, {.pageSize = 10},
                        [](const ListQuery&) { throw std::runtime_error("no service"); });
    list.start();
    list.onSort("ref");
    EXPECT_FALSE(list.state().isLoading);
    EXPECT_EQ(list.state().currentSort, (SortingField{"ref", SortingDirection::Ascending}));
}

TEST(ListController, WhatIsTickedIsWhatTheSelectionHolds) {
    ControllerHost h({.pageSize = 10, .multiselect = true});
    h.list.start();
    EXPECT_FALSE(h.list.selectionBarDue());
    h.list.toggle(3);
    EXPECT_TRUE(h.list.isSelected(3));
    EXPECT_TRUE(h.list.selectionBarDue());
    // Select-all ticks the rows of the page on screen, no more: the count is what is ticked.
    h.list.setSelectAll(true);
    EXPECT_TRUE(h.list.selectAllChecked());
    EXPECT_EQ(h.list.selectionCount(), 10);
    EXPECT_EQ(h.model.selectedKeys().size(), 10);
    // On the next page nothing is ticked yet, and the header box is not checked.
    h.list.changePageListView(2);
    EXPECT_FALSE(h.list.selectAllChecked());
    h.list.setSelectAll(true);
    EXPECT_EQ(h.list.selectionCount(), 20);
    // Unticking select-all unticks the rows on screen and keeps the others.
    h.list.setSelectAll(false);
    EXPECT_EQ(h.list.selectionCount(), 10);
    EXPECT_TRUE(h.list.isSelected(1));
    EXPECT_FALSE(h.list.isSelected(11));
    // One row unticked: the header box is no longer checked.
    h.list.changePageListView(1);
    EXPECT_TRUE(h.list.selectAllChecked());
    h.list.toggle(4);
    EXPECT_FALSE(h.list.selectAllChecked());
    // The selection bar's close: selection mode off, nothing ticked.
    h.list.enterSelectionMode();
    h.list.clearSelection();
    EXPECT_EQ(h.list.selectionCount(), 0);
    EXPECT_FALSE(h.list.state().selectionMode);
    EXPECT_FALSE(h.list.selectionBarDue());
    // A long press turns selection mode on and ticks the card.
    h.list.longPress(5);
    EXPECT_TRUE(h.list.state().selectionMode);
    EXPECT_TRUE(h.list.isSelected(5));

    // Without multiselect nothing is ticked.
    ControllerHost single({.pageSize = 10});
    single.list.start();
    single.list.toggle(1);
    single.list.setSelectAll(true);
    single.list.longPress(2);
    EXPECT_EQ(single.list.selectionCount(), 0);
    EXPECT_FALSE(single.list.selectionBarDue());
}
