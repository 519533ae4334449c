#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class CashStore;
class DatabaseService;
class FilesService;
class ProductService;

// One tile of the till's grid: a catalogue with its variants (each pointing back at it; never
// none) and the content of its picture.
class TillProduct {
  public:
    TillProduct(ProductCatalogModel catalogue, QList<ProductModel> variants,
                std::optional<QByteArray> image)
        : _catalogue(std::move(catalogue)),
          _variants(std::move(variants)),
          _image(std::move(image)) {}

    const ProductCatalogModel& catalogue() const { return _catalogue; }
    const QList<ProductModel>& variants() const { return _variants; }
    const std::optional<QByteArray>& image() const { return _image; }

    QString name() const { return _catalogue.name().value_or(QString()); }
    // The lowest sell price of the variants; 0 without any.
    Decimal fromPrice() const;

  private:
    ProductCatalogModel _catalogue;
    QList<ProductModel> _variants;
    std::optional<QByteArray> _image;
};

// The till's product grid: the catalogues the administrator features, a search by name over the
// sellable ones, and the list in which they are featured. A catalogue is sellable when it is
// active (no value counts as active) and not archived. Keeps no state; built by each screen.
class CashCatalog {
  public:
    static constexpr int kSearchLimit = 24;
    static constexpr int kVariantLimit = 200;

    CashCatalog(DatabaseService& databases, ProductService& products, FilesService& files,
                CashStore& store);

    // The featured sellable catalogues by name, without limit.
    QCoro::Task<QList<TillProduct>> featured();
    // At most 24 sellable catalogues whose name contains the trimmed text (letters of any
    // case, "%" and "_" as typed), by name; nothing for a blank text, without any query.
    QCoro::Task<QList<TillProduct>> search(QString text);
    // The catalogues that are not archived, active or not, by name; narrowed to the names that
    // contain the trimmed text when there is one.
    QCoro::Task<QList<ProductCatalogData>> catalogs(QString text);
    // Features a catalogue in the till or takes it off; the rows changed (0 for no such
    // catalogue). Only an actor who may manage the registers or the settings.
    QCoro::Task<qint64> setFeatured(CashActor actor, qint64 catalogueId, bool featured);

  private:
    QCoro::Task<QList<TillProduct>> tilesOf(QList<ProductCatalogData> rows);
    QCoro::Task<std::optional<QByteArray>> imageOf(QString fileId);

    DatabaseService& _databases;
    ProductService& _products;
    FilesService& _files;
    CashStore& _store;
};

}  // namespace kordavel
