/*
 * Checks which catalogue entries the till offers as tiles, finds by search and lists for
 * administration, and who may change the featured mark. Rows are inserted with plain SQL,
 * including NULL flags, and then read through the catalogue service, which works on top of the
 * product and file services. A tile needs a catalogue that is neither archived nor inactive and
 * has at least one variant, while the administration list also keeps inactive ones. The statement
 * log and the audit trail show what a call did besides its result.
 */
#include "core/services/management/cash/cash_catalog.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/product/product_service_imp.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"
#include "tests/core/services/management/product/catalogue_fixture.h"
#include "tests/support/model_values.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace cash_catalog_tests {

class CashCatalogTest : public kordavel::test::CashServicesFixture {
  protected:
    // A catalogue row as the catalogue screens or a synchronisation leave it; NULL where a
    // QVariant is null.
    qint64 catalogue(const QString& name, const QVariant& featured = true,
                     const QVariant& active = true, const QVariant& archived = false,
                     const QVariant& imageId = {}) {
        return await(
            db().insert("INSERT INTO ProductCatalog (Name, FeaturedInTill, Active, "
                        "Archived, Image_id) VALUES (?, ?, ?, ?, ?)",
                        name, featured, active, archived, imageId));
    }
    // Returns the new variant's ID. Quantity and prices are passed as text, so a decimal such as
    // "3.5" reaches the database without going through a floating-point number.
    qint64 variant(qint64 catalogueId, const char* sellPrice, const char* quantity = "0") {
        return await(db().insert(
            "INSERT INTO Product (ProductCatalog_ID, Description, "
            "Quantity, BuyPrice, SellPrice) VALUES (?, 'v', ?, '1', ?)",
            catalogueId, QString::fromLatin1(quantity), QString::fromLatin1(sellPrice)));
    }
    static QStringList namesOf(const QList<TillProduct>& tiles) {
        QStringList names;
        for (const TillProduct& tile : tiles) names.append(tile.name());
        return names;
    }
    static QStringList namesOf(const QList<ProductCatalogData>& rows) {
        QStringList names;
        for (const ProductCatalogData& row : rows) names.append(row.name.value_or(QString()));
        return names;
    }

    // Members are constructed in the order of declaration, and the later ones are given the
    // earlier ones, so bus and files must stay above products, and products above catalog.
    BusServiceImpl bus;
    FilesServiceImpl files{service};
    ProductServiceImpl products{
        service, files, bus,
        [](const QString&, const std::optional<QString>&) -> std::shared_ptr<const BusinessTax> {
            return nullptr;
        }};
    CashCatalog catalog{service, products, files, store};
};

TEST_F(CashCatalogTest, FeaturedTilesAreTheSellableCataloguesWithVariantsByName) {
    const QByteArray picture = kordavel::test::pngOf(qRgb(200, 40, 40));
    const QString pictureId = await(files.addFile(picture, "image/png", "coffee"));
    // Active and Archived are NULL here and the tile is still expected: unset flags count as
    // active and not archived. An unset featured flag works the other way and keeps "Fig" out.
    const qint64 coffee = catalogue("Coffee", true, QVariant(), QVariant(), pictureId);
    const qint64 espresso = variant(coffee, "120", "14");
    variant(coffee, "80", "3.5");
    variant(coffee, "80");
    variant(catalogue("Baklava"), "250");
    variant(catalogue("Zaatar", true, true, false, "no-such-file"), "40");
    variant(catalogue("Brioche", true, true, true), "30");  // archived
    variant(catalogue("Tea", true, false, false), "30");    // inactive
    variant(catalogue("Doughnut", false), "30");            // not featured
    variant(catalogue("Fig", QVariant()), "30");            // featured unset
    const qint64 almond = catalogue("Almond");
    // The variant is inserted first, as the argument, and then deleted by its ID. That leaves a
    // featured catalogue with no variants, which must not become a tile.
    await(db().execute("DELETE FROM Product WHERE ID = ?", variant(almond, "10")));

    const QList<TillProduct> tiles = await(catalog.featured());
    ASSERT_EQ(namesOf(tiles), (QStringList{"Baklava", "Coffee", "Zaatar"}));
    const TillProduct& tile = tiles[1];
    EXPECT_EQ(tile.catalogue().id(), coffee);
    EXPECT_EQ(tile.image(), picture);
    // The lowest price among the variants 120, 80 and 80. The variants themselves keep the order
    // they were added in, so the dearest one still comes first.
    EXPECT_EQ(tile.fromPrice(), d("80"));
    ASSERT_EQ(tile.variants().size(), 3);
    EXPECT_EQ(tile.variants().first().id(), espresso);
    EXPECT_EQ(tile.variants().first().quantity(), d("14"));
    EXPECT_EQ(tile.variants()[1].quantity(), d("3.5"));
    for (const ProductModel& v : tile.variants()) {
        ASSERT_TRUE(v.productCatalog());
        EXPECT_EQ(v.productCatalog()->id(), coffee);
        EXPECT_EQ(v.productCatalog()->name(), "Coffee");
    }
    EXPECT_FALSE(tiles[0].image().has_value());
    EXPECT_FALSE(tiles[2].image().has_value());  // the picture's file is missing
}

TEST_F(CashCatalogTest, ASearchMatchesNamesLiterallyUpToTwentyFour) {
    log.clear();
    EXPECT_TRUE(await(catalog.search(" \t ")).isEmpty());
    // A search of blanks returns nothing without running a single statement, which is why the log
    // is emptied beforehand.
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();

    // Added from 30 down to 1, so the expected order cannot come from the row IDs. Numbers are
    // padded to two digits because names sort as text: unpadded, "Cake 10" would come before "Cake
    // 2". None is featured, so a search is not limited to featured entries.
    for (int i = 30; i > 0; --i)
        variant(catalogue(QStringLiteral("Cake %1").arg(i, 2, 10, QLatin1Char('0')), false), "5");
    variant(catalogue("Discount 50%", false), "5");
    variant(catalogue("Discount 500", false), "5");
    variant(catalogue("a_b", false), "5");
    variant(catalogue("axb", false), "5");
    variant(catalogue("Cake old", false, true, true), "5");
    variant(catalogue("Cake off", false, false), "5");

    const QList<TillProduct> cakes = await(catalog.search("  cAKE "));
    ASSERT_EQ(cakes.size(), 24);
    EXPECT_EQ(cakes.first().name(), "Cake 01");
    EXPECT_EQ(cakes.last().name(), "Cake 24");
    // The percent sign and the underscore are wildcards in SQL LIKE and have to be taken
    // literally. Otherwise "50%" would also find "Discount 500", "a_b" would find "axb", and "%"
    // alone would match any name.
    EXPECT_EQ(namesOf(await(catalog.search("50%"))), QStringList{"Discount 50%"});
    EXPECT_EQ(namesOf(await(catalog.search("a_b"))), QStringList{"a_b"});
    EXPECT_EQ(namesOf(await(catalog.search("%"))), QStringList{"Discount 50%"});
}

TEST_F(CashCatalogTest, TheListOfCataloguesKeepsInactiveOnesButNeverArchivedOnes) {
    catalogue("Olive oil", false, false, false);
    catalogue("Olives", false, QVariant(), QVariant());
    catalogue("Old stock", false, true, true);
    catalogue("Bread", false);
    EXPECT_EQ(namesOf(await(catalog.catalogs(""))), (QStringList{"Bread", "Olive oil", "Olives"}));
    // The text is trimmed and letter case is ignored. "Old stock" matches it as well and is
    // missing because it is archived, while the inactive "Olive oil" stays.
    EXPECT_EQ(namesOf(await(catalog.catalogs("  OL "))), (QStringList{"Olive oil", "Olives"}));
}

TEST_F(CashCatalogTest, OnlyAnAdministratorFeaturesACatalogue) {
    const CashUser admin = addUser("Nadia", CashRole::admin, kAdminPin);
    const CashUser cashier = addUser("Karim", CashRole::cashier, kCashierPin);
    const qint64 bread = catalogue("Bread", false);
    const auto row = [&] {
        return await(db().selectFrom(db().productCatalog(), "WHERE ID = ?", {bread})).first();
    };
    const ProductCatalogData before = row();

    EXPECT_EQ(await(catalog.setFeatured(actorOf(admin), bread, true)), 1);
    // The whole row is compared with a copy in which one field differs, so a write that touched
    // another column would fail here.
    ProductCatalogData expected = before;
    expected.featuredInTill = true;
    EXPECT_EQ(row(), expected);
    EXPECT_EQ(namesOf(await(catalog.featured())), QStringList{});  // no variant yet
    variant(bread, "20");
    EXPECT_EQ(namesOf(await(catalog.featured())), QStringList{"Bread"});
    // The result is the number of rows changed, so an unknown ID gives 0 instead of a refusal.
    // Successful changes leave no audit row; the refused ones below do.
    EXPECT_EQ(await(catalog.setFeatured(actorOf(admin), 9999, true)), 0);
    EXPECT_TRUE(auditActions().isEmpty());

    EXPECT_EQ(refusalOf(catalog.setFeatured(actorOf(cashier), bread, false)).code(), "forbidden");
    // A cashier who claims the administrator's role is refused by the role stored now.
    EXPECT_EQ(
        refusalOf(catalog.setFeatured(actorOf(cashier, CashRole::admin), bread, false)).code(),
        "forbidden");
    EXPECT_EQ(auditActions(), (QStringList{"permission_denied", "permission_denied"}));
    // Still featured after both refusals, so the check on the role comes before the write.
    EXPECT_EQ(row().featuredInTill, true);

    EXPECT_EQ(await(catalog.setFeatured(actorOf(admin), bread, false)), 1);
    EXPECT_TRUE(await(catalog.featured()).isEmpty());
}

}  // namespace cash_catalog_tests
