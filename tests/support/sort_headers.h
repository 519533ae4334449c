#pragma once

#include "core/components/list/list_controller.h"

#include <QHeaderView>
#include <QMap>
#include <QStringList>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kordavel::test {

// Clicks the header of every sortable column of `table` twice, and after each click checks that
// `rows()` reads the rows in that column's order, in the direction the list now sorts by.
// `ascending` holds, for each sortable field, the rows as `rows()` reads them in ascending
// order; a sortable column without its order fails, so a new one comes with its case. Every
// sortable field must be one of the service's `allowedKeys`.
inline void expectEverySortableHeaderSorts(QTableView* table, const ListController& list,
                                           const QStringList& allowedKeys,
                                           const QMap<QString, QStringList>& ascending,
                                           const std::function<QStringList()>& rows,
                                           const std::function<bool()>& settled) {
    ASSERT_NE(table, nullptr);
    const QList<FieldDefinition>& fields = list.fields();
    int sortable = 0;
    for (int column = 0; column < fields.size(); ++column) {
        const FieldDefinition& field = fields[column];
        if (!field.sortable) continue;
        ++sortable;
        SCOPED_TRACE(field.field.toStdString());
        EXPECT_TRUE(allowedKeys.contains(field.field)) << "not a key of the service";
        ASSERT_TRUE(ascending.contains(field.field)) << "no order given for the column";
        QStringList descending = ascending.value(field.field);
        std::reverse(descending.begin(), descending.end());
        for (int click = 0; click < 2; ++click) {
            QHeaderView* header = table->horizontalHeader();
            const QPoint at(
                header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            ASSERT_TRUE(settled());
            const std::optional<SortingField> sort = list.state().currentSort;
            ASSERT_TRUE(sort.has_value());
            EXPECT_EQ(sort->field, field.field);
            EXPECT_EQ(rows(), sort->direction == SortingDirection::Ascending
                                  ? ascending.value(field.field)
                                  : descending)
                << "click " << click + 1;
        }
    }
    EXPECT_EQ(sortable, ascending.size()) << "an order given for a column that does not sort";
}

}  // namespace kordavel::test
