/*
 * Builds a category's path by climbing parent links and putting each name in front of those found
 * so far. The climb takes its lookup as a function; the query class loads the categories into a
 * hash first, so the climb itself never waits on the database.
 */
#include "core/services/database/db_definition/product/product_category_path.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product_category.g.h"

#include <QHash>
#include <QSet>

namespace kordavel {

namespace {

bool isAll(const QString& name) {
    return name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString productCategoryPath(
    const QString& name, std::optional<qint64> parentID,
    const std::function<std::optional<ProductCategoryData>(qint64)>& findCategory) {
    if (isAll(name)) return name;
    QStringList names;
    QString currentName = name;
    std::optional<qint64> currentParent = parentID;
    QSet<qint64> seen;
    while (currentParent) {
        // Added only while a parent id is set, so the root's own name is left out: "Ales" under
        // "Beers" under a parentless root gives "Beers > Ales", and a parentless new category
        // gives an empty path.
        if (!isAll(currentName)) names.prepend(currentName);
        // Checked after the prepend, so a parent cycle ends with each name kept once.
        if (seen.contains(*currentParent)) break;
        seen.insert(*currentParent);
        const std::optional<ProductCategoryData> parent = findCategory(*currentParent);
        if (!parent) break;
        currentName = parent->name.value_or(QString());
        currentParent = parent->parentID;
    }
    return names.join(QStringLiteral(" > "));
}

ProductCategoryQueries::ProductCategoryQueries(AppDatabase& database)
    : ProductCategoryQueries(database, database) {}

QCoro::Task<QString> ProductCategoryQueries::path(QString name, std::optional<qint64> parentID) {
    QHash<qint64, ProductCategoryData> byId;
    // Without a parent the climb looks nothing up, so the read is skipped.
    if (parentID) {
        const QList<ProductCategoryData> categories =
            co_await _runner.selectFrom(_database.productCategory());
        for (const ProductCategoryData& category : categories) byId.insert(category.id, category);
    }
    const auto find = [&byId](qint64 id) -> std::optional<ProductCategoryData> {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd()) return std::nullopt;
        return *it;
    };
    co_return productCategoryPath(name, parentID, find);
}

}  // namespace kordavel
