/*
 * Answers small questions about filters, sorting, card roles and page arithmetic for a list, each
 * from its arguments or the query's own fields, with no state kept between calls.
 */
#include "core/components/list/list_definitions.h"

#include <QtGlobal>

namespace kordavel {

std::optional<QString> ListQuery::filter(const QString& field) const {
    for (const FilteringField& f : filters)
        if (f.field == field) return f.value;
    // With two terms on one field the earlier one in the list wins.
    return std::nullopt;
}

QList<SortingProperty> toSortingProperties(const std::optional<SortingField>& sort) {
    if (!sort) return {};
    return {SortingProperty(sort->field, sort->direction == SortingDirection::Ascending
                                             ? SortingMode::Ascending
                                             : SortingMode::Descending)};
}

std::optional<CardRole> effectiveCardRole(const QList<FieldDefinition>& fields, int index) {
    if (index < 0 || index >= fields.size() || fields[index].isActions()) return std::nullopt;
    if (fields[index].cardRole) return fields[index].cardRole;
    for (int i = 0; i < fields.size(); ++i)
        if (!fields[i].isActions()) return i == index ? CardRole::title : CardRole::detail;
    return CardRole::detail;
}

int pageCount(int total, int pageSize) {
    if (pageSize <= 0) return 1;
    // Adding pageSize - 1 before dividing rounds up: 21 items at 10 a page give 30 / 10 = 3, and 0
    // items give 0, which qMax lifts to 1.
    return qMax(1, (total + pageSize - 1) / pageSize);
}

ListRange rangeOf(int pageIndex, int pageSize, int total) {
    ListRange range;
    const qint64 bound = countBound(qint64(pageIndex) * pageSize, pageSize);
    if (total > bound) {
        range.more = true;
        total = int(bound);
    }
    range.total = total;
    // For page index 2, size 10 and a total of 25 within the bound, this gives 21 and the next
    // line min(30, 25) = 25.
    range.first = total == 0 ? 0 : pageIndex * pageSize + 1;
    range.last = qMin((pageIndex + 1) * pageSize, total);
    return range;
}

}  // namespace kordavel
