#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_category_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/tax_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/file/file_model.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kordavel {

// A value of an editor option: a text, a palette colour or a picture.
using OptionValue = std::variant<QString, QColor, FileModel>;

bool sameOptionValue(const OptionValue& a, const OptionValue& b);

// An option as the editor holds it: its name, its kind ("text", "color", "image") and its values
// in insertion order. In the selection, an entry holds the one chosen value.
struct Option {
    QString name;
    QString type;
    QList<OptionValue> values;
    bool operator==(const Option& other) const;
};

// The text a variant stores for an option value: a colour's palette name, a picture's title, a
// text itself.
QString optionValueName(const QString& type, const OptionValue& value);

// Everything the product screens show, replaced whole on every change: the list page of
// catalogues and the catalogue under edit.
struct ProductState {
    ProductType type = ProductType::storable;
    std::optional<ProductCategoryModel> categorySelected{};
    QString name{};
    QList<FileModel> gallery{};
    std::optional<QByteArray> imageProductCatalog{};
    std::optional<Decimal> buyPrice{};
    std::optional<Decimal> sellingPrice{};
    UnitOfMesure unit = UnitOfMesure::unit;
    std::optional<Decimal> quantity{};
    QStringList tags{};
    QString description{};
    QString nameCategory{};
    bool canModifyOption = true;
    bool loading = false;
    QList<ProductCatalogModel> productCatalogList{};
    QList<ProductCatalogModel> productCatalogSelectedList{};
    QList<ProductCategoryModel> productCategoryList{};
    QList<TaxModel> productTaxList{};
    QList<TaxModel> taxsSelected{};
    QList<Option> options{};
    QList<Option> selectedOptions{};
    QList<ProductModel> productsToAdd{};
    QString selectedOptionType = QStringLiteral("text");
    bool withoutOptions = true;
    bool publishedOnTamsira = false;
    bool perishable = false;
    std::optional<Decimal> weight{};
    std::optional<qint64> tamsiraCategoryId{};
    bool tamsiraCategoryLocked = false;
    QJsonObject tamsiraAttributes{};
    int productCatalogListIndex = 0;
    int productCatalogListPageSize = 10;
    int productCatalogListTotalCount = 0;
    QString displayMode = QStringLiteral("listView");
    bool gridViewAllDataLoaded = false;

    // Field by field; lists element by element, the picture byte by byte, catalogues and
    // variants by their full text form.
    bool operator==(const ProductState& other) const;
};

}  // namespace kordavel
