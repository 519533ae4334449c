#pragma once

#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/database/db_definition/tables/product_category.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AppDatabase;
class SqlRunner;

// The reads of catalogues, variants and their images, on the runner given (the database, or an
// open transaction of the operation). The object must outlive the tasks it returns.
class ProductQueries {
  public:
    ProductQueries(AppDatabase& database, SqlRunner& runner)
        : _database(database), _runner(runner) {}

    QCoro::Task<std::optional<ProductData>> product(qint64 id);
    QCoro::Task<std::optional<ProductCatalogData>> catalog(qint64 id);
    QCoro::Task<std::optional<ProductCategoryData>> category(qint64 id);
    // The variants of the catalogues, by id.
    QCoro::Task<QList<ProductData>> variantsOf(QList<qint64> catalogIds);
    // The stored content of each file id that has a non-empty one (one statement for all).
    QCoro::Task<QHash<QString, QByteArray>> fileContents(QStringList fileIds);
    QCoro::Task<QList<TaxData>> taxes(QList<qint64> ids);
    // Whether a document line, a stock record or a recipe refers to one of the variants, or a
    // coupon to the catalogue (when given).
    QCoro::Task<bool> isReferenced(QList<qint64> productIds, std::optional<qint64> catalogId);
    // The tables whose rows refer so (the same tests as isReferenced), in a fixed order.
    QCoro::Task<QStringList> holdersOf(QList<qint64> productIds, std::optional<qint64> catalogId);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
