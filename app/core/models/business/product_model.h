/*
 * Keeps one variant as a value: Fields is moved in by the constructor, const accessors read it,
 * and there are no setters. An edit goes through copyWith, where a Changes struct names what
 * differs and the rest is taken from the source. The variant can also carry a shared, read-only
 * pointer to its catalogue.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/serialisable/product/product_option.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// Only declared, because the catalogue's header includes this one; including it here would make
// the two headers depend on each other in a circle.
class ProductCatalogModel;

// One sellable variant of a catalogue.
class ProductModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> sku{};
        std::optional<QString> description{};
        // Kept beside the pointer so that the catalogue can be identified even when it was not
        // loaded. The class does not compare the two.
        std::optional<qint64> productCatalogId{};
        // The catalogue when loaded with it.
        std::shared_ptr<const ProductCatalogModel> productCatalog{};
        std::optional<QList<ProductOptionValue>> optionsValues{};
        Decimal buyPrice{};
        Decimal sellPrice{};
        // The id and the bytes of the picture are separate, and copyWith can replace the bytes
        // while keeping the id.
        std::optional<QString> imageId{};
        std::optional<QByteArray> image{};
        std::optional<QList<QByteArray>> gallery{};
        Decimal quantity{};
        // Reserved and preview quantities are stored only; the catalogue's total adds up quantity
        // and leaves these two out.
        Decimal reservedQuantity{};
        Decimal previewQuantity{};
        std::optional<QJsonObject> tamsiraAttributes{};
    };

    // Changes of copyWith; with clearImageId the copy has no picture id and only the picture
    // given here.
    struct Changes {
        // An empty optional leaves the value alone, so a price of 0 has to be passed explicitly as
        // 0.
        std::optional<Decimal> buyPrice{};
        // Needed because an empty image alone means no change. Set to true with no image, it
        // removes both the id and the picture.
        bool clearImageId = false;
        std::optional<QByteArray> image{};
        std::shared_ptr<const ProductCatalogModel> productCatalog{};
        std::optional<Decimal> quantity{};
        std::optional<Decimal> sellPrice{};
        std::optional<QJsonObject> tamsiraAttributes{};
    };

    explicit ProductModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& sku() const { return _f.sku; }
    const std::optional<QString>& description() const { return _f.description; }
    const std::optional<qint64>& productCatalogId() const { return _f.productCatalogId; }
    const std::shared_ptr<const ProductCatalogModel>& productCatalog() const {
        return _f.productCatalog;
    }
    const std::optional<QList<ProductOptionValue>>& optionsValues() const {
        return _f.optionsValues;
    }
    const Decimal& buyPrice() const { return _f.buyPrice; }
    const Decimal& sellPrice() const { return _f.sellPrice; }
    const std::optional<QString>& imageId() const { return _f.imageId; }
    const std::optional<QByteArray>& image() const { return _f.image; }
    const std::optional<QList<QByteArray>>& gallery() const { return _f.gallery; }
    const Decimal& quantity() const { return _f.quantity; }
    const Decimal& reservedQuantity() const { return _f.reservedQuantity; }
    const Decimal& previewQuantity() const { return _f.previewQuantity; }
    const std::optional<QJsonObject>& tamsiraAttributes() const { return _f.tamsiraAttributes; }

    // The source is not altered. Members that Changes lacks, such as id, sku, gallery and the
    // option values, are always carried over.
    ProductModel copyWith(const Changes& changes) const;
    // The chosen option values joined by " · ", else the description, else "".
    QString variantLabel() const;
    // Prices and quantity are printed in full, the picture only as present or not.
    QString toString() const;

  private:
    Fields _f;
};

}  // namespace kordavel
