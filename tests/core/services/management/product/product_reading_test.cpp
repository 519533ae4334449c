/*
 * Checks what the product service returns when it reads catalogues, variants and taxes. The tests
 * write their rows with the fixture's SQL helpers and then compare the models, so a failure here
 * points at reading and not at the service's own writing. Much of the checking is about how much
 * each call loads: a field may be filled by one listing and left unset by another. Page numbering
 * differs too, since the catalogue list counts from 1 while the variant lists count from 0.
 */
#include "tests/core/services/management/product/catalogue_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

class CatalogueReadingTest : public kordavel::test::CatalogueFixture {
  protected:
    // Keeps the order of the page, so that comparing the list also checks the sorting. A catalogue
    // without a name would throw here.
    QStringList names(const Pagination<ProductCatalogModel>& page) {
        QStringList list;
        for (const ProductCatalogModel& catalog : page.items()) list.append(catalog.name().value());
        return list;
    }
};

// Pages count from 1 (0 reads as 1); the fragments are matched literally and in any case.
TEST_F(CatalogueReadingTest, ListsOneBasedPagesFilteredByLiteralFragments) {
    // The number is padded to two digits, "Cat 01" to "Cat 12". With the two rows below there are
    // 14 catalogues, the total that the unfiltered cases expect.
    for (int i = 1; i <= 12; ++i)
        catalogueRow(QStringLiteral("Cat %1").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("plain"));
    catalogueRow(QStringLiteral("50% off"), QStringLiteral("sale_item"));
    catalogueRow(QStringLiteral("a_b"), QStringLiteral("sale"));

    struct Case {
        const char* label;
        ProductService::CatalogListQuery query;
        QStringList expected;
        int total;
    };
    // Page 2 of size 10 holds rows 11 to 14. As LIKE wildcards, "%" and "_" would match all 14
    // names, so one hit each shows they are escaped. "cAT 1" leaves out "Cat 01", where a 0
    // follows the space. Name and description must both match: "a_b" has no "o" in its name.
    const Case cases[] = {
        {"page 0", {.page = 0, .pageSize = 3}, {"Cat 01", "Cat 02", "Cat 03"}, 14},
        {"page 1", {.page = 1, .pageSize = 3}, {"Cat 01", "Cat 02", "Cat 03"}, 14},
        {"page 2", {.page = 2, .pageSize = 10}, {"Cat 11", "Cat 12", "50% off", "a_b"}, 14},
        {"percent is a letter", {.name = QStringLiteral("%"), .page = 1}, {"50% off"}, 1},
        {"underscore is a letter", {.name = QStringLiteral("_"), .page = 1}, {"a_b"}, 1},
        {"any case",
         {.name = QStringLiteral("cAT 1"), .page = 1},
         {"Cat 10", "Cat 11", "Cat 12"},
         3},
        {"name and description",
         {.name = QStringLiteral("o"), .description = QStringLiteral("sale_"), .page = 1},
         {"50% off"},
         1},
        {"nothing matches", {.name = QStringLiteral("zz"), .page = 1}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Pagination<ProductCatalogModel> page = await(products.listProductCatalogs(c.query));
        EXPECT_EQ(names(page), c.expected);
        EXPECT_EQ(page.total(), c.total);
        // The page is echoed as asked: a query for page 0 reports 0 although it gets the rows of
        // page 1.
        EXPECT_EQ(page.page(), c.query.page);
        EXPECT_EQ(page.pageSize(), c.query.pageSize);
    }
}

// Sort properties apply in their order; unknown fields are ignored; the id breaks ties.
TEST_F(CatalogueReadingTest, SortsByEachPropertyInTurn) {
    // On the fresh table the ids run from 1 to 4. Rows 2 and 4 differ in nothing but their id, so
    // only the tie-break can order them.
    catalogueRow(QStringLiteral("B"), QStringLiteral("y"));
    catalogueRow(QStringLiteral("A"), QStringLiteral("z"));
    catalogueRow(QStringLiteral("B"), QStringLiteral("x"));
    catalogueRow(QStringLiteral("A"), QStringLiteral("z"));
    // Joins name, description and id into one string per row, so "Bx3" is the third row, named B
    // and described as x.
    auto order = [&](QList<SortingProperty> sorting) {
        QStringList seen;
        const Pagination<ProductCatalogModel> page =
            await(products.listProductCatalogs({.page = 1, .sortingList = sorting}));
        for (const ProductCatalogModel& c : page.items())
            seen.append(c.name().value() + c.description().value() + QString::number(*c.id()));
        return seen;
    };
    // Name descending puts both B rows first, description ascending puts x before y among them,
    // and the equal A rows follow by rising id.
    EXPECT_EQ(order({SortingProperty(QStringLiteral("name"), SortingMode::Descending),
                     SortingProperty(QStringLiteral("description"), SortingMode::Ascending)}),
              (QStringList{"Bx3", "By1", "Az2", "Az4"}));
    // There is no price to sort catalogues by, so that property drops out and the description
    // alone decides: z, z, y, x.
    EXPECT_EQ(order({SortingProperty(QStringLiteral("price"), SortingMode::Descending),
                     SortingProperty(QStringLiteral("description"), SortingMode::Descending)}),
              (QStringList{"Az2", "Az4", "By1", "Bx3"}));
    EXPECT_EQ(order({}), (QStringList{"By1", "Az2", "Bx3", "Az4"}));
}

// A listed catalogue carries its variants, its image and gallery bytes (missing or empty files
// skipped) and its category without the path; unset flags read as false.
TEST_F(CatalogueReadingTest, ListedCataloguesCarryVariantsImagesAndCategory) {
    const QByteArray red = test::pngOf(qRgb(255, 0, 0));
    const QByteArray blue = test::pngOf(qRgb(0, 0, 255));
    const QString image = storeFile(red);
    const QString kept = storeFile(blue);
    // A file entry without content, unlike "gone" in the gallery below, which has no entry at all.
    // Both must vanish from the gallery without failing the read.
    const QString empty = await(files.addFile(std::nullopt, QStringLiteral("image/png"), {}));
    const qint64 category = insert(
        QStringLiteral("INSERT INTO \"ProductCategory\" (\"Name\", \"Path\", \"parent_ID\") VALUES "
                       "('Drinks', 'Drinks', 1)"));
    const qint64 full = catalogueRow(QStringLiteral("Juice"), {}, image,
                                     QStringLiteral("%1,gone,%2").arg(empty, kept), category);
    // There is no WHERE, so this must run while Juice is the sole catalogue; Kiwi is added later
    // and keeps the column defaults.
    await(
        db().execute("UPDATE \"ProductCatalog\" SET \"PublishedOnTamsira\" = NULL, "
                     "\"TamsiraCategoryLocked\" = NULL, \"TamsiraAttributes\" = '{\"7\":\"x\"}'"));
    const qint64 first = variantRow(full, QStringLiteral("1 l"), "4");
    const qint64 second = variantRow(full, QStringLiteral("2 l"), "1.5");
    catalogueRow(QStringLiteral("Kiwi"));

    const QList<ProductCatalogModel> items =
        await(products.listProductCatalogs({.page = 1})).items();
    ASSERT_EQ(items.size(), 2);
    const ProductCatalogModel& juice = items[0];
    EXPECT_EQ(juice.image(), red);
    EXPECT_EQ(juice.gallery(), QList<QByteArray>{blue});
    ASSERT_TRUE(juice.productCategrory());
    EXPECT_EQ(juice.productCategrory()->id(), category);
    EXPECT_EQ(juice.productCategrory()->name(), QStringLiteral("Drinks"));
    EXPECT_EQ(juice.productCategrory()->parentId(), 1);
    EXPECT_EQ(juice.productCategrory()->path(), QString());
    EXPECT_FALSE(juice.publishedOnTamsira());
    EXPECT_FALSE(juice.tamsiraCategoryLocked());
    EXPECT_EQ(juice.tamsiraAttributes(), test::object(R"({"7":"x"})"));
    ASSERT_EQ(juice.products()->size(), 2);
    EXPECT_EQ(juice.products()->at(0).id(), first);
    EXPECT_EQ(juice.products()->at(1).id(), second);
    EXPECT_EQ(juice.products()->at(1).quantity(), test::d("1.5"));
    // No tax ids were stored, and that reads as an unset value, not as an empty list.
    EXPECT_EQ(juice.taxIds(), std::nullopt);

    const ProductCatalogModel& kiwi = items[1];
    // An empty list says that the variants were loaded and there are none; an unset one would say
    // that they were not loaded.
    EXPECT_TRUE(kiwi.products()->isEmpty());
    EXPECT_EQ(kiwi.image(), std::nullopt);
    EXPECT_FALSE(kiwi.productCategrory());
}

// A variant comes with its gallery (files gone or empty left out) and its catalogue, whose
// category has its path.
TEST_F(CatalogueReadingTest, ReadsAVariantWithItsGalleryAndCatalogue) {
    const QByteArray green = test::pngOf(qRgb(0, 255, 0));
    const QString kept = storeFile(green);
    const QString deleted = storeFile(test::pngOf(qRgb(9, 9, 9)));
    // Deleting after storing leaves an id in the gallery that was once valid, as happens when a
    // file goes and the variant is not rewritten.
    await(files.deleteFile(deleted));
    const qint64 category = insert(
        QStringLiteral("INSERT INTO \"ProductCategory\" (\"Name\", \"Path\", \"parent_ID\") VALUES "
                       "('Tea', 'Drinks > Tea', 1)"));
    const qint64 catalog =
        catalogueRow(QStringLiteral("Green tea"), QStringLiteral("loose"), {}, {}, category);
    const qint64 variant =
        variantRow(catalog, QStringLiteral("100 g"), "3", "1.25", {}, deleted + "," + kept);

    const std::optional<ProductModel> product = await(products.getProduct(variant));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->gallery(), QList<QByteArray>{green});
    EXPECT_EQ(product->quantity(), test::d("3"));
    EXPECT_EQ(product->buyPrice(), test::d("1.25"));
    EXPECT_EQ(product->productCatalogId(), catalog);
    ASSERT_TRUE(product->productCatalog());
    EXPECT_EQ(product->productCatalog()->name(), QStringLiteral("Green tea"));
    EXPECT_FALSE(product->productCatalog()->publishedOnTamsira());
    EXPECT_EQ(product->productCatalog()->productCategrory()->path(),
              QStringLiteral("Drinks > Tea"));
    // The catalogue reached through a variant does not load its own variants, so this field cannot
    // be used to find the sibling variants.
    EXPECT_EQ(product->productCatalog()->products(), std::nullopt);

    // An unknown id gives an empty result and no exception, so callers have to test for it.
    EXPECT_EQ(await(products.getProduct(9999)), std::nullopt);
    EXPECT_FALSE(await(products.getProductCatalog(9999)));
}

// The variants of one catalogue: at most the page size, the total counts them all, images
// included.
TEST_F(CatalogueReadingTest, ListsTheFirstVariantsOfACatalogue) {
    const qint64 catalog = catalogueRow(QStringLiteral("Shirt"));
    const QByteArray picture = test::pngOf(qRgb(1, 2, 3));
    const QString image = storeFile(picture);
    for (int i = 0; i < 5; ++i)
        variantRow(catalog, QStringLiteral("size %1").arg(i), "1", "1",
                   i == 0 ? QVariant(image) : QVariant());
    // A variant of another catalogue, which would turn the total of 5 into 6 if the count ignored
    // the catalogue.
    variantRow(catalogueRow(QStringLiteral("Other")), QStringLiteral("x"));

    const Pagination<ProductModel> page = await(products.listProductsByCatalogId(2, catalog));
    EXPECT_EQ(page.items().size(), 2);
    EXPECT_EQ(page.total(), 5);
    EXPECT_EQ(page.page(), 0);
    EXPECT_EQ(page.items().first().image(), picture);
    // The row does have the description "size 0"; this listing leaves it unset. Writing such a
    // model back would risk losing the text.
    EXPECT_EQ(page.items().first().description(), std::nullopt);
}

// Taxes by id: none for an empty or unknown list; a tax without a calculator fails the call.
TEST_F(CatalogueReadingTest, ReadsTaxesByTheirIds) {
    EXPECT_TRUE(await(products.getTaxsByIds({})).isEmpty());
    EXPECT_TRUE(await(products.getTaxsByIds({424242})).isEmpty());
    // Relies on the fresh database already holding at least one tax with a calculator.
    const qint64 seeded = scalar(
        QStringLiteral("SELECT min(\"ID\") FROM \"Tax\" WHERE \"Calculator_class\" IS NOT NULL"));
    // The unknown id is skipped silently, so the result may be shorter than the list asked for.
    const QList<TaxModel> taxes = await(products.getTaxsByIds({seeded, 424242}));
    ASSERT_EQ(taxes.size(), 1);
    EXPECT_EQ(taxes.first().id(), seeded);
    EXPECT_EQ(taxes.first().description(), std::nullopt);

    // The calculator column is not named here and stays NULL, which is what makes the read fail.
    const qint64 bare = insert(
        QStringLiteral("INSERT INTO \"Tax\" (\"Name\", \"TaxType\") VALUES ('X', 'selling')"));
    try {
        await(products.getTaxsByIds({bare}));
        // FAIL records the failure and returns from the test; it throws no AppException, so the
        // handler below cannot hide it.
        FAIL() << "a tax without a calculator was read";
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error fetching taxes: ")))
            << e.message().toStdString();
    }
}

// A few variants with their catalogue for the developer page, ten a page from page 0.
TEST_F(CatalogueReadingTest, ListsVariantsWithTheirCatalogue) {
    const qint64 catalog = catalogueRow(QStringLiteral("Soap"), QStringLiteral("hand soap"));
    for (int i = 0; i < 12; ++i) variantRow(catalog, QStringLiteral("soap %1").arg(i));
    variantRow(catalogueRow(QStringLiteral("Rope")), QStringLiteral("rope"));

    // The fragment "soap" finds the catalogue "Soap" in spite of the capital. Its 12 variants
    // split into 10 on page 0 and 2 on page 1, and the rope stays out.
    const Pagination<ProductModel> first =
        await(products.listProducts({}, QStringLiteral("soap"), 0));
    EXPECT_EQ(first.items().size(), 10);
    EXPECT_EQ(first.total(), 12);
    EXPECT_EQ(first.items().first().productCatalog()->name(), QStringLiteral("Soap"));
    EXPECT_TRUE(first.items().first().productCatalog()->withoutOptions());
    EXPECT_EQ(await(products.listProducts({}, QStringLiteral("soap"), 1)).items().size(), 2);
    // The description fragment must be in both descriptions.
    EXPECT_EQ(await(products.listProducts(QStringLiteral("soap"), {}, 0)).total(), 12);
    // "hand" occurs in the catalogue's description "hand soap" but in no variant's, such as "soap
    // 3", so nothing is found; "soap" occurs in both.
    EXPECT_EQ(await(products.listProducts(QStringLiteral("hand"), {}, 0)).total(), 0);
}

}  // namespace
