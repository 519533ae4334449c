#pragma once

#include "core/models/tamsira/tamsira_category.h"
#include "core/services/database/db_definition/tables/tamsira_category.g.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class AppDatabase;

// The rows of a marketplace category tree: each top category followed by its direct children,
// every column given; deeper levels are not kept. `Attributes` is NULL for a category without
// attributes, else their JSON array.
QList<TamsiraCategoryCompanion> tamsiraCategoryRows(const QList<TamsiraCategory>& tree);

// Replaces the whole cache with `tree`, in one transaction.
QCoro::Task<void> replaceTamsiraCategories(AppDatabase& database, QList<TamsiraCategory> tree);

// The two-level tree of rows read in display order: the rows without parent are the top
// categories, each with the rows that name it as children; a row whose parent is not a top
// category belongs to no branch.
QList<TamsiraCategory> tamsiraCategoryTree(const QList<TamsiraCategoryData>& rows);

// The stored tree, ordered by position and then French name.
QCoro::Task<QList<TamsiraCategory>> readTamsiraCategoryTree(AppDatabase& database);

}  // namespace kordavel
