#include "core/components/list/list_definitions.h"

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// The delivery list of the worked example.
QList<FieldDefinition> deliveryColumns() {
    return {{.field = "deliveryRef",
             .label = "col.ref",
             .flex = 2,
             .searchable = true,
             .sortable = true,
             .cardRole = CardRole::title},
            {.field = "date",
             .label = "col.date",
             .flex = 1,
             .sortable = true,
             .cardRole = CardRole::subtitle},
            {.field = "state",
             .label = "col.state",
             .flex = 1,
             .searchable = true,
             .sortable = true,
             .cardRole = CardRole::badge},
            {.field = "address", .label = "col.address", .flex = 3, .cardRole = CardRole::subtitle},
            {.field = "action", .label = "col.action", .flex = 1}};
}

}  // namespace

TEST(ListDefinitions, OnlyAscendingBecomesAnAscendingQueryTerm) {
    EXPECT_TRUE(toSortingProperties(std::nullopt).isEmpty());
    struct Case {
        SortingDirection direction;
        SortingMode mode;
    };
    for (const Case& c : {Case{SortingDirection::Ascending, SortingMode::Ascending},
                          Case{SortingDirection::Descending, SortingMode::Descending},
                          Case{SortingDirection::None, SortingMode::Descending}}) {
        const QList<SortingProperty> terms = toSortingProperties(SortingField{"date", c.direction});
        ASSERT_EQ(terms.size(), 1);
        EXPECT_EQ(terms[0].field(), "date");
        EXPECT_EQ(terms[0].mode(), c.mode) << int(c.direction);
    }
}

TEST(ListDefinitions, TheActionsColumnIsMarkedByItsLabelAndTakesNoCardRole) {
    const QList<FieldDefinition> columns = deliveryColumns();
    EXPECT_EQ(effectiveCardRole(columns, 0), CardRole::title);
    EXPECT_EQ(effectiveCardRole(columns, 1), CardRole::subtitle);
    EXPECT_EQ(effectiveCardRole(columns, 2), CardRole::badge);
    EXPECT_EQ(effectiveCardRole(columns, 3), CardRole::subtitle);
    EXPECT_EQ(effectiveCardRole(columns, 4), std::nullopt);

    // By position: the first column that is not the actions column is the title, even behind
    // an actions column keyed otherwise; a column keyed "action" with another label is ordinary.
    const QList<FieldDefinition> unroled = {{.field = "buttons", .label = "col.action"},
                                            {.field = "ref", .label = "col.ref"},
                                            {.field = "action", .label = "col.state"}};
    EXPECT_TRUE(unroled[0].isActions());
    EXPECT_FALSE(unroled[2].isActions());
    EXPECT_EQ(effectiveCardRole(unroled, 0), std::nullopt);
    EXPECT_EQ(effectiveCardRole(unroled, 1), CardRole::title);
    EXPECT_EQ(effectiveCardRole(unroled, 2), CardRole::detail);
}

TEST(ListDefinitions, PagesRangesAndServicePageBases) {
    struct Case {
        int pageIndex, pageSize, total;
        int first, last, pages;
    };
    const Case cases[] = {
        {2, 10, 25, 21, 25, 3},  // the last, partial page
        {0, 10, 0, 0, 0, 1},     // nothing: first 0, one page
        {0, 25, 10, 1, 10, 1},  {1, 10, 20, 11, 20, 2},
        {0, 0, 7, 1, 0, 1},  // a page size of 0 counts one page
    };
    for (const Case& c : cases) {
        const ListRange range = rangeOf(c.pageIndex, c.pageSize, c.total);
        EXPECT_EQ(range.first, c.first) << c.pageIndex << "/" << c.total;
        EXPECT_EQ(range.last, c.last) << c.pageIndex << "/" << c.total;
        EXPECT_EQ(range.total, c.total);
        EXPECT_EQ(pageCount(c.total, c.pageSize), c.pages) << c.total << "/" << c.pageSize;
    }
    // Past the bound of the page (1,000 rows, or the page's end deeper down) the total is the
    // bound, "more than" it, with a page after it.
    struct Beyond {
        int pageIndex, pageSize, total;
        bool more;
        int shown, last, pages;
    };
    const Beyond beyond[] = {
        {0, 25, 1000, false, 1000, 25, 40},    {0, 25, 1001, true, 1000, 25, 41},
        {39, 25, 1001, true, 1000, 1000, 41},  {40, 25, 1026, true, 1025, 1025, 42},
        {40, 25, 1025, false, 1025, 1025, 41},
    };
    for (const Beyond& c : beyond) {
        const ListRange range = rangeOf(c.pageIndex, c.pageSize, c.total);
        EXPECT_EQ(range.more, c.more) << c.pageIndex << "/" << c.total;
        EXPECT_EQ(range.total, c.shown) << c.pageIndex << "/" << c.total;
        EXPECT_EQ(range.last, c.last) << c.pageIndex << "/" << c.total;
        EXPECT_EQ(pageCount(c.total, c.pageSize), c.pages) << c.total;
    }
    EXPECT_EQ(servicePage(0, PageBase::fromZero), 0);
    EXPECT_EQ(servicePage(0, PageBase::fromOne), 1);
    EXPECT_EQ(servicePage(4, PageBase::fromOne), 5);
}
