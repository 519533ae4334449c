#pragma once

#include "core/services/database/db_definition/tables/product_category.g.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class AppDatabase;
class SqlRunner;

// The stored path of a new category: its ancestors below the root and its own name, top down,
// joined by " > ". Categories named "all" (any case) are left out, except a new category of that
// name, whose path is its name. The root, a missing parent or a parent seen before end the walk.
QString productCategoryPath(
    const QString& name, std::optional<qint64> parentID,
    const std::function<std::optional<ProductCategoryData>(qint64)>& findCategory);

// The reads of the product categories, on the runner given (the database, or one of its open
// transactions). The object must outlive the tasks it returns.
class ProductCategoryQueries {
  public:
    ProductCategoryQueries(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}
    explicit ProductCategoryQueries(AppDatabase& database);

    // The path of a new category, as above, reading the stored categories.
    QCoro::Task<QString> path(QString name, std::optional<qint64> parentID);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
