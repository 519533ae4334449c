/*
 * Supplies a fixed row type, the columns that read it and a generator of numbered rows, so that a
 * test can tell from a key or a cell's text which row it is looking at. The same id drives all
 * three fields of a generated row, and the columns only read those fields.
 */
#pragma once

#include "core/components/list/paged_table_model.h"

#include <QList>
#include <QString>

namespace kordavel::test {

// A small row for the list's behaviour, without a service.
struct Row {
    qint64 id = 0;
    QString ref;
    QString state;
};

inline QList<ListColumn<Row>> rowColumns(bool sortable = true, bool searchable = true) {
    using Column = ListColumn<Row>;
    Column action;
    // Stays last, at index 3, where tests reach it to give its one action, built here with an
    // empty run, something to do.
    action.definition = {.field = "action", .label = "col.action"};
    action.actions = {{{"open", "common.open", "document-open"}, {}}};
    return {Column::text({.field = "ref",
                          .label = "col.ref",
                          .flex = 2,
                          .searchable = searchable,
                          .sortable = sortable},
                         [](const Row& r) { return r.ref; }),
            Column::text({.field = "state",
                          .label = "col.state",
                          .searchable = searchable,
                          .sortable = sortable},
                         [](const Row& r) { return r.state; }),
            Column::text({.field = "note", .label = "col.address"},
                         [](const Row& r) { return r.ref + "-note"; }),
            action};
}

inline QList<Row> rows(int first, int count) {
    QList<Row> out;
    // Odd ids are "open", even ones "done": rows(1, 3) gives R1 open, R2 done, R3 open.
    for (int i = first; i < first + count; ++i)
        out.append({i, QStringLiteral("R%1").arg(i), i % 2 ? "open" : "done"});
    return out;
}

}  // namespace kordavel::test
