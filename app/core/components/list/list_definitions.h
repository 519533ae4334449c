#pragma once

#include "core/models/pagination.h"
#include "core/models/sorting_property.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// Where a column goes on a list card.
enum class CardRole { title, subtitle, trailing, badge, detail, hidden };

// How a list page draws its items: one card a row (phones), cards two a row (tablets), a table
// (desktops).
enum class ListLayout { cards, cardColumns, table };

// One column of a list page. `label` is the translation key of its title; the key "col.action"
// marks the actions column, whatever its field key.
struct FieldDefinition {
    QString field;
    QString label;
    int flex = 1;
    bool searchable = false;
    bool sortable = false;
    std::optional<CardRole> cardRole{};
    // The least width of its table column in pixels (a name beside a long address), 0 for none.
    int minWidth = 0;
    // Its table column is at least as wide as the widest of its cells on the page: a price or a
    // stock count read whole, in every language.
    bool fitsCells = false;

    static constexpr const char* kActionLabel = "col.action";
    bool isActions() const { return label == QLatin1String(kActionLabel); }
};

// One filter term: the field key and the text as the user typed it, untrimmed.
struct FilteringField {
    QString field;
    QString value;
    bool operator==(const FilteringField&) const = default;
};

enum class SortingDirection { None, Ascending, Descending };

// The sort state of one column.
struct SortingField {
    QString field;
    SortingDirection direction = SortingDirection::None;
    bool operator==(const SortingField&) const = default;
};

// What a list page asks its host to load: the page counted from 0, its size, the filters and
// the sort the user chose.
struct ListQuery {
    int pageIndex = 0;
    int pageSize = 10;
    QList<FilteringField> filters;
    std::optional<SortingField> sort;

    // The value typed for a field, none without a filter on it.
    std::optional<QString> filter(const QString& field) const;
    bool operator==(const ListQuery&) const = default;
};

// The sort as a service's paged query takes it: none without a sort; otherwise one term on the
// field, ascending only for Ascending (None and Descending both read as descending).
QList<SortingProperty> toSortingProperties(const std::optional<SortingField>& sort);

// The card role of a column, by its own role or by position: the first column that is not the
// actions column is the title, every other one a detail row; the actions column has none.
std::optional<CardRole> effectiveCardRole(const QList<FieldDefinition>& fields, int index);

// Services count pages from 0 or from 1; a list counts from 0 and says which one it talks to.
enum class PageBase { fromZero, fromOne };
inline int servicePage(int pageIndex, PageBase base) {
    return base == PageBase::fromOne ? pageIndex + 1 : pageIndex;
}

// The number of pages: the total over the page size rounded up, at least 1; 1 for a size of 0.
int pageCount(int total, int pageSize);

// The range line "{first}–{last} of {total}": first 0 when the total is 0. A total counted past
// the page's bound (`countBound`) is `more`: the line reads "of more than {total}", the bound.
struct ListRange {
    int first = 0;
    int last = 0;
    int total = 0;
    bool more = false;
};
ListRange rangeOf(int pageIndex, int pageSize, int total);

}  // namespace kordavel
