/*
 * Describes a catalogue together with the variants it holds, and the rules for stock level and
 * weight that go with it. Fields is moved in once and read through const accessors; there are no
 * setters. Stock figures are derived from the variants at each call and are not cached, so they
 * match the list held. The catalogue owns its variants by value, while a variant refers back
 * through a shared pointer.
 */
#pragma once

#include "core/models/business/product_category_model.h"
#include "core/models/business/product_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/serialisable/product/product_option.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// Quantities at or below it are low stock.
const Decimal& defaultLowStockThreshold();

// Zero or less is out of stock, then up to and including the threshold is low, and anything above
// is in stock. ProductCatalogModel::stockStatus uses the same rule on its total.
StockStatus stockStatusForQuantity(const Decimal& quantity);

// A catalogue (the article as the user names it) with its variants.
class ProductCatalogModel {
  public:
    // Most members are optional so that a catalogue can be held with only part of its data; no
    // value means not given, which differs from an empty list or text. The constructor does not
    // check that members agree.
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::optional<ProductType> productType{};
        // True by default, so hasVariants stays false until this is cleared, however many products
        // are set.
        bool withoutOptions = true;
        std::optional<UnitOfMesure> unitOfMesure{};
        std::optional<QList<ProductOptionPtr>> options{};
        std::optional<QList<qint64>> taxIds{};
        std::optional<QStringList> tags{};
        // The picture id and the picture bytes are independent, so either can be present without
        // the other.
        std::optional<QString> imageId{};
        std::optional<QByteArray> image{};
        std::optional<QStringList> galleryIds{};
        std::optional<QList<QByteArray>> gallery{};
        // Held by value, which is why product_model.h is included in full. Without a list the
        // total quantity is 0 and the status is out of stock.
        std::optional<QList<ProductModel>> products{};
        std::optional<ProductCategoryModel> productCategrory{};
        bool publishedOnTamsira = false;
        bool perishable = false;
        // In kilograms and kept as given. The constructor does not apply ProductWeight::stored, so
        // the caller has to pass the weight through it first.
        std::optional<Decimal> weight{};
        std::optional<qint64> tamsiraCategoryId{};
        bool tamsiraCategoryLocked = false;
        std::optional<QJsonObject> tamsiraAttributes{};
    };

    // Gives a catalogue without id, name or products, with each member at its default.
    ProductCatalogModel() : ProductCatalogModel(Fields{}) {}
    explicit ProductCatalogModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& name() const { return _f.name; }
    const std::optional<QString>& description() const { return _f.description; }
    const std::optional<ProductType>& productType() const { return _f.productType; }
    bool withoutOptions() const { return _f.withoutOptions; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    const std::optional<QList<ProductOptionPtr>>& options() const { return _f.options; }
    const std::optional<QList<qint64>>& taxIds() const { return _f.taxIds; }
    const std::optional<QStringList>& tags() const { return _f.tags; }
    const std::optional<QString>& imageId() const { return _f.imageId; }
    const std::optional<QByteArray>& image() const { return _f.image; }
    const std::optional<QStringList>& galleryIds() const { return _f.galleryIds; }
    const std::optional<QList<QByteArray>>& gallery() const { return _f.gallery; }
    const std::optional<QList<ProductModel>>& products() const { return _f.products; }
    const std::optional<ProductCategoryModel>& productCategrory() const {
        return _f.productCategrory;
    }
    bool publishedOnTamsira() const { return _f.publishedOnTamsira; }
    bool perishable() const { return _f.perishable; }
    const std::optional<Decimal>& weight() const { return _f.weight; }
    const std::optional<qint64>& tamsiraCategoryId() const { return _f.tamsiraCategoryId; }
    bool tamsiraCategoryLocked() const { return _f.tamsiraCategoryLocked; }
    const std::optional<QJsonObject>& tamsiraAttributes() const { return _f.tamsiraAttributes; }

    // Sum of the variants' quantities (0 without variants).
    Decimal totalQuantity() const;
    // Classes the sum over the variants, so one variant may be empty while the catalogue is in
    // stock.
    StockStatus stockStatus() const;
    // Options in use and more than one variant.
    bool hasVariants() const;
    // A short text with the number of variants and whether there is a picture; options, taxes,
    // tags and gallery are left out.
    QString toString() const;

  private:
    Fields _f;
};

// Weights are kept in kilograms on catalogues not counted in a weight unit.
class ProductWeight {
  public:
    // True for kg, g and qx, where the quantity itself is a weight; false for other units and for
    // no unit.
    static bool fromUnit(std::optional<UnitOfMesure> unit);
    // The weight to keep: only a positive weight, and only for a non-weight unit.
    static std::optional<Decimal> stored(std::optional<UnitOfMesure> unit,
                                         const std::optional<Decimal>& weight);
    // "250 g" below one kilogram, "1.5 kg" from there.
    static QString format(const Decimal& kilograms);
};

}  // namespace kordavel
