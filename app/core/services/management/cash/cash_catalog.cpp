/*
 * Reads the product catalogues for the till and turns them into tiles. featured and search select
 * matching rows by SQL and pass them to tilesOf, which loads the catalogue, variants and picture
 * of each row through the services. catalogs returns the plain rows instead, for choosing what to
 * feature, and setFeatured stores that choice once CashStore has authorized the actor.
 */
#include "core/services/management/cash/cash_catalog.h"

#include "core/helpers/async/failure.h"
#include "core/models/cash/cash_rules.h"
#include "core/models/file/file_model.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_service.h"

#include <memory>

namespace kordavel {

namespace {

// Shared by featured and search, so both agree on what can be sold. catalogs tests only the
// archive flag.
const QString kTillSellable =
    QStringLiteral("IFNULL(\"Active\", 1) != 0 AND IFNULL(\"Archived\", 0) = 0");
// The ID settles the order of equal names, which also keeps the cut made by the search limit
// stable.
const QString kTillByName = QStringLiteral(" ORDER BY \"Name\" ASC, \"ID\" ASC");
// The backslash is declared as the escape character, so the bound pattern has to escape its
// wildcards with it.
const QString kTillNameContains = QStringLiteral("\"Name\" LIKE ? ESCAPE '\\'");

// The typed text as a literal fragment of the name.
QString tillNameFragment(const QString& text) {
    return PagedQuery::containsPattern(text);
}

}  // namespace

// Prices of 4.50, 3.20 and 3.90 give 3.20. The empty case returns early because first() needs an
// element.
Decimal TillProduct::fromPrice() const {
    if (_variants.isEmpty()) return Decimal();
    Decimal lowest = _variants.first().sellPrice();
    for (const ProductModel& variant : _variants)
        if (variant.sellPrice() < lowest) lowest = variant.sellPrice();
    return lowest;
}

CashCatalog::CashCatalog(DatabaseService& databases, ProductService& products, FilesService& files,
                         CashStore& store)
    : _databases(databases), _products(products), _files(files), _store(store) {}

QCoro::Task<QList<TillProduct>> CashCatalog::featured() {
    AppDatabase& db = _databases.database();
    QList<ProductCatalogData> rows = co_await db.selectFrom(
        db.productCatalog(), QStringLiteral("WHERE IFNULL(\"FeaturedInTill\", 0) != 0 AND ") +
                                 kTillSellable + kTillByName);
    co_return co_await tilesOf(std::move(rows));
}

QCoro::Task<QList<TillProduct>> CashCatalog::search(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return {};
    AppDatabase& db = _databases.database();
    // In the order of the placeholders: the name pattern, then the limit. The limit counts rows,
    // not tiles, so 24 rows of which 3 have no variants give 21 tiles.
    SqlArgs args{tillNameFragment(trimmed), kSearchLimit};
    QList<ProductCatalogData> rows = co_await db.selectFrom(
        db.productCatalog(),
        QStringLiteral("WHERE ") + kTillNameContains + QStringLiteral(" AND ") + kTillSellable +
            kTillByName + QStringLiteral(" LIMIT ?"),
        args);
    co_return co_await tilesOf(std::move(rows));
}

QCoro::Task<QList<ProductCatalogData>> CashCatalog::catalogs(QString text) {
    const QString trimmed = text.trimmed();
    AppDatabase& db = _databases.database();
    QString where = QStringLiteral("WHERE IFNULL(\"Archived\", 0) = 0");
    SqlArgs args;
    // Unlike search, a blank text does not end the call but leaves the list unfiltered.
    if (!trimmed.isEmpty()) {
        where += QStringLiteral(" AND ") + kTillNameContains;
        args.append(tillNameFragment(trimmed));
    }
    co_return co_await db.selectFrom(db.productCatalog(), where + kTillByName, args);
}

QCoro::Task<qint64> CashCatalog::setFeatured(CashActor actor, qint64 catalogueId, bool featured) {
    // Either permission will do; the refusal (and its audit row) names the settings.
    const CashPermission needed =
        CashPermissions::has(actor.role(), CashPermission::manageRegisters)
            ? CashPermission::manageRegisters
            : CashPermission::manageSettings;
    co_await _store.authorize(actor, needed);
    AppDatabase& db = _databases.database();
    // Only the featured flag is set in the companion.
    ProductCatalogCompanion change{.featuredInTill = std::optional<bool>(featured)};
    SqlArgs id{catalogueId};
    co_return co_await db.updateWhere(db.productCatalog(), change, QStringLiteral("\"ID\" = ?"),
                                      id);
}

// Builds the tiles one row after another, so they keep the order of the query. A row whose
// catalogue is not found or has no variants is left out.
QCoro::Task<QList<TillProduct>> CashCatalog::tilesOf(QList<ProductCatalogData> rows) {
    QList<TillProduct> tiles;
    for (const ProductCatalogData& row : rows) {
        std::optional<ProductCatalogModel> catalogue = co_await _products.getProductCatalog(row.id);
        if (!catalogue) continue;
        // At most 200 variants are loaded; further ones are missing from the tile and from its
        // lowest price.
        const Pagination<ProductModel> page =
            co_await _products.listProductsByCatalogId(kVariantLimit, row.id);
        if (page.items().isEmpty()) continue;
        // All variants point to one shared copy of the catalogue. It has to be made before the
        // original is moved into the tile below.
        const auto shared = std::make_shared<const ProductCatalogModel>(*catalogue);
        QList<ProductModel> variants;
        variants.reserve(page.items().size());
        for (const ProductModel& variant : page.items())
            variants.append(variant.copyWith({.productCatalog = shared}));
        std::optional<QByteArray> image;
        if (row.imageId) image = co_await imageOf(*row.imageId);
        tiles.append(TillProduct(std::move(*catalogue), std::move(variants), std::move(image)));
    }
    co_return tiles;
}

QCoro::Task<std::optional<QByteArray>> CashCatalog::imageOf(QString fileId) {
    // A picture that cannot be read leaves the tile without one; the tile is still shown.
    Outcome<std::optional<FileModel>> file = co_await capture(_files.getFile(fileId));
    // Only a failed read is logged. A file that is simply not there yields no picture and no log
    // entry.
    if (!file.ok())
        logFailure(QStringLiteral("Picture %1 of a till tile").arg(fileId), file.failure());
    if (!file.ok() || !file.value()) co_return std::nullopt;
    co_return file.value()->content();
}

}  // namespace kordavel
