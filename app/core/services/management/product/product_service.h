#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/tax_model.h"
#include "core/models/pagination.h"
#include "core/models/sorting_property.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// Catalogues (the articles) and their variants: reading, listing, writing and deleting. Images
// are file ids of the files service; the models carry their bytes where a reader fills them.
// Every write runs in one transaction: a failure part-way leaves nothing, stored files included.
class ProductService {
  public:
    virtual ~ProductService() = default;

    // The fields `listProductCatalogs` sorts by: "name" and "description" (it leaves out any
    // other).
    static QStringList catalogSortKeys();

    struct CatalogListQuery {
        // Fragments the name and the description contain (literally, any case); both apply.
        std::optional<QString> name{};
        std::optional<QString> description{};
        // From 1; 0 reads as 1.
        int page = 0;
        int pageSize = 10;
        // Fields "name" and "description", in order; other fields are ignored.
        QList<SortingProperty> sortingList{};
    };

    // The variant with its gallery and its catalogue (without the catalogue's variants).
    virtual QCoro::Task<std::optional<ProductModel>> getProduct(qint64 id) = 0;
    virtual QCoro::Task<std::optional<ProductModel>> getProduct(qint64 id, SqlRunner& in) = 0;
    virtual QCoro::Task<std::optional<ProductCatalogModel>> getProductCatalog(qint64 id) = 0;
    virtual QCoro::Task<std::optional<ProductCatalogModel>> getProductCatalog(qint64 id,
                                                                              SqlRunner& in) = 0;
    // One page of catalogues, each with its variants, its image and its gallery.
    virtual QCoro::Task<Pagination<ProductCatalogModel>> listProductCatalogs(
        CatalogListQuery query) = 0;
    // The first `pageSize` variants of a catalogue, with their images; the total counts them all.
    virtual QCoro::Task<Pagination<ProductModel>> listProductsByCatalogId(int pageSize,
                                                                          qint64 catalogId) = 0;
    virtual QCoro::Task<QList<TaxModel>> getTaxsByIds(QList<qint64> taxIds) = 0;
    // Variants with their catalogue, ten a page, page from 1.
    virtual QCoro::Task<Pagination<ProductModel>> listProducts(QString description, QString name,
                                                               int page) = 0;

    // The new catalogue's id; its first variant becomes the default one.
    virtual QCoro::Task<qint64> addProductCatalog(ProductCatalogModel catalog) = 0;
    // Writes the catalogue and its variants (new ones inserted, the others updated without
    // their quantity) and deletes the files the catalogue no longer uses.
    virtual QCoro::Task<void> updateProductCatalog(ProductCatalogModel catalog) = 0;
    virtual QCoro::Task<void> updateProduct(ProductModel product, bool writeQuantity = true) = 0;
    virtual QCoro::Task<void> updateProduct(ProductModel product, bool writeQuantity,
                                            SqlRunner& in) = 0;
    virtual QCoro::Task<void> assignDefaultIdToProductCatalog(qint64 catalogId,
                                                              qint64 productId) = 0;
    // Whether no document, stock record or coupon refers to any of the catalogue's variants.
    virtual QCoro::Task<bool> canDeleteProductCatalog(qint64 catalogId) = 0;
    // The tables whose rows keep the catalogue from being deleted ("Order_line", "Ticket_line",
    // "StockMoveLine", "Coupon", ...); empty when it can be deleted.
    virtual QCoro::Task<QStringList> productCatalogHolders(qint64 catalogId) = 0;
    virtual QCoro::Task<void> deleteProductCatalog(qint64 catalogId) = 0;
    virtual QCoro::Task<bool> canDeleteProduct(qint64 productId) = 0;
    virtual QCoro::Task<void> deleteProduct(qint64 productId) = 0;
    virtual QCoro::Task<void> setPublishedOnTamsira(qint64 catalogId, bool published) = 0;
};

}  // namespace kordavel
