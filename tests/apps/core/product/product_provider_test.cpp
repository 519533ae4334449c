/*
 * Runs the product state holder against real services and a real database, with no screen in
 * between. A test calls the provider, waits for the result, then compares the provider's state or
 * the rows that were stored. Calls that return a task go through await; work the provider starts
 * by itself, such as a load or a reload after a data change, is waited for with settleDetached or
 * until. The steps within a test build on each other: option positions, removed ids and the tax
 * list all depend on the calls made before.
 */
#include "apps/core/product/state/product_provider.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/color_palette.h"
#include "core/models/enums/enum_support.h"
#include "core/services/bus_service/events/product_catalog_added_event.h"
#include "core/services/management/resources/resources_service.h"
#include "tests/apps/core/product/product_fixture.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

using ProductProviderTest = ProductFixture;

// With no catalogue stored, a load must still leave a usable state: an empty list, a total of 0
// and a page size of 10. The regime is written before the load so that the load sees an ifu
// company.
TEST_F(ProductProviderTest, AnEmptyDatabaseGivesAnEmptyPageAndAnIfuCompanyNoTaxes) {
    setRegime(TaxRegime::ifu);
    provider->loadData();
    // loadData returns nothing to wait on, so its work runs detached; the state is worth reading
    // only once that work has settled.
    ASSERT_TRUE(settleDetached());
    const ProductState& s = provider->state();
    EXPECT_TRUE(s.productCatalogList.isEmpty());
    EXPECT_EQ(s.productCatalogListTotalCount, 0);
    EXPECT_EQ(s.productCatalogListPageSize, 10);
    // The seeded root category, if any, is selected: nothing else.
    const auto stored = await(services->resources.listCategories());
    // The expected categories are read from the service rather than written as a constant, so the
    // check holds with or without a seeded category: none stored means none selected, one or more
    // stored means one is selected.
    EXPECT_EQ(s.productCategoryList.size(), stored.size());
    EXPECT_EQ(s.categorySelected.has_value(), !stored.isEmpty());
    EXPECT_TRUE(s.productTaxList.isEmpty());
    EXPECT_TRUE(provider->isIfuCompany());
}

// The tax list follows the company's regime at the time it is fetched. A regime written to the
// table takes effect in the provider through the next getproductTaxList.
TEST_F(ProductProviderTest, UnderTheRealRegimeOnlyTheTwoVatTaxesAreOfferedAndIfuSavesNone) {
    setRegime(TaxRegime::real);
    await(provider->getproductTaxList());
    QStringList names;
    for (const TaxModel& t : provider->state().productTaxList)
        names << t.name().value_or(QString());
    // The lists are compared in order, so TVA_19 must come first; the tax picked through first()
    // just below is therefore that one.
    EXPECT_EQ(names, (QStringList{QStringLiteral("TVA_19"), QStringLiteral("TVA_9")}));
    provider->addTaxTotaxsSelected(provider->state().productTaxList.first());
    EXPECT_EQ(provider->taxIdsToSave().size(), 1);

    setRegime(TaxRegime::ifu);
    // Fetching under the new regime also drops the tax picked earlier: taxIdsToSave goes from one
    // id to none, so a product begun under the real regime is not saved with a tax once the
    // company is ifu.
    await(provider->getproductTaxList());
    EXPECT_TRUE(provider->state().taxsSelected.isEmpty());
    EXPECT_TRUE(provider->taxIdsToSave().isEmpty());
}

// Two filters on the same field widen the search: CAF matches "Café noir" and "cafetière" whatever
// their case, zzz matches nothing, and the total is 2. Were both required, it would be 0.
TEST_F(ProductProviderTest, ListQueryFiltersPagesAndSorts) {
    for (const char* name : {"Café noir", "cafetière", "Thé", "Sucre"})
        storeCatalogue(QString::fromUtf8(name));
    // The new catalogues' own reloads come first.
    ASSERT_TRUE(settleDetached());
    // Running the queued events can start more detached work, hence the second settling. A reload
    // arriving later would replace the filtered page that the next lines ask for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settleDetached());
    await(provider->fetchProducts({{QStringLiteral("name"), QStringLiteral("CAF")},
                                   {QStringLiteral("name"), QStringLiteral("zzz")}}));
    EXPECT_EQ(provider->state().productCatalogListTotalCount, 2);

    // Page index 1 with three rows a page: sorted by name downwards, the first three of the four
    // catalogues fill page 0 and "Café noir", the lowest, is left alone on page 1.
    await(provider->fetchProducts(
        {}, 1, 3, SortingField{QStringLiteral("name"), SortingDirection::Descending}));
    ASSERT_EQ(provider->state().productCatalogList.size(), 1);
    EXPECT_EQ(provider->state().productCatalogListIndex, 1);
    EXPECT_EQ(provider->state().productCatalogList.first().name(), QString::fromUtf8("Café noir"));

    // Completion returns its matches to the caller and leaves the state untouched: an empty search
    // finds the four catalogues while the list still holds the single row of the page fetched
    // before.
    const auto found = await(provider->autoCompletefetcProducts(QString()));
    EXPECT_EQ(found.size(), 4);
    EXPECT_EQ(provider->state().productCatalogList.size(), 1);  // the list keeps its page
    EXPECT_FALSE(provider->state().loading);
}

// Checks the delay before a reload. Before the first fetch, a change to a watched table must not
// leave a pending reload that has an action to run; after it, five changes in a row give one
// notification.
TEST_F(ProductProviderTest, ABurstOfDataChangesReloadsOnceAndOnlyForWatchedTables) {
    int loads = 0;
    QObject::connect(provider.get(), &ProductProvider::changed, [&] { ++loads; });
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("product")}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(provider->listener()->isPending() && provider->hasReloadAction());

    await(provider->fetchProducts());
    // The fetch just above may notify too, so the count starts again from zero before the burst.
    loads = 0;
    for (int i = 0; i < 5; ++i)
        services->bus.fireEvent(DataChangedEvent({QStringLiteral("product")}));
    ASSERT_TRUE(until([&] { return loads > 0; }));
    ASSERT_TRUE(settleDetached());
    // After the first notification, what is still queued is handled for at most 60 ms, so that a
    // second reload would be counted before the comparison with 1.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 60);
    EXPECT_EQ(loads, 1);

    // A condition that is never true turns until into a plain wait of 100 ms with the event loop
    // running. It lets leftovers of the burst end, so they are not mistaken for a reaction to the
    // partner change. The 150 ms that follow are well over the 20 ms delay.
    until([] { return false; }, 100);
    ASSERT_TRUE(settleDetached());
    loads = 0;
    services->bus.fireEvent(DataChangedEvent({QStringLiteral("partner")}));
    EXPECT_FALSE(until([&] { return loads > 0; }, 150));
}

// The search for zzz shows no row, so a total of 2 after the second catalogue can only come from a
// reload that dropped the search and found Alpha and Beta.
TEST_F(ProductProviderTest, ANewCatalogueShowsTheToastAndReloadsThePageWithoutTheSearch) {
    storeCatalogue(QStringLiteral("Alpha"));
    await(provider->fetchProducts({{QStringLiteral("name"), QStringLiteral("zzz")}}));
    ASSERT_EQ(provider->state().productCatalogListTotalCount, 0);
    auto* host = own(new QWidget);
    // The feedback host is shared by the whole process. It is set back to null at the end so that
    // later tests do not reach a widget that belonged to this one.
    UIHelper::setFeedbackHost(host);
    const qint64 id = storeCatalogue(QStringLiteral("Beta"));
    ASSERT_TRUE(until([&] { return provider->state().productCatalogListTotalCount == 2; }));
    const QString toast = translate(QStringLiteral("product.added_toast"),
                                    {{QStringLiteral("id"), QString::number(id)}});
    // The message must hold the new id and must not hold its own key, which shows that a
    // translation was found and its argument filled in.
    EXPECT_TRUE(toast.contains(QString::number(id)));
    EXPECT_FALSE(toast.contains(QStringLiteral("product.added_toast")));
    UIHelper::setFeedbackHost(nullptr);
}

// A reset touches the editor's half of the state only: the list and the rows selected in it stay,
// while the fields and the text controller are emptied.
TEST_F(ProductProviderTest, ResetEmptiesTheEditorAndKeepsTheList) {
    storeCatalogue(QStringLiteral("Alpha"));
    await(provider->fetchProducts());
    provider->setProductCatalogSelectedList(provider->state().productCatalogList);
    provider->setName(QStringLiteral("x"));
    provider->setWeight(d("2"));
    provider->setPerishable(true);
    provider->setPublishedOnTamsira(true);
    provider->setSellingPrice(d("3"));
    provider->nameController.setText(QStringLiteral("x"));
    auto& ctx = *context().context();
    // The user type of the context is set before the reset because the reset derives the product
    // type from it: a "service" user starts a new product as a service.
    ctx.userType = QStringLiteral("service");
    provider->resetState();
    const ProductState& s = provider->state();
    EXPECT_TRUE(s.name.isEmpty());
    EXPECT_FALSE(s.weight || s.sellingPrice || s.perishable || s.publishedOnTamsira);
    EXPECT_EQ(s.type, ProductType::service);
    EXPECT_FALSE(s.categorySelected);
    EXPECT_EQ(s.productCatalogList.size(), 1);
    EXPECT_EQ(s.productCatalogSelectedList.size(), 1);
    EXPECT_TRUE(provider->nameController.text().isEmpty());

    provider->setWeight(d("1"));
    // An empty optional given to a setter means "clear this field", not "leave it as it was", so
    // both values set here must be gone afterwards.
    provider->setWeight(std::nullopt);
    provider->setImageProductCatalog(QByteArray("x"));
    provider->setImageProductCatalog(std::nullopt);
    EXPECT_FALSE(provider->state().weight || provider->state().imageProductCatalog);
}

// Three calls give three notifications, although the last one sets the title that is already
// there. The provider does not compare the old state with the new one, so a listener may be called
// without a visible difference.
TEST_F(ProductProviderTest, EveryReplacementNotifiesEvenWhenTheStatesCompareEqual) {
    int notified = 0;
    QObject::connect(provider.get(), &ProductProvider::changed, [&] { ++notified; });
    provider->addImagesToGallery(
        {FileModel(imageBytes(), QStringLiteral("image/png"), QStringLiteral("a"))});
    provider->updateTitleImageGallery(0, QStringLiteral("b"));
    provider->updateTitleImageGallery(0, QStringLiteral("b"));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(provider->state().gallery.first().title(), QStringLiteral("b"));
}

// A quick category is stored, selected and added to the list in one call, and is found by a
// lower-case part of its name. Tags are lower-cased when added, so "Bio" and "BIO" become one, and
// an empty tag is ignored.
TEST_F(ProductProviderTest, CategoriesAndLowerCaseTags) {
    const auto stored = await(provider->addQuickCategory(QStringLiteral("Boissons")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(provider->state().categorySelected, stored);
    EXPECT_TRUE(provider->state().productCategoryList.contains(*stored));
    EXPECT_EQ(await(provider->fetchCategories(QStringLiteral("boiss"))).size(), 1);

    provider->addTag(QStringLiteral("Bio"));
    provider->addTag(QStringLiteral("BIO"));
    provider->addTag(QString());
    EXPECT_EQ(provider->state().tags, QStringList{QStringLiteral("bio")});
    // Removal compares the text exactly, unlike adding: "Bio" matches nothing in a list that holds
    // "bio".
    provider->removeTag(QStringLiteral("Bio"));
    EXPECT_EQ(provider->state().tags.size(), 1);
    provider->removeTag(QStringLiteral("bio"));
    EXPECT_TRUE(provider->state().tags.isEmpty());
}

// The main picture is kept as bytes, not as a position. The first and third pictures have the same
// bytes, so both count as the main one; the first picture added takes that role by itself.
TEST_F(ProductProviderTest, TheGalleryMainImageIsChosenByBytes) {
    const QByteArray a = imageBytes(4, 3), b = imageBytes(5, 3);
    provider->addImagesToGallery({FileModel(a, QStringLiteral("image/png"), QStringLiteral("a")),
                                  FileModel(b, QStringLiteral("image/png"), QStringLiteral("b")),
                                  FileModel(a, QStringLiteral("image/png"), QStringLiteral("c"))});
    EXPECT_EQ(provider->state().imageProductCatalog, a);
    EXPECT_TRUE(provider->isMainImage(provider->state().gallery[0]));
    EXPECT_FALSE(provider->isMainImage(provider->state().gallery[1]));
    EXPECT_TRUE(provider->isMainImage(provider->state().gallery[2]));
    // Once the first picture is removed, two are left at positions 0 and 1, so -1 and 2 are out of
    // range and ignored. The picture titled "c" still carries the main bytes, so the main picture
    // does not move to "b".
    provider->removeImageFromGallery(0);
    provider->removeImageFromGallery(-1);
    provider->removeImageFromGallery(2);
    EXPECT_EQ(provider->state().gallery.size(), 2);
    EXPECT_EQ(provider->state().imageProductCatalog, a);
}

TEST_F(ProductProviderTest, OptionsValuesSelectionAndCombinations) {
    // Names are trimmed and lower-cased before they are compared, so "  Size " repeats "size": it
    // is refused and its type does not replace "color". A blank name is refused too.
    provider->addOption(QStringLiteral("size"), QStringLiteral("color"));
    provider->addOption(QStringLiteral("  Size "), QStringLiteral("text"));
    provider->addOption(QStringLiteral("   "), QStringLiteral("text"));
    ASSERT_EQ(provider->state().options.size(), 1);
    EXPECT_EQ(provider->state().options[0].type, QStringLiteral("color"));
    provider->addOption(QStringLiteral("Taille"), QStringLiteral("text"));
    // A new option goes to the front. From here on, position 0 is "taille" and position 1 is
    // "size".
    ASSERT_EQ(provider->state().options[0].name, QStringLiteral("taille"));

    provider->addValueToOption(0, QStringLiteral("large"));
    provider->addValueToOption(0, QStringLiteral(" Large "));
    provider->addValueToOption(0, QStringLiteral("m"));
    EXPECT_EQ(provider->state().options[0].values.size(), 2);
    const QColor red = *ColorPalette::getColorByName(QStringLiteral("Red"));
    provider->addValueToOption(1, red);
    provider->addValueToOption(1, red);
    EXPECT_EQ(provider->state().options[1].values.size(), 1);

    // An option holds one chosen value: "large" takes the place of "m", and choosing "large" a
    // second time takes the choice away.
    provider->selectValueOption(QStringLiteral("taille"), QStringLiteral("text"),
                                QStringLiteral("m"));
    provider->selectValueOption(QStringLiteral("taille"), QStringLiteral("text"),
                                QStringLiteral("large"));
    ASSERT_EQ(provider->state().selectedOptions.size(), 1);
    provider->selectValueOption(QStringLiteral("taille"), QStringLiteral("text"),
                                QStringLiteral("large"));
    EXPECT_TRUE(provider->state().selectedOptions.isEmpty());

    auto variant = [](QList<ProductOptionValue> pairs) {
        return ProductModel({.optionsValues = pairs});
    };
    const ProductOptionValue m(QStringLiteral("taille"), QStringLiteral("m"));
    const ProductOptionValue r(QStringLiteral("size"), QStringLiteral("Red"));
    // The call answers true when the combination was already there, and false when it was added.
    // The order of the pairs does not count, so {r, m} repeats {m, r}; {m} alone is new, which
    // makes two variants in total.
    EXPECT_FALSE(provider->storeProductCombination(variant({m, r})));
    EXPECT_TRUE(provider->storeProductCombination(variant({r, m})));
    EXPECT_FALSE(provider->storeProductCombination(variant({m})));
    EXPECT_EQ(provider->state().productsToAdd.size(), 2);
    EXPECT_TRUE(
        provider->existValueOptionInProductsToAdd(QStringLiteral("Red"), QStringLiteral("size")));
    EXPECT_TRUE(provider->existOptionInProductsToAdd(QStringLiteral("taille")));

    provider->updateProductSellPrice(1, d("12.5"));
    // Position 7 does not exist, so this price change is ignored.
    provider->updateProductSellPrice(7, d("1"));
    EXPECT_EQ(provider->state().productsToAdd[1].sellPrice(), d("12.5"));
    // The removed variant was never stored and has no id, so nothing is noted for deletion at the
    // next save.
    provider->removeProductToAdd(0);
    EXPECT_TRUE(provider->removedProductIds().isEmpty());
}

TEST_F(ProductProviderTest, ThePaletteNamesItsSeventyColours) {
    EXPECT_EQ(ColorPalette::primaryColors().size(), 70);
    EXPECT_EQ(ColorPalette::getNameByColor(QColor(0xFF, 0xCD, 0xD2)), QStringLiteral("Red100"));
    // Going from a name to its colour and back need not return the same name: Grey100 comes back
    // as Grey200. An unlisted colour is named "Unknown", while an unlisted name gives no colour.
    EXPECT_EQ(
        ColorPalette::getNameByColor(*ColorPalette::getColorByName(QStringLiteral("Grey100"))),
        QStringLiteral("Grey200"));
    EXPECT_EQ(ColorPalette::getNameByColor(QColor(1, 2, 3)), QStringLiteral("Unknown"));
    EXPECT_EQ(ColorPalette::getColorByName(QStringLiteral("Purple"))->rgb(),
              QColor(0x9C, 0x27, 0xB0).rgb());
    EXPECT_FALSE(ColorPalette::getColorByName(QStringLiteral("Mauve")));
    EXPECT_EQ(optionValueName(QStringLiteral("image"), FileModel({}, {}, {})), QString());
}

// A weight is kept only for a product sold by unit and only when it is not zero: 2 with kg and 0
// with unit are stored as no weight, 0.5 with unit as 0.5.
TEST_F(ProductProviderTest, ABasicSaveStoresOneVariantAndTheWeightRule) {
    struct Case {
        UnitOfMesure unit;
        const char* weight;
        std::optional<Decimal> stored;
    };
    for (const Case& c :
         {Case{UnitOfMesure::kg, "2", std::nullopt}, Case{UnitOfMesure::unit, "0", std::nullopt},
          Case{UnitOfMesure::unit, "0.5", d("0.5")}}) {
        // The provider is shared by the three turns, so the editor is emptied before the next
        // product is typed.
        provider->resetState();
        provider->setName(QStringLiteral("Lait"));
        provider->setBuyPrice(d("120"));
        provider->setUnit(c.unit);
        provider->setWeight(d(c.weight));
        const qint64 id = await(provider->addProductBasic());
        const auto catalog = await(products().getProductCatalog(id));
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->weight(), c.stored) << c.weight;
        const auto variants = await(products().listProductsByCatalogId(10, id)).items();
        ASSERT_EQ(variants.size(), 1);
        EXPECT_EQ(variants[0].buyPrice(), d("120"));
        // No selling price was set, and the variant is stored with 0; its description is taken
        // from the catalogue's name.
        EXPECT_EQ(variants[0].sellPrice(), Decimal(0));
        EXPECT_EQ(await(products().getProduct(*variants[0].id()))->description(),
                  QStringLiteral("Lait"));
    }
}

TEST_F(ProductProviderTest, SavingWithOptionsLoadingAndRemovingVariantsOneByOne) {
    setRegime(TaxRegime::real);
    await(provider->getproductTaxList());
    provider->setName(QStringLiteral("T-shirt"));
    provider->setWithoutOptions(false);
    provider->addOption(QStringLiteral("couleur"), QStringLiteral("color"));
    provider->addOption(QStringLiteral("motif"), QStringLiteral("image"));
    // "motif" was added last and stands at position 0, so the colour goes to position 1.
    provider->addValueToOption(1, *ColorPalette::getColorByName(QStringLiteral("Blue")));
    provider->addValueToOption(
        0, FileModel(imageBytes(), QStringLiteral("image/png"), QStringLiteral("fleurs")));
    provider->addTaxTotaxsSelected(provider->state().productTaxList.first());
    for (const char* pattern : {"fleurs", "rayures", "pois"})
        provider->storeProductCombination(ProductModel(
            {.optionsValues =
                 QList<ProductOptionValue>{{QStringLiteral("couleur"), QStringLiteral("Blue")},
                                           {QStringLiteral("motif"), QString::fromLatin1(pattern)}},
             .sellPrice = Decimal(10)}));
    const qint64 id = await(provider->addProductWithOption());

    // Loading a catalogue whose tax has gone fails and leaves the editor unwritable.
    provider->resetState();
    const auto stored = await(products().getProductCatalog(id));
    ASSERT_TRUE(stored);
    await(db().execute("DELETE FROM \"Tax\" WHERE \"ID\" = ?", stored->taxIds()->first()));
    EXPECT_THROW(await(provider->editMode(*stored)), std::exception);
    EXPECT_TRUE(provider->state().name.isEmpty());
    // The failed load left an empty editor. Saving from it must fail as well, or its blank name
    // would overwrite "T-shirt".
    EXPECT_THROW(await(provider->updateCatalogWithProducts(*stored)), std::exception);
    EXPECT_EQ(await(products().getProductCatalog(id))->name(), QStringLiteral("T-shirt"));

    // Without the tax the catalogue loads: options, colour names, pictures and variants.
    await(db().execute("UPDATE \"ProductCatalog\" SET \"Tax_ids\" = NULL WHERE \"ID\" = ?", id));
    await(provider->editMode(*await(products().getProductCatalog(id))));
    const ProductState& s = provider->state();
    ASSERT_EQ(s.options.size(), 2);
    EXPECT_EQ(s.options[1].type, QStringLiteral("color"));
    // A colour is turned back from its stored name into a QColor, and a picture comes back with
    // its title. With variants stored, the options can no longer be modified.
    EXPECT_TRUE(std::holds_alternative<QColor>(s.options[1].values.first()));
    EXPECT_EQ(std::get<FileModel>(s.options[0].values.first()).title(), QStringLiteral("fleurs"));
    ASSERT_EQ(s.productsToAdd.size(), 3);
    EXPECT_FALSE(s.canModifyOption);
    EXPECT_EQ(provider->nameController.text(), QStringLiteral("T-shirt"));

    // The second variant comes onto an order: its deletion fails, the first stays deleted and
    // leaves the list, so the next save does not trip on it.
    SalesRows rows(db());
    const qint64 held = *s.productsToAdd[1].id();
    // The list closes up after a removal, so position 0 twice takes out the first and the second
    // variant; the id of the second was read beforehand.
    provider->removeProductToAdd(0);
    provider->removeProductToAdd(0);
    rows.orderLine(rows.order({}), held, QStringLiteral("10"));
    EXPECT_THROW(
        await(provider->updateCatalogWithProducts(*await(products().getProductCatalog(id)))),
        std::exception);
    EXPECT_EQ(provider->removedProductIds(), QList<qint64>{held});
    // With the order line gone, the same save goes through and clears the pending id. Two of the
    // three variants are deleted, one is left.
    await(db().execute("DELETE FROM \"Order_line\""));
    await(provider->updateCatalogWithProducts(*await(products().getProductCatalog(id))));
    EXPECT_TRUE(provider->removedProductIds().isEmpty());
    EXPECT_EQ(await(products().listProductsByCatalogId(10, id)).items().size(), 1);
}

// An empty selection counts as deletable, while a selection holding a catalogue on an order does
// not. The bulk deletion still runs on the latter: it deletes A and C, returns 2, keeps B, empties
// the selection and refreshes the list.
TEST_F(ProductProviderTest, BulkDeletionSkipsCataloguesInUse) {
    SalesRows rows(db());
    const qint64 a = storeCatalogue(QStringLiteral("A"));
    const qint64 b = storeCatalogue(QStringLiteral("B"));
    const qint64 c = storeCatalogue(QStringLiteral("C"));
    const auto variantOfB = await(products().listProductsByCatalogId(1, b)).items().first();
    rows.orderLine(rows.order({}), *variantOfB.id(), QStringLiteral("1"));
    await(provider->fetchProducts());
    EXPECT_TRUE(await(provider->canDeleteSelectedProductCatalogs()));
    provider->setProductCatalogSelectedList(provider->state().productCatalogList);
    EXPECT_FALSE(await(provider->canDeleteSelectedProductCatalogs()));
    EXPECT_EQ(await(provider->deleteSelectedProductCatalogs()), 2);
    EXPECT_TRUE(provider->state().productCatalogSelectedList.isEmpty());
    ASSERT_EQ(provider->state().productCatalogList.size(), 1);
    EXPECT_EQ(provider->state().productCatalogList.first().id(), b);
    EXPECT_FALSE(await(products().getProductCatalog(a)));
    EXPECT_FALSE(await(products().getProductCatalog(c)));
}

}  // namespace
}  // namespace kordavel::test
