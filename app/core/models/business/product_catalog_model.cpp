/*
 * Works out what the product and catalogue values do not store: copies with changes, labels, stock
 * level, debug text and weight text. Stock runs in one chain: the variants' quantities are summed,
 * and the sum is classed against one shared threshold. The weight helpers are static and work only
 * on their arguments.
 */
#include "core/models/business/product_catalog_model.h"

#include <QStringList>

namespace kordavel {

namespace {

// Only a missing text prints as null; an empty one prints as empty.
QString orNone(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

// Keeps the picture bytes out of the text. A present but empty array still counts as available.
QString pictureState(const std::optional<QByteArray>& image) {
    return image ? QStringLiteral("Available") : QStringLiteral("None");
}

}  // namespace

const Decimal& defaultLowStockThreshold() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and does not depend on the start-up order of other globals.
    static const Decimal threshold(5);
    return threshold;
}

StockStatus stockStatusForQuantity(const Decimal& quantity) {
    // Must come before the threshold test, since zero and negative quantities are also below the
    // threshold. So 0 and -2 are out of stock, 5 is low and 6 is in stock.
    if (quantity.sign() <= 0) return StockStatus::outOfStock;
    if (quantity <= defaultLowStockThreshold()) return StockStatus::lowStock;
    return StockStatus::inStock;
}

ProductModel ProductModel::copyWith(const Changes& changes) const {
    Fields f = _f;
    if (changes.buyPrice) f.buyPrice = *changes.buyPrice;
    if (changes.sellPrice) f.sellPrice = *changes.sellPrice;
    if (changes.quantity) f.quantity = *changes.quantity;
    // Null means no change, so a copy cannot be detached from its catalogue this way.
    if (changes.productCatalog) f.productCatalog = changes.productCatalog;
    if (changes.tamsiraAttributes) f.tamsiraAttributes = changes.tamsiraAttributes;
    // Here the picture is assigned even when none is given, which removes the old one. In the
    // other branch a new picture replaces the old one while the picture id stays.
    if (changes.clearImageId) {
        f.imageId.reset();
        f.image = changes.image;
    } else if (changes.image) {
        f.image = changes.image;
    }
    return ProductModel(std::move(f));
}

QString ProductModel::variantLabel() const {
    QStringList parts;
    if (_f.optionsValues) {
        // Empty values are skipped so that no stray separator appears: "Red", "" and "XL" give
        // "Red · XL".
        for (const auto& value : *_f.optionsValues)
            if (!value.value().isEmpty()) parts.append(value.value());
    }
    if (!parts.isEmpty()) return parts.join(QStringLiteral(" · "));
    return _f.description.value_or(QString());
}

QString ProductModel::toString() const {
    // The texts go into a single arg call, which fills the places in one pass; with chained calls,
    // a "%1" inside a description would be taken for a place to fill.
    return QStringLiteral(
               "Product(id: %1, sku: %2, description: %3, buyPrice: %4, sellPrice: %5, "
               "quantity: %6, image: %7)")
        .arg(_f.id ? QString::number(*_f.id) : QStringLiteral("null"), orNone(_f.sku),
             orNone(_f.description), _f.buyPrice.toString(), _f.sellPrice.toString(),
             _f.quantity.toString(), pictureState(_f.image));
}

Decimal ProductCatalogModel::totalQuantity() const {
    Decimal total;
    if (_f.products) {
        // Quantities are added as they are, so a negative one lowers the sum: 8 and -3 give 5.
        for (const auto& product : *_f.products) total += product.quantity();
    }
    return total;
}

StockStatus ProductCatalogModel::stockStatus() const {
    // The threshold is compared with the sum and not with each variant: four variants of 2 make 8,
    // which is in stock, although each alone would be low.
    return stockStatusForQuantity(totalQuantity());
}

bool ProductCatalogModel::hasVariants() const {
    return !_f.withoutOptions && _f.products && _f.products->size() > 1;
}

QString ProductCatalogModel::toString() const {
    return QStringLiteral(
               "Product(id: %1, name: %2, description: %3, productType: %4, "
               "unitOfMesure: %5, variants: %6, image: %7)")
        .arg(_f.id ? QString::number(*_f.id) : QStringLiteral("null"), orNone(_f.name),
             orNone(_f.description),
             _f.productType ? enumName(*_f.productType) : QStringLiteral("null"),
             _f.unitOfMesure ? enumName(*_f.unitOfMesure) : QStringLiteral("null"),
             QString::number(_f.products ? _f.products->size() : 0), pictureState(_f.image));
}

bool ProductWeight::fromUnit(std::optional<UnitOfMesure> unit) {
    // An empty optional equals none of these values, so a missing unit gives false.
    return unit == UnitOfMesure::kg || unit == UnitOfMesure::g || unit == UnitOfMesure::qx;
}

std::optional<Decimal> ProductWeight::stored(std::optional<UnitOfMesure> unit,
                                             const std::optional<Decimal>& weight) {
    // The presence test stands before the dereference and must stay there. A weight of zero or
    // less is dropped in the same way as a missing one.
    if (fromUnit(unit) || !weight || weight->sign() <= 0) return std::nullopt;
    return weight;
}

QString ProductWeight::format(const Decimal& kilograms) {
    // The unit is chosen before rounding. 0.2504 becomes 250.4 and prints as 250 g, while 1.23456
    // is rounded to three places and prints as 1.235 kg.
    if (kilograms < Decimal(1))
        return (kilograms * Decimal(1000)).round(0).toString() + QStringLiteral(" g");
    return kilograms.round(3).toString() + QStringLiteral(" kg");
}

}  // namespace kordavel
