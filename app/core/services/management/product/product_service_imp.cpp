/*
 * Implements the catalogue and variant operations on top of ProductQueries, PagedQuery and direct
 * SQL. Reads turn table rows into models through the helpers of product_imp; the lists first
 * gather the file ids of a whole page and load the contents in one query. The larger writes start
 * in a public method that opens a transaction and hands it to a private `...In` method, so rows
 * and stored files share one commit. Bus events are registered with afterCommit, so listeners
 * don't hear of work that is rolled back. Where a method has a catch block, rethrowUnder puts the
 * operation's name before the message.
 */
#include "core/services/management/product/product_service_imp.h"

#include "core/models/business/amount_bounds.h"

#include "core/models/serialisable/product/product_option.h"
#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/product_catalog_added_event.h"
#include "core/services/bus_service/events/product_catalog_deleted_event.h"
#include "core/services/bus_service/events/product_deleted_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/file/file_signature.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/product/product_failure.h"
#include "core/services/management/product/product_queries.h"

#include <QSet>

namespace kordavel {

namespace product_imp {

// A result row's columns of one table under "<prefix>.<column>", which the table's reader
// takes with that prefix.
QString prefixedColumns(const TableInfo& table, const QString& prefix) {
    // The joined tables both have an `ID` column, so the second table's columns need names of
    // their own. With the prefix `category`, the column ID of ProductCategory is selected as
    // `category.ID`, the name the list then tests to see whether the join found a row.
    QStringList columns;
    for (const ColumnInfo& column : table.columns()) {
        columns.append(SqlRunner::quote(table.actualTableName()) + QLatin1Char('.') +
                       SqlRunner::quote(column.name) + QStringLiteral(" AS ") +
                       SqlRunner::quote(prefix + QLatin1Char('.') + column.name));
    }
    return columns.join(QStringLiteral(", "));
}

QList<QByteArray> galleryBytes(const std::optional<QStringList>& ids,
                               const QHash<QString, QByteArray>& contents) {
    // The pictures follow the order of the ids, but an id without content is skipped: for a, b, c
    // where b has none, the result has two entries and c sits at index 1. The result can't be
    // paired with the ids by position.
    QList<QByteArray> gallery;
    if (!ids) return gallery;
    for (const QString& id : *ids) {
        const auto found = contents.constFind(id);
        if (found != contents.cend()) gallery.append(*found);
    }
    return gallery;
}

std::optional<QByteArray> imageBytes(const std::optional<QString>& id,
                                     const QHash<QString, QByteArray>& contents) {
    // The result is null both when no id is set and when the file is missing or empty, because
    // fileContents leaves out empty contents.
    if (!id) return std::nullopt;
    const auto found = contents.constFind(*id);
    if (found == contents.cend()) return std::nullopt;
    return *found;
}

// Appends without looking for repeated or empty ids, since fileContents drops both before it
// queries.
void addFileIds(QStringList& ids, const std::optional<QString>& image,
                const std::optional<QStringList>& gallery) {
    if (image) ids.append(*image);
    if (gallery) ids.append(*gallery);
}

Decimal quantityOf(const std::optional<Decimal>& stored) {
    return stored.value_or(Decimal());
}

// The variant as getProduct gives it.
ProductModel fullVariant(const ProductData& row, QList<QByteArray> gallery,
                         std::shared_ptr<const ProductCatalogModel> catalog) {
    // The image is given by id only, without its bytes. That is enough for a round trip:
    // updateProductIn keeps the stored image when the model has an image id.
    return ProductModel(
        {.id = row.id,
         .sku = row.sku,
         .description = row.description,
         .productCatalogId = row.productCatalogID,
         .productCatalog = std::move(catalog),
         .buyPrice = row.buyPrice,
         .sellPrice = row.sellPrice,
         .imageId = row.imageId,
         .gallery = std::move(gallery),
         .quantity = quantityOf(row.quantity),
         .reservedQuantity = quantityOf(row.reservedQuantity),
         .previewQuantity = quantityOf(row.previewQuantity),
         .tamsiraAttributes = TamsiraAttributeValues::decode(row.tamsiraAttributes)});
}

// A variant inside a listed catalogue.
ProductModel listedVariant(const ProductData& row) {
    return ProductModel(
        {.id = row.id,
         .sku = row.sku,
         .description = row.description,
         .optionsValues = row.optionsValues,
         .buyPrice = row.buyPrice,
         .sellPrice = row.sellPrice,
         .quantity = quantityOf(row.quantity),
         .reservedQuantity = quantityOf(row.reservedQuantity),
         .tamsiraAttributes = TamsiraAttributeValues::decode(row.tamsiraAttributes)});
}

// A variant of the list of one catalogue's variants.
ProductModel catalogueVariant(const ProductData& row, std::optional<QByteArray> image) {
    return ProductModel(
        {.id = row.id,
         .sku = row.sku,
         .optionsValues = row.optionsValues,
         .buyPrice = row.buyPrice,
         .sellPrice = row.sellPrice,
         .imageId = row.imageId,
         .image = std::move(image),
         .quantity = quantityOf(row.quantity),
         .tamsiraAttributes = TamsiraAttributeValues::decode(row.tamsiraAttributes)});
}

// The fields getProductCatalog and the list both fill.
ProductCatalogModel::Fields commonCatalogFields(const ProductCatalogData& row) {
    // NULL flags get their meaning here: withoutOptions reads as true, the published and the
    // locked flag as false. Category, image, gallery, taxes and tags are left to the callers,
    // which fill different sets of them.
    return ProductCatalogModel::Fields{
        .id = row.id,
        .name = row.name,
        .description = row.description,
        .productType = row.productType,
        .withoutOptions = row.withoutOptions.value_or(true),
        .unitOfMesure = row.unitOfMesure,
        .options = row.options,
        .publishedOnTamsira = row.publishedOnTamsira.value_or(false),
        .perishable = row.perishable,
        .weight = row.weight,
        .tamsiraCategoryId = row.tamsiraCategoryID,
        .tamsiraCategoryLocked = row.tamsiraCategoryLocked.value_or(false),
        .tamsiraAttributes = TamsiraAttributeValues::decode(row.tamsiraAttributes)};
}

// The path is filled for a single catalogue (readCatalog) and left empty in the list. A NULL name
// or path reads as an empty string.
ProductCategoryModel categoryModel(const ProductCategoryData& row, bool withPath) {
    return ProductCategoryModel(row.id, row.name.value_or(QString()),
                                withPath ? row.path.value_or(QString()) : QString(), row.parentID);
}

// Blank skus are stored as NULL, others without their surrounding blanks.
std::optional<QString> storedSku(const QString& sku) {
    const QString trimmed = sku.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// The file ids a catalogue refers to: its image, its gallery and its image options' pictures.
QSet<QString> catalogueFileIds(const ProductCatalogModel& catalog) {
    // A set, so a picture used both as the image and in the gallery counts once when
    // updateCatalogIn compares the old ids with the new ones.
    QSet<QString> ids;
    if (catalog.imageId()) ids.insert(*catalog.imageId());
    if (catalog.galleryIds())
        for (const QString& id : *catalog.galleryIds()) ids.insert(id);
    if (catalog.options()) {
        for (const ProductOptionPtr& option : *catalog.options()) {
            // Options of another kind give null here and are passed over.
            auto image = std::dynamic_pointer_cast<const ImageProductOption>(option);
            if (!image) continue;
            for (const ImageProductOptionItem& item : image->values()) ids.insert(item.fileId());
        }
    }
    // An empty id names no file; it must not reach discardFile through updateCatalogIn.
    ids.remove(QString());
    return ids;
}

ProductCatalogCompanion catalogueColumns(const ProductCatalogModel& c, bool updating) {
    // The columns set here are written whatever their value, so a null name, tag list or weight is
    // stored as NULL. The ones assigned conditionally below are left out of the statement when the
    // model has no value: on an update the stored description, type, unit, taxes or category then
    // stays as it is.
    ProductCatalogCompanion row{.name = c.name(),
                                .tags = c.tags(),
                                .withoutOptions = std::optional<bool>(c.withoutOptions()),
                                .options = c.options(),
                                .publishedOnTamsira = std::optional<bool>(c.publishedOnTamsira()),
                                .perishable = c.perishable(),
                                .weight = c.weight()};
    if (c.description()) row.description = c.description();
    if (c.productType()) row.productType = c.productType();
    if (c.unitOfMesure()) row.unitOfMesure = c.unitOfMesure();
    if (c.taxIds()) row.taxIds = c.taxIds();
    // An update writes image and gallery even when the model has none, which is how they are
    // cleared; a missing gallery is stored as an empty list. On an insert the image id is not
    // taken from the model: addCatalogIn sets it after storing the image's bytes.
    if (updating) {
        row.imageId = c.imageId();
        row.gallery = std::optional<QStringList>(c.galleryIds().value_or(QStringList()));
    } else if (c.galleryIds() && !c.galleryIds()->isEmpty()) {
        row.gallery = c.galleryIds();
    }
    if (c.productCategrory())
        row.productCategoryID = std::optional<qint64>(c.productCategrory()->id());
    // A locked marketplace category is the marketplace's: the catalogue keeps what it has.
    if (!c.tamsiraCategoryLocked()) row.tamsiraCategoryID = c.tamsiraCategoryId();
    if (c.tamsiraAttributes())
        row.tamsiraAttributes = TamsiraAttributeValues::encode(*c.tamsiraAttributes());
    return row;
}

// Reads the first column of the first row. No row and a NULL value both give null, so
// deleteProductIn sees one case for "no owner".
std::optional<qint64> idOf(const SqlRows& rows) {
    if (rows.isEmpty() || rows.first().at(0).isNull()) return std::nullopt;
    return rows.first().at(0).toLongLong();
}

}  // namespace product_imp

using namespace product_imp;

ProductServiceImpl::ProductServiceImpl(DatabaseService& database, FilesService& files,
                                       BusService& bus, TaxRuleReader taxRule)
    : _database(database), _files(files), _bus(bus), _taxRule(std::move(taxRule)) {}

// ---- reading ----

QCoro::Task<std::optional<ProductModel>> ProductServiceImpl::getProduct(qint64 id) {
    // Reads directly on the database. Code inside an open transaction must use the overload with a
    // runner, or it would not read through that transaction.
    co_return co_await getProduct(id, _database.database());
}

QCoro::Task<std::optional<ProductModel>> ProductServiceImpl::getProduct(qint64 id, SqlRunner& in) {
    try {
        // Awaiting inside the try matters: a failure in the read is thrown at the co_await and so
        // reaches the catch below.
        co_return co_await readProduct(id, in);
    } catch (...) {
        // rethrowUnder throws on both of its paths, so control doesn't run off the end of this
        // coroutine without a value.
        rethrowUnder(QStringLiteral("Failed to get product: "));
    }
}

QCoro::Task<std::optional<ProductCatalogModel>> ProductServiceImpl::getProductCatalog(qint64 id) {
    co_return co_await getProductCatalog(id, _database.database());
}

QCoro::Task<std::optional<ProductCatalogModel>> ProductServiceImpl::getProductCatalog(
    qint64 id, SqlRunner& in) {
    try {
        co_return co_await readCatalog(id, in);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to get productCatalog: "));
    }
}

QCoro::Task<std::optional<ProductModel>> ProductServiceImpl::readProduct(qint64 id, SqlRunner& in) {
    ProductQueries queries(_database.database(), in);
    const std::optional<ProductData> row = co_await queries.product(id);
    // An unknown id is a null result, not a failure.
    if (!row) co_return std::nullopt;
    // Only the gallery's contents are loaded; the image stays an id in fullVariant.
    const QHash<QString, QByteArray> contents =
        co_await queries.fileContents(row->gallery.value_or(QStringList()));
    std::shared_ptr<const ProductCatalogModel> catalog;
    // A variant with no catalogue, or whose catalogue row isn't found, is still returned, with a
    // null catalogue.
    if (row->productCatalogID) {
        if (std::optional<ProductCatalogModel> read =
                co_await readCatalog(*row->productCatalogID, in))
            catalog = std::make_shared<const ProductCatalogModel>(std::move(*read));
    }
    co_return fullVariant(*row, galleryBytes(row->gallery, contents), std::move(catalog));
}

QCoro::Task<std::optional<ProductCatalogModel>> ProductServiceImpl::readCatalog(qint64 id,
                                                                                SqlRunner& in) {
    ProductQueries queries(_database.database(), in);
    const std::optional<ProductCatalogData> row = co_await queries.catalog(id);
    if (!row) co_return std::nullopt;
    const QHash<QString, QByteArray> contents =
        co_await queries.fileContents(row->gallery.value_or(QStringList()));
    // Starts from the fields shared with the list and adds those that only a single read gives.
    // The products are not filled, so callers that need variants must read them separately.
    ProductCatalogModel::Fields fields = commonCatalogFields(*row);
    fields.taxIds = row->taxIds;
    fields.tags = row->tags;
    // The image id, the gallery ids and the options must all be filled: updateCatalogIn takes the
    // old file ids from a model read here, and an id left out would not be discarded once it is no
    // longer used.
    fields.imageId = row->imageId;
    fields.galleryIds = row->gallery;
    fields.gallery = galleryBytes(row->gallery, contents);
    // A category id whose row isn't found leaves the category unset instead of failing the read.
    if (row->productCategoryID) {
        if (std::optional<ProductCategoryData> category =
                co_await queries.category(*row->productCategoryID))
            fields.productCategrory = categoryModel(*category, true);
    }
    co_return ProductCatalogModel(std::move(fields));
}

QCoro::Task<Pagination<ProductCatalogModel>> ProductServiceImpl::listProductCatalogs(
    CatalogListQuery query) {
    try {
        AppDatabase& db = _database.database();
        // The outer join keeps catalogues without a category; their category columns come back
        // NULL. The map ties the public sort names to real columns, so the caller's text doesn't
        // become part of the SQL.
        PagedQuery paged(
            QStringLiteral("\"ProductCatalog\" LEFT OUTER JOIN \"ProductCategory\" ON "
                           "\"ProductCategory\".\"ID\" = "
                           "\"ProductCatalog\".\"ProductCategory_ID\""),
            {{QStringLiteral("name"), QStringLiteral("\"ProductCatalog\".\"Name\"")},
             {QStringLiteral("description"), QStringLiteral("\"ProductCatalog\".\"Description\"")}},
            QStringLiteral("\"ProductCatalog\".\"ID\""));
        paged.select(QStringLiteral("\"ProductCatalog\".*, ") +
                     prefixedColumns(db.productCategory(), QStringLiteral("category")));
        if (query.name)
            paged.whereContains({QStringLiteral("\"ProductCatalog\".\"Name\"")}, *query.name);
        if (query.description)
            paged.whereContains({QStringLiteral("\"ProductCatalog\".\"Description\"")},
                                *query.description);
        // The order of the keys is the order of the caller's list: the first field sorts, the next
        // ones break ties.
        QList<PagedQuery::SortKey> keys;
        for (const SortingProperty& sort : query.sortingList) {
            keys.append({sort.field(), sort.mode() == SortingMode::Ascending
                                           ? Qt::AscendingOrder
                                           : Qt::DescendingOrder});
        }
        // A negative size becomes 0, and a page below 1 reads as page 1. Page 3 of size 10 starts
        // at offset 20; pages 0 and 1 both start at 0. The 64-bit size keeps the product from
        // overflowing an int.
        const qint64 pageSize = qMax(query.pageSize, 0);
        const qint64 offset = pageSize * (qMax(query.page, 1) - 1);
        const Page page = co_await paged.page(db, keys, offset, pageSize);

        QList<ProductCatalogData> catalogs;
        QList<std::optional<ProductCategoryData>> categories;
        QList<qint64> ids;
        QStringList fileIds;
        QSet<qint64> seen;
        // One pass fills `catalogs`, `categories`, `ids` and `fileIds`. The first two are later
        // read by the same index, so a row must add to both or to neither; that is why a repeated
        // catalogue is skipped before anything is appended.
        for (const SqlRow& row : page.rows) {
            ProductCatalogData catalog = db.productCatalog().map(row);
            if (seen.contains(catalog.id)) continue;
            seen.insert(catalog.id);
            ids.append(catalog.id);
            addFileIds(fileIds, catalog.imageId, catalog.gallery);
            // A NULL `category.ID` means the join found no category; mapping such a row would
            // build a category out of NULLs.
            categories.append(
                row.value(QStringLiteral("category.ID")).isNull()
                    ? std::nullopt
                    : std::optional(db.productCategory().map(row, QStringLiteral("category"))));
            catalogs.append(std::move(catalog));
        }
        // The database serves both as the table definitions and as the runner, since no
        // transaction is open here.
        ProductQueries queries(db, db);
        // Variants and files are fetched once for the whole page and shared out in memory, instead
        // of querying per catalogue. variantsOf sorts by id, so each catalogue's list keeps that
        // order.
        QHash<qint64, QList<ProductModel>> variants;
        for (const ProductData& variant : co_await queries.variantsOf(ids))
            variants[variant.productCatalogID.value_or(0)].append(listedVariant(variant));
        const QHash<QString, QByteArray> contents = co_await queries.fileContents(fileIds);

        QList<ProductCatalogModel> items;
        items.reserve(catalogs.size());
        for (qsizetype i = 0; i < catalogs.size(); ++i) {
            const ProductCatalogData& row = catalogs[i];
            ProductCatalogModel::Fields fields = commonCatalogFields(row);
            fields.image = imageBytes(row.imageId, contents);
            fields.gallery = galleryBytes(row.gallery, contents);
            // A catalogue without variants gets an empty list, since value() returns a default
            // when the key is absent.
            fields.products = variants.value(row.id);
            if (categories[i]) fields.productCategrory = categoryModel(*categories[i], false);
            items.append(ProductCatalogModel(std::move(fields)));
        }
        // The page and size go back as the caller gave them, not as corrected for the offset: a
        // request for page 0 gets the first rows and reports 0.
        co_return Pagination<ProductCatalogModel>(std::move(items), query.page, query.pageSize,
                                                  int(page.total));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list products with categories: "));
    }
}

QCoro::Task<Pagination<ProductModel>> ProductServiceImpl::listProductsByCatalogId(
    int pageSize, qint64 catalogId) {
    try {
        AppDatabase& db = _database.database();
        // No sort fields and offset 0 below: this reads only the first rows of the catalogue, and
        // the result reports page 0.
        PagedQuery paged(QStringLiteral("\"Product\""), {});
        paged.where(QStringLiteral("\"ProductCatalog_ID\" = ?"), {catalogId});
        const Page page = co_await paged.page(db, QString(), Qt::AscendingOrder, 0, pageSize);
        QList<ProductData> rows;
        QStringList fileIds;
        for (const SqlRow& row : page.rows) {
            rows.append(db.product().map(row));
            // Ids are gathered while mapping, so the images of all the rows load in one query
            // after the loop.
            if (rows.last().imageId) fileIds.append(*rows.last().imageId);
        }
        ProductQueries queries(db, db);
        const QHash<QString, QByteArray> contents = co_await queries.fileContents(fileIds);
        QList<ProductModel> items;
        for (const ProductData& row : rows)
            items.append(catalogueVariant(row, imageBytes(row.imageId, contents)));
        co_return Pagination<ProductModel>(std::move(items), 0, pageSize, int(page.total));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list Categories: "));
    }
}

QCoro::Task<QList<TaxModel>> ProductServiceImpl::getTaxsByIds(QList<qint64> taxIds) {
    try {
        AppDatabase& db = _database.database();
        ProductQueries queries(db, db);
        QList<TaxModel> taxes;
        // Taxes come in id order, whatever order was asked, and an id without a row is simply
        // absent. The result can thus be shorter than the list given and can't be matched to it by
        // position.
        for (const TaxData& row : co_await queries.taxes(taxIds)) {
            // A tax without a calculator class can't be turned into a rule, so one such row fails
            // the whole call and no partial list is returned.
            if (!row.calculatorClass || row.calculatorClass->isEmpty())
                throw ProductFailure(QStringLiteral("Tax %1 has no calculator class.").arg(row.id));
            taxes.append(TaxModel(
                {.id = row.id, .name = row.name, .tax = _taxRule(*row.calculatorClass, row.data)}));
        }
        co_return taxes;
    } catch (...) {
        rethrowUnder(QStringLiteral("Error fetching taxes: "));
    }
}

QCoro::Task<Pagination<ProductModel>> ProductServiceImpl::listProducts(QString description,
                                                                       QString name, int page) {
    constexpr int kPageSize = 10;
    AppDatabase& db = _database.database();
    // The outer join keeps a variant's row when no catalogue matches it; the mapping below then
    // leaves its catalogue empty.
    PagedQuery paged(
        QStringLiteral("\"Product\" LEFT JOIN \"ProductCatalog\" ON "
                       "\"ProductCatalog\".\"ID\" = \"Product\".\"ProductCatalog_ID\""),
        {}, QStringLiteral("\"Product\".\"ID\""));
    // Both tables share column names such as ID and Description. The variant keeps the plain names
    // and the catalogue's are read under `catalog.`.
    paged.select(QStringLiteral("\"Product\".*, ") +
                 prefixedColumns(db.productCatalog(), QStringLiteral("catalog")));
    paged.whereContains({QStringLiteral("\"ProductCatalog\".\"Name\"")}, name);
    paged.whereContains({QStringLiteral("\"ProductCatalog\".\"Description\"")}, description);
    paged.whereContains({QStringLiteral("\"Product\".\"Description\"")}, description);
    const Page rows = co_await paged.page(db, QString(), Qt::AscendingOrder,
                                          qint64(qMax(page, 0)) * kPageSize, kPageSize);
    QList<ProductData> variants;
    QList<std::optional<ProductCatalogData>> catalogs;
    QStringList fileIds;
    for (const SqlRow& row : rows.rows) {
        variants.append(db.product().map(row));
        addFileIds(fileIds, variants.last().imageId, variants.last().gallery);
        // Appended in the same pass as `variants`, with an empty entry when there is no catalogue,
        // so index i means the same row in both lists.
        catalogs.append(
            row.value(QStringLiteral("catalog.ID")).isNull()
                ? std::nullopt
                : std::optional(db.productCatalog().map(row, QStringLiteral("catalog"))));
    }
    ProductQueries queries(db, db);
    const QHash<QString, QByteArray> contents = co_await queries.fileContents(fileIds);
    QList<ProductModel> items;
    for (qsizetype i = 0; i < variants.size(); ++i) {
        const ProductData& row = variants[i];
        std::shared_ptr<const ProductCatalogModel> catalog;
        if (catalogs[i]) {
            const ProductCatalogData& c = *catalogs[i];
            // Only the catalogue fields selected for this list are set; use getProductCatalog for
            // its taxes, tags, options or gallery.
            catalog = std::make_shared<const ProductCatalogModel>(
                ProductCatalogModel::Fields{.id = c.id,
                                            .name = c.name,
                                            .description = c.description,
                                            .productType = c.productType,
                                            .unitOfMesure = c.unitOfMesure,
                                            .imageId = c.imageId});
        }
        items.append(ProductModel(
            {.id = row.id,
             .sku = row.sku,
             .description = row.description,
             .productCatalog = std::move(catalog),
             .buyPrice = row.buyPrice,
             .sellPrice = row.sellPrice,
             .image = imageBytes(row.imageId, contents),
             .gallery = galleryBytes(row.gallery, contents),
             .tamsiraAttributes = TamsiraAttributeValues::decode(row.tamsiraAttributes)}));
    }
    co_return Pagination<ProductModel>(std::move(items), page, kPageSize, int(rows.total));
}

// ---- writing ----

QCoro::Task<qint64> ProductServiceImpl::addProductCatalog(ProductCatalogModel catalog) {
    // Runs before the try, so what it throws keeps its own text without the operation's prefix,
    // and no transaction has been opened yet.
    bounds::requireWithin(catalog);
    try {
        // The lambda captures by reference and only returns the task. This is sound because
        // `catalog` lives in this coroutine's frame, which stays suspended here until the
        // transaction is done.
        co_return co_await _database.database().transaction(
            [&](Transaction& tx) { return addCatalogIn(catalog, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add productCatalog: "));
    }
}

QCoro::Task<qint64> ProductServiceImpl::addCatalogIn(const ProductCatalogModel& catalog,
                                                     Transaction& tx) {
    ProductCatalogCompanion row = catalogueColumns(catalog, false);
    // The file is stored before the row because the row needs its id. Both go through `tx`, so if
    // a later step fails the file is rolled back with the rest.
    if (catalog.image()) {
        const QByteArray& bytes = *catalog.image();
        row.imageId = std::optional<QString>(co_await _files.addFile(
            bytes, mimeTypeOf(bytes), catalog.name().value_or(QStringLiteral("No title")), tx));
    }
    const qint64 id = co_await tx.insertInto(_database.database().productCatalog(), row);
    // Read through `tx`, since the row isn't committed yet. The event therefore carries the
    // catalogue as stored, with its new id and the file id of its image, rather than the model
    // passed in; variants are not part of it.
    if (std::optional<ProductCatalogModel> added = co_await readCatalog(id, tx)) {
        // The callback owns its copy of the model, because the locals of this coroutine are gone
        // by the time the commit runs it.
        tx.afterCommit(
            [this, added = std::move(*added)] { _bus.fireEvent(ProductCatalogAddedEvent(added)); });
    }
    if (catalog.products() && !catalog.products()->isEmpty()) {
        // Variants come after the catalogue, whose id they store, and the default comes after the
        // variants, whose id it needs. A catalogue added without variants keeps no default.
        const std::optional<qint64> first = co_await insertProducts(id, *catalog.products(), tx);
        if (first) co_await assignDefault(id, first, tx);
    }
    co_return id;
}

QCoro::Task<std::optional<qint64>> ProductServiceImpl::insertProducts(qint64 catalogId,
                                                                      QList<ProductModel> products,
                                                                      SqlRunner& in) {
    try {
        // All rows are prepared, and their files stored, before the first insert. Both callers
        // pass an open transaction; a failure half-way would otherwise leave files that no row
        // names.
        QList<ProductCompanion> rows;
        for (const ProductModel& product : products) {
            ProductCompanion row =
                ProductCompanion::insert(product.buyPrice(), product.sellPrice(),
                                         {.quantity = std::optional<Decimal>(product.quantity()),
                                          .productCatalogID = std::optional<qint64>(catalogId)});
            if (product.description()) row.description = product.description();
            // No sku leaves the column out of the insert, while a blank one is written as NULL by
            // storedSku.
            if (product.sku()) row.sku = storedSku(*product.sku());
            if (product.image()) {
                row.imageId = std::optional<QString>(co_await _files.addFile(
                    *product.image(), mimeTypeOf(*product.image()),
                    product.description().value_or(QStringLiteral("No description")), in));
            }
            if (product.gallery() && !product.gallery()->isEmpty()) {
                QStringList ids;
                // Numbers the gallery titles from 1: the pictures of a variant described as `Mug`
                // are stored as `Mug_1`, `Mug_2`, and those of one without a description as
                // `untitled_1`, `untitled_2`.
                int n = 0;
                for (const QByteArray& bytes : *product.gallery()) {
                    const QString title =
                        product.description().value_or(QStringLiteral("untitled")) +
                        QLatin1Char('_') + QString::number(++n);
                    ids.append(co_await _files.addFile(bytes, mimeTypeOf(bytes), title, in));
                }
                row.gallery = std::optional<QStringList>(ids);
            }
            if (product.optionsValues() && !product.optionsValues()->isEmpty())
                row.optionsValues = product.optionsValues();
            if (product.tamsiraAttributes())
                row.tamsiraAttributes =
                    TamsiraAttributeValues::encode(*product.tamsiraAttributes());
            rows.append(std::move(row));
        }
        if (rows.isEmpty()) co_return std::nullopt;
        Product& table = _database.database().product();
        // The first variant is inserted alone because its id is the result, which addCatalogIn
        // makes the default. takeFirst also removes it from `rows`, so of three variants the other
        // two go in together with insertAll and none is written twice.
        const qint64 first = co_await in.insertInto(table, rows.takeFirst());
        if (!rows.isEmpty()) co_await in.insertAll(table, std::move(rows));
        co_return first;
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to insert all products: "));
    }
}

QCoro::Task<void> ProductServiceImpl::assignDefaultIdToProductCatalog(qint64 catalogId,
                                                                      qint64 productId) {
    // Uses the database as the runner, as this is a single statement; addCatalogIn calls
    // assignDefault with its transaction instead.
    co_await assignDefault(catalogId, productId, _database.database());
}

QCoro::Task<void> ProductServiceImpl::assignDefault(qint64 catalogId,
                                                    std::optional<qint64> productId,
                                                    SqlRunner& in) {
    try {
        const qint64 updated = co_await in.update(
            QStringLiteral(
                "UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = ? WHERE \"ID\" = ?"),
            productId, catalogId);
        // The update matches by id, so zero rows means the catalogue doesn't exist. Thrown inside
        // the try, the failure gets the prefix: for id 7 the text ends in `Exception:
        // productCatalog with ID 7 not found.`
        if (updated == 0)
            throw ProductFailure(
                QStringLiteral("productCatalog with ID %1 not found.").arg(catalogId));
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to insert defaultProductID to productCatalog: "));
    }
}

QCoro::Task<void> ProductServiceImpl::updateProductCatalog(ProductCatalogModel catalog) {
    // This check stands outside the try, so the text spells out the prefix and `Exception: ` that
    // rethrowUnder would have added. It also lets updateCatalogIn dereference the id unchecked.
    if (!catalog.id())
        throw AppException(
            QStringLiteral("Failed to update productCatalog: Exception: "
                           "ProductCatalog with ID null not found."));
    bounds::requireWithin(catalog);
    // The old name and the old file ids are needed after the row has been overwritten, so they are
    // read before the write starts. For an unknown id this is null, and the update then fails on
    // its row count.
    const std::optional<ProductCatalogModel> stored = co_await getProductCatalog(*catalog.id());
    try {
        co_await _database.database().transaction(
            [&](Transaction& tx) { return updateCatalogIn(catalog, stored, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update productCatalog: "));
    }
}

QCoro::Task<void> ProductServiceImpl::updateCatalogIn(
    const ProductCatalogModel& catalog, const std::optional<ProductCatalogModel>& stored,
    Transaction& tx) {
    const qint64 id = *catalog.id();
    AppDatabase& db = _database.database();
    SqlArgs whereArgs{id};
    // The catalogue row goes first: if it doesn't exist, the method stops before any variant is
    // touched.
    const qint64 updated =
        co_await tx.updateWhere(db.productCatalog(), catalogueColumns(catalog, true),
                                QStringLiteral("\"ID\" = ?"), whereArgs);
    if (updated == 0)
        throw ProductFailure(QStringLiteral("ProductCatalog with ID %1 not found.").arg(id));
    if (catalog.products()) {
        for (const ProductModel& product : *catalog.products()) {
            // An id marks a variant that already exists; without one it is inserted. Variants
            // stored but missing from the list are not deleted here.
            if (product.id()) {
                // False keeps the quantity out of the update, so saving a catalogue doesn't
                // overwrite the stock with the figure the model was loaded with.
                co_await updateProduct(product, false, tx);
            } else {
                QList<ProductModel> added{product};
                // The returned id isn't needed: the default variant is settled below for old and
                // new variants together.
                co_await insertProducts(id, std::move(added), tx);
            }
        }
    }
    // A variant named after its catalogue follows a rename in the same write: lists, documents
    // and exports read the variant's own text. One named otherwise keeps its name.
    const std::optional<QString> oldName = stored ? stored->name() : std::nullopt;
    if (oldName && catalog.name() && *catalog.name() != *oldName) {
        // Runs after the variants are written, so one whose model still carried the old name is
        // renamed too. When `Mug` becomes `Cup`, a variant described as exactly `Mug` becomes
        // `Cup`, while `Mug blue` stays.
        const RowCount renamed = co_await tx.update(
            QStringLiteral("UPDATE \"Product\" SET \"Description\" = ?1 WHERE "
                           "\"ProductCatalog_ID\" = ?2 AND \"Description\" = ?3"),
            *catalog.name(), id, *oldName);
        // Zero rows is a normal outcome here: no variant has to bear the catalogue's name.
        renamed.ignored();
    }
    // The default variant stays, unless it is gone or was never set: then the first variant
    // (so no row changes when it stays).
    const RowCount defaulted = co_await tx.update(
        QStringLiteral(
            "UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = (SELECT MIN(\"ID\") FROM "
            "\"Product\" WHERE \"ProductCatalog_ID\" = ?1) WHERE \"ID\" = ?1 AND "
            "(\"Default_Product_ID\" IS NULL OR \"Default_Product_ID\" NOT IN (SELECT \"ID\" FROM "
            "\"Product\" WHERE \"ProductCatalog_ID\" = ?1))"),
        id);
    defaulted.ignored();
    if (stored) {
        const QSet<QString> kept = catalogueFileIds(catalog);
        // Discards what the old catalogue used and the new one doesn't: with old files a, b and
        // new files b, c only a goes. It comes last and on `tx`, so a failed update doesn't lose
        // the files the old row still needs.
        for (const QString& fileId : catalogueFileIds(*stored)) {
            if (!kept.contains(fileId)) co_await _files.discardFile(fileId, tx);
        }
    }
}

QCoro::Task<void> ProductServiceImpl::updateProduct(ProductModel product, bool writeQuantity) {
    co_await updateProduct(std::move(product), writeQuantity, _database.database());
}

QCoro::Task<void> ProductServiceImpl::updateProduct(ProductModel product, bool writeQuantity,
                                                    SqlRunner& in) {
    bounds::requireWithin(product);
    try {
        // `in` may be the database or, when called from updateCatalogIn, a transaction already
        // open. `product` stays in this frame until the inner task is finished.
        co_await in.transaction(
            [&](Transaction& tx) { return updateProductIn(product, writeQuantity, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to update product: "));
    }
}

QCoro::Task<void> ProductServiceImpl::updateProductIn(const ProductModel& product,
                                                      bool writeQuantity, Transaction& tx) {
    // The message must also work for a model without an id, which reads `Product with ID null not
    // found.`
    const QString idText = product.id() ? QString::number(*product.id()) : QStringLiteral("null");
    const QString notFound = QStringLiteral("Product with ID %1 not found.").arg(idText);
    if (!product.id()) throw ProductFailure(notFound);
    AppDatabase& db = _database.database();
    // Read through the same transaction as the write, because the stored image id decides below
    // what happens to the image.
    const std::optional<ProductData> stored =
        co_await ProductQueries(db, tx).product(*product.id());
    if (!stored) throw ProductFailure(notFound);

    ProductCompanion row{.buyPrice = product.buyPrice(), .sellPrice = product.sellPrice()};
    // Description, sku, quantity and attributes are written only when given; the prices are
    // written each time. A model without a sku keeps the stored one, while a blank sku clears it
    // to NULL.
    if (product.description()) row.description = product.description();
    if (product.sku()) row.sku = storedSku(*product.sku());
    if (writeQuantity) row.quantity = std::optional<Decimal>(product.quantity());
    if (product.tamsiraAttributes())
        row.tamsiraAttributes = TamsiraAttributeValues::encode(*product.tamsiraAttributes());
    // Without an image id the model asks for its bytes as the image, or for no image at all.
    const bool replaced = !product.imageId() && (stored->imageId || product.image());
    if (!replaced) {
        row.imageId = stored->imageId;
    } else if (product.image()) {
        row.imageId = std::optional<QString>(co_await _files.addFile(
            *product.image(), mimeTypeOf(*product.image()),
            product.description().value_or(QStringLiteral("No title")), tx));
    } else {
        // An empty optional assigned explicitly writes NULL; leaving the field unset would keep
        // the old id in the row.
        row.imageId = std::optional<QString>();
    }
    SqlArgs whereArgs{*product.id()};
    if (co_await tx.updateWhere(db.product(), row, QStringLiteral("\"ID\" = ?"), whereArgs) == 0)
        throw ProductFailure(notFound);
    // The old file goes only after the row has stopped naming it, and only if there was one.
    if (replaced && stored->imageId) co_await _files.discardFile(*stored->imageId, tx);
}

// ---- deleting ----

QCoro::Task<bool> ProductServiceImpl::canDeleteProductCatalog(qint64 catalogId) {
    AppDatabase& db = _database.database();
    ProductQueries queries(db, db);
    QList<qint64> ids;
    const QList<qint64> catalogs{catalogId};
    // Coupons refer to the catalogue, while the other tables refer to its variants, so both are
    // passed on. An unknown catalogue has no variants and, unless a coupon lists its id, counts as
    // deletable; deleteProductCatalog is what reports it as missing.
    for (const ProductData& variant : co_await queries.variantsOf(catalogs)) ids.append(variant.id);
    co_return !(co_await queries.isReferenced(ids, catalogId));
}

QCoro::Task<QStringList> ProductServiceImpl::productCatalogHolders(qint64 catalogId) {
    AppDatabase& db = _database.database();
    ProductQueries queries(db, db);
    QList<qint64> ids;
    const QList<qint64> catalogs{catalogId};
    for (const ProductData& variant : co_await queries.variantsOf(catalogs)) ids.append(variant.id);
    // Gathers the same ids as canDeleteProductCatalog and uses the same tests, so the list is
    // empty exactly when that check allows the deletion, given unchanged data.
    co_return co_await queries.holdersOf(ids, catalogId);
}

QCoro::Task<bool> ProductServiceImpl::canDeleteProduct(qint64 productId) {
    AppDatabase& db = _database.database();
    const QList<qint64> ids{productId};
    ProductQueries queries(db, db);
    // No catalogue is passed, so the coupon test is left out: coupons name catalogues, not single
    // variants.
    co_return !(co_await queries.isReferenced(ids, std::nullopt));
}

QCoro::Task<void> ProductServiceImpl::deleteProductCatalog(qint64 catalogId) {
    try {
        // `catalogId` is captured by reference and stays valid in this suspended frame until the
        // transaction ends.
        co_await _database.database().transaction(
            [&](Transaction& tx) { return deleteCatalogIn(catalogId, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to delete productCatalog %1 : ").arg(catalogId));
    }
}

QCoro::Task<void> ProductServiceImpl::deleteCatalogIn(qint64 catalogId, Transaction& tx) {
    AppDatabase& db = _database.database();
    ProductQueries queries(db, tx);
    const QList<qint64> catalogs{catalogId};
    // Read before the delete: the ids feed the reference check, and the rows supply the events
    // sent afterwards.
    const QList<ProductData> variants = co_await queries.variantsOf(catalogs);
    QList<qint64> ids;
    for (const ProductData& variant : variants) ids.append(variant.id);
    // Checked again inside the transaction, so the deletion doesn't depend on the caller having
    // asked canDeleteProductCatalog first, nor on an answer that has since become outdated.
    if (co_await queries.isReferenced(ids, catalogId))
        throw ProductFailure(
            QStringLiteral("Can't delete product catalog with ID: %1").arg(catalogId));
    // Must be read while the row still exists; the deletion event takes its name and description
    // from here.
    const std::optional<ProductCatalogData> catalog = co_await queries.catalog(catalogId);
    // Its variants, however many (none for a catalogue still being set up).
    (co_await tx.remove(QStringLiteral("DELETE FROM \"Product\" WHERE \"ID\" IN (SELECT \"ID\" "
                                       "FROM \"Product\" WHERE \"ProductCatalog_ID\" = ?)"),
                        catalogId))
        .ignored();
    // Either sign of a missing catalogue ends in the same failure, which undoes the removal of the
    // variants. The test of `catalog` also guards the dereferences below.
    if (co_await tx.remove(QStringLiteral("DELETE FROM \"ProductCatalog\" WHERE \"ID\" = ?"),
                           catalogId) == 0 ||
        !catalog)
        throw ProductFailure(QStringLiteral("ProductCatalog with ID %1 not found.").arg(catalogId));
    // The models for the events carry only the identifying fields and the prices; the rows they
    // describe are already gone, so a listener can't read the rest back.
    QList<ProductModel> deleted;
    for (const ProductData& variant : variants) {
        deleted.append(ProductModel({.id = variant.id,
                                     .description = variant.description,
                                     .buyPrice = variant.buyPrice,
                                     .sellPrice = variant.sellPrice}));
    }
    ProductCatalogModel gone(
        {.id = catalog->id, .name = catalog->name, .description = catalog->description});
    // Both models are moved into the callback, since it runs at commit, after this coroutine has
    // ended. Listeners hear of the variants first and of the catalogue last.
    tx.afterCommit([this, deleted = std::move(deleted), gone = std::move(gone)] {
        for (const ProductModel& variant : deleted) _bus.fireEvent(ProductDeletedEvent(variant));
        _bus.fireEvent(ProductCatalogDeletedEvent(gone));
    });
}

QCoro::Task<void> ProductServiceImpl::deleteProduct(qint64 productId) {
    try {
        co_await _database.database().transaction(
            [&](Transaction& tx) { return deleteProductIn(productId, tx); });
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to delete product %1 : ").arg(productId));
    }
}

QCoro::Task<void> ProductServiceImpl::deleteProductIn(qint64 productId, Transaction& tx) {
    AppDatabase& db = _database.database();
    ProductQueries queries(db, tx);
    const QList<qint64> ids{productId};
    // A null catalogue leaves out the coupon test, as in canDeleteProduct, so both apply the same
    // rule.
    if (co_await queries.isReferenced(ids, std::nullopt))
        throw ProductFailure(QStringLiteral("Can't delete product with ID: %1").arg(productId));
    // Taken before the removal for the event's sake; the check below makes sure it was found
    // before it is dereferenced.
    const std::optional<ProductData> variant = co_await queries.product(productId);
    if (co_await tx.remove(QStringLiteral("DELETE FROM \"Product\" WHERE \"ID\" = ?"), productId) ==
            0 ||
        !variant)
        throw ProductFailure(QStringLiteral("Product with ID %1 not found.").arg(productId));
    // The catalogue may have had this variant as its default, and that id would now point at
    // nothing.
    const std::optional<qint64> owner = idOf(co_await tx.select(
        QStringLiteral("SELECT \"ID\" FROM \"ProductCatalog\" WHERE \"Default_Product_ID\" = ?"),
        productId));
    if (owner) {
        // The catalogue is left without a default rather than given another variant; the next
        // updateProductCatalog picks the one with the lowest id, if any remain.
        const qint64 cleared = co_await tx.update(
            QStringLiteral(
                "UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = NULL WHERE \"ID\" = ?"),
            *owner);
        if (cleared == 0)
            throw ProductFailure(
                QStringLiteral(
                    "productCatalog with ID %1 not found for update defaultProductID to null")
                    .arg(*owner));
    }
    // Only what the event carries is copied, from the row read before the removal.
    ProductModel deleted({.id = variant->id,
                          .description = variant->description,
                          .buyPrice = variant->buyPrice,
                          .sellPrice = variant->sellPrice});
    // Fires after the commit, so a rollback by a later step in the same transaction sends no
    // event.
    tx.afterCommit(
        [this, deleted = std::move(deleted)] { _bus.fireEvent(ProductDeletedEvent(deleted)); });
}

QCoro::Task<void> ProductServiceImpl::setPublishedOnTamsira(qint64 catalogId, bool published) {
    // A single statement needs no transaction of its own. Only the flag is written, so the
    // variants and files of the catalogue stay untouched, and no bus event is sent.
    const qint64 updated = co_await _database.database().update(
        QStringLiteral("UPDATE \"ProductCatalog\" SET \"PublishedOnTamsira\" = ? WHERE \"ID\" = ?"),
        published, catalogId);
    // Zero rows means an unknown catalogue. There is no catch block here, so the message reaches
    // the caller without a prefix.
    if (updated == 0)
        throw AppException(QStringLiteral("ProductCatalog with ID %1 not found .").arg(catalogId));
}

}  // namespace kordavel
