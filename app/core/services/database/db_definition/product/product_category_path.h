#pragma once

#include "core/services/database/db_definition/tables/product_category.g.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class AppDatabase;

// The stored path of a new category: its ancestors below the root and its own name, top down,
// joined by " > ". Categories named "all" (any case) are left out, except a new category of that
// name, whose path is its name. The root, a missing parent or a parent seen before end the walk.
QString productCategoryPath(
    const QString& name, std::optional<qint64> parentID,
    const std::function<std::optional<ProductCategoryData>(qint64)>& findCategory);

// The same, reading the stored categories.
QCoro::Task<QString> productCategoryPath(AppDatabase& database, QString name,
                                         std::optional<qint64> parentID);

}  // namespace kordavel
