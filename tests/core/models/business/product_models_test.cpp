/*
 * Checks what products, catalogues, weights and options derive from their data and how options are
 * stored as JSON. A catalogue adds up the quantities of its variants, and that sum decides the
 * stock status. The JSON tests read an object, look at the typed values and compare the written
 * bytes, so key order and number spelling are part of the stored form. A separate test fixes which
 * exception type answers which kind of malformed input.
 */
#include "core/models/business/product_catalog_model.h"
#include "core/models/errors/model_errors.h"
#include "tests/support/model_values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::d;
using kordavel::test::object;

// Builds a product with a quantity and nothing else, which is what the catalogue tests vary.
ProductModel variant(const char* quantity) {
    return ProductModel({.quantity = d(quantity)});
}

TEST(ProductModelsTest, VariantLabel) {
    // The label joins the option values in their order and skips empty ones, so the blank Motif
    // leaves no doubled separator between Rouge and XL. Without options it falls back to the
    // description, and without either it is empty.
    const ProductModel options({.description = QStringLiteral("Tee"),
                                .optionsValues = QList<ProductOptionValue>{
                                    {QStringLiteral("Couleur"), QStringLiteral("Rouge")},
                                    {QStringLiteral("Motif"), QString()},
                                    {QStringLiteral("Taille"), QStringLiteral("XL")}}});
    EXPECT_EQ(options.variantLabel(), QStringLiteral("Rouge · XL"));
    EXPECT_EQ(ProductModel({.description = QStringLiteral("Tee")}).variantLabel(),
              QStringLiteral("Tee"));
    EXPECT_EQ(ProductModel({}).variantLabel(), QString());
}

TEST(ProductModelsTest, StockStatusOfACatalogue) {
    struct Case {
        QList<ProductModel> products;
        const char* total;
        StockStatus status;
    };
    // The status follows the sum, not the single variants: 3 + 2.5 = 5.5 is in stock, while 3 + 2
    // = 5 is already low. Any positive remainder, even 0.001, still counts as low, and zero or a
    // negative sum is out of stock.
    const Case cases[] = {
        {{variant("3"), variant("2.5")}, "5.5", StockStatus::inStock},
        {{variant("3"), variant("2")}, "5", StockStatus::lowStock},
        {{variant("0.001")}, "0.001", StockStatus::lowStock},
        {{variant("0")}, "0", StockStatus::outOfStock},
        {{variant("-2")}, "-2", StockStatus::outOfStock},
    };
    for (const auto& c : cases) {
        const ProductCatalogModel catalog({.products = c.products});
        EXPECT_EQ(catalog.totalQuantity().toString(), QString::fromLatin1(c.total));
        EXPECT_EQ(catalog.stockStatus(), c.status) << c.total;
    }
    // A catalogue without products sums to nothing and counts as out of stock.
    EXPECT_EQ(ProductCatalogModel().stockStatus(), StockStatus::outOfStock);
}

TEST(ProductModelsTest, HasVariants) {
    // Both conditions are needed: more than one product, and withoutOptions false. The two entries
    // may be identical; their number is what counts.
    const QList<ProductModel> two{variant("1"), variant("1")};
    EXPECT_TRUE(ProductCatalogModel({.withoutOptions = false, .products = two}).hasVariants());
    EXPECT_FALSE(ProductCatalogModel(
                     {.withoutOptions = false, .products = QList<ProductModel>{variant("1")}})
                     .hasVariants());
    EXPECT_FALSE(ProductCatalogModel({.withoutOptions = true, .products = two}).hasVariants());
}

TEST(ProductModelsTest, Weights) {
    using U = UnitOfMesure;
    // fromUnit tells whether a unit itself gives the weight. A volume unit doesn't, and neither
    // does a missing unit.
    EXPECT_TRUE(ProductWeight::fromUnit(U::qx));
    EXPECT_FALSE(ProductWeight::fromUnit(U::litre));
    EXPECT_FALSE(ProductWeight::fromUnit(std::nullopt));
    // A separate weight is dropped for a product sold by kg, even when one is given. For a product
    // sold by unit it is kept if it is above zero; 0 and a missing weight both give nothing.
    EXPECT_EQ(ProductWeight::stored(U::kg, Decimal(2)), std::nullopt);
    EXPECT_EQ(ProductWeight::stored(U::unit, Decimal(0)), std::nullopt);
    EXPECT_EQ(ProductWeight::stored(U::unit, std::nullopt), std::nullopt);
    EXPECT_EQ(ProductWeight::stored(U::unit, d("0.3")), d("0.3"));
    // The choice between g and kg is made before rounding. 0.9996 is below 1, so it is shown in
    // grams, where 999.6 rounds to 1000 g and not to 1 kg. From 1 upwards the text is in kg with
    // at most three decimals.
    const std::pair<const char*, const char*> formats[] = {
        {"0.9996", "1000 g"}, {"1", "1 kg"},     {"1.23456", "1.235 kg"},
        {"0.25", "250 g"},    {"1.5", "1.5 kg"}, {"2", "2 kg"}};
    for (auto [w, text] : formats)
        EXPECT_EQ(ProductWeight::format(d(w)), QString::fromUtf8(text)) << w;
}

// Name, path and the optional last argument play no part in equality, so equal categories may
// still look different.
TEST(ProductModelsTest, CategoriesCompareById) {
    EXPECT_EQ(ProductCategoryModel(1, QStringLiteral("A"), QStringLiteral("/a")),
              ProductCategoryModel(1, QStringLiteral("B"), QStringLiteral("/b"), 4));
}

TEST(ProductModelsTest, CopyWithAndClearingThePicture) {
    const ProductModel product({.id = 3,
                                .sku = QStringLiteral("SKU"),
                                .buyPrice = 10,
                                .sellPrice = 15,
                                .imageId = QStringLiteral("f1"),
                                .image = QByteArray("png"),
                                .reservedQuantity = 2});
    // Leaving imageId out of a copy means keeping it, as the priced copy below shows, so removing
    // it takes this flag. The flag drops the picture bytes together with the id, so they can't
    // outlive it.
    const auto cleared = product.copyWith({.clearImageId = true});
    EXPECT_EQ(cleared.imageId(), std::nullopt);
    EXPECT_EQ(cleared.image(), std::nullopt);
    const auto priced = product.copyWith({.sellPrice = 20});
    EXPECT_EQ(priced.sellPrice(), Decimal(20));
    EXPECT_EQ(priced.imageId(), QStringLiteral("f1"));
    EXPECT_EQ(priced.reservedQuantity(), Decimal(2));
    EXPECT_EQ(priced.sku(), QStringLiteral("SKU"));
    // Checks fragments of the text, which leaves the rest of the wording free to change.
    EXPECT_TRUE(product.toString().startsWith(QStringLiteral("Product(id: 3")));
    EXPECT_TRUE(product.toString().contains(QStringLiteral("Available")));
    EXPECT_TRUE(ProductCatalogModel().toString().contains(QStringLiteral("None")));
}

TEST(ProductOptionJsonTest, ReadsAndWritesEachKind) {
    const auto text = TextProductOption::fromJson(
        object(R"({"name":"Taille","type":"text","values":["S","M"]})"));
    EXPECT_EQ(text.getValues(), (QStringList{"S", "M"}));
    EXPECT_EQ(text.toJson().toJson(),
              QByteArray(R"({"name":"Taille","type":"text","values":["S","M"]})"));

    const auto image = ImageProductOption::fromJson(object(
        R"({"name":"Photo","type":"image","values":[{"text":"Face","fileId":"f1"},{"text":"Dos","fileId":"f2"}]})"));
    // For image options the values are the file ids; the texts beside them are not returned.
    EXPECT_EQ(image.getValues(), (QStringList{"f1", "f2"}));
    // The text key is written before fileId. QJsonObject would sort its keys, so the writer has to
    // keep the order itself for these bytes to match.
    EXPECT_EQ(
        image.toJson().toJson(),
        QByteArray(
            R"({"name":"Photo","type":"image","values":[{"text":"Face","fileId":"f1"},{"text":"Dos","fileId":"f2"}]})"));

    const auto color = ColorProductOption::fromJson(
        object(R"({"name":"Couleur","type":"color","values":["#ff0000"]})"));
    EXPECT_EQ(color.type(), ProductOptionType::color);

    // The cost is a string in JSON. "2.50" is read as a decimal and written back as "2.5", so a
    // round trip keeps the value but not the spelling.
    const auto extension =
        ProductExtension::fromJson(object(R"({"description":"Gift","addedCost":"2.50"})"));
    EXPECT_EQ(extension.addedCost(), d("2.5"));
    EXPECT_EQ(extension.toJson().toJson(),
              QByteArray(R"({"description":"Gift","addedCost":"2.5"})"));
    EXPECT_EQ(
        ProductOptionValue::fromJson(object(R"({"name":"Taille","value":"M"})")).toJson().toJson(),
        QByteArray(R"({"name":"Taille","value":"M"})"));
}

// TypeError answers a missing key or a value of the wrong JSON type, also inside the values list.
// FormatError answers a string that is present but isn't a decimal.
TEST(ProductOptionJsonTest, ReadersAreStrict) {
    EXPECT_THROW(TextProductOption::fromJson(object(R"({"type":"text","values":[]})")), TypeError);
    EXPECT_THROW(TextProductOption::fromJson(object(R"({"name":1,"type":"text","values":[]})")),
                 TypeError);
    EXPECT_THROW(TextProductOption::fromJson(object(R"({"name":"a","type":"text","values":[1]})")),
                 TypeError);
    EXPECT_THROW(
        ImageProductOption::fromJson(object(R"({"name":"a","type":"image","values":["x"]})")),
        TypeError);
    // A JSON number is refused for the cost, even a whole one; it has to be text.
    EXPECT_THROW(ProductExtension::fromJson(object(R"({"description":"a","addedCost":2})")),
                 TypeError);
    // The comma is not accepted as a decimal separator here.
    EXPECT_THROW(ProductExtension::fromJson(object(R"({"description":"a","addedCost":"2,5"})")),
                 FormatError);
    EXPECT_THROW(ProductOptionValue::fromJson(object(R"({"name":"a"})")), TypeError);
    // Caught by hand because the message is compared as well. ADD_FAILURE reports a reader that
    // returns without throwing.
    try {
        TextProductOption::fromJson(object(R"({"name":"a","values":[]})"));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("A value must be provided. Supported values: text, image, color"));
    }
    // A missing type and an unknown one raise the same exception with different messages; the
    // unknown value is quoted in the second.
    try {
        TextProductOption::fromJson(object(R"({"name":"a","type":"size","values":[]})"));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("`size` is not one of the supported values: text, image, color"));
    }
}

}  // namespace
}  // namespace kordavel
