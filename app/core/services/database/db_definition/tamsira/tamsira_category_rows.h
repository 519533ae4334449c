#pragma once

#include "core/models/tamsira/tamsira_category.h"
#include "core/services/database/db_definition/tables/tamsira_category.g.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class AppDatabase;
class SqlRunner;

// The rows of a marketplace category tree: each top category followed by its direct children,
// every column given; deeper levels are not kept. `Attributes` is NULL for a category without
// attributes, else their JSON array.
QList<TamsiraCategoryCompanion> tamsiraCategoryRows(const QList<TamsiraCategory>& tree);

// The two-level tree of rows read in display order: the rows without parent are the top
// categories, each with the rows that name it as children; a row whose parent is not a top
// category belongs to no branch.
QList<TamsiraCategory> tamsiraCategoryTree(const QList<TamsiraCategoryData>& rows);

// The marketplace category cache, on the runner given (the database, or one of its open
// transactions). The object must outlive the tasks it returns.
class TamsiraCategoryQueries {
  public:
    TamsiraCategoryQueries(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}
    explicit TamsiraCategoryQueries(AppDatabase& database);

    // Replaces the whole cache with `tree`, in one transaction (a savepoint inside an open one).
    QCoro::Task<void> replace(QList<TamsiraCategory> tree);
    // The stored tree, ordered by position and then French name.
    QCoro::Task<QList<TamsiraCategory>> tree();

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
