/*
 * Checks how the product service adds, updates and deletes catalogues and variants, together with
 * the files and events that go with them. A test acts through the service and then looks at the
 * tables with plain SQL, so it sees what was stored and not what a model claims. Refusals are
 * compared by their full text, mostly through failureOf, and followed by row counts where nothing
 * may have changed. Events reach the recorded lists only after deliverEvents, so they are checked
 * after that call, including when none is expected.
 */
#include "core/services/database/connection/sqlite_exception.h"
#include "tests/core/services/management/product/catalogue_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

class CatalogueWritingTest : public kordavel::test::CatalogueFixture {
  protected:
    // A null sku leaves the field unset, while a blank one is passed on as it is, so both ways of
    // having no sku can be tested. Prices are fixed at 1 and 2.
    static ProductModel variant(const char* description, const char* sku = nullptr,
                                const char* quantity = "0") {
        return ProductModel({.sku = sku ? std::optional(QString::fromUtf8(sku)) : std::nullopt,
                             .description = QString::fromUtf8(description),
                             .buyPrice = test::d("1"),
                             .sellPrice = test::d("2"),
                             .quantity = test::d(quantity)});
    }
    // Awaits the call and returns the message of an AppException, or an empty string on success.
    // An exception of another type passes through and fails the test.
    QString failureOf(QCoro::Task<void> task) {
        try {
            await(std::move(task));
        } catch (const AppException& e) {
            return e.message();
        }
        return QString();
    }
    // A table name cannot be bound as a value, so it is put into the text; pass only fixed names.
    qint64 rows(const char* table) {
        return scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table)));
    }
};

// The first of the variants becomes the default one; the event, after the commit, carries the
// catalogue as it was before its variants; skus are trimmed, blank ones stored as NULL.
TEST_F(CatalogueWritingTest, AddsACatalogueWithItsVariantsAndDefault) {
    const QByteArray picture = test::pngOf(qRgb(5, 6, 7));
    // The three skus cover the three forms: "  R-1 " is stored as "R-1", three blanks become NULL,
    // and a missing one is NULL as well.
    const qint64 id = await(products.addProductCatalog(ProductCatalogModel(
        {.name = QStringLiteral("Cap"),
         .image = picture,
         .products = QList<ProductModel>{variant("red", "  R-1 ", "3"), variant("blue", "   "),
                                         variant("green")}})));
    // Variants are inserted in list order, so the lowest id belongs to "red", the first one given.
    const qint64 first = scalar(
        QStringLiteral("SELECT min(\"ID\") FROM \"Product\" WHERE \"ProductCatalog_ID\" = ?"),
        {id});
    EXPECT_EQ(
        value(QStringLiteral("SELECT \"Default_Product_ID\" FROM \"ProductCatalog\"")).toLongLong(),
        first);
    const SqlRows skus =
        await(db().select("SELECT \"sku\", \"Quantity\" FROM \"Product\" ORDER BY \"ID\""));
    ASSERT_EQ(skus.size(), 3);
    EXPECT_EQ(skus[0].at(0).toString(), QStringLiteral("R-1"));
    EXPECT_EQ(skus[0].at(1).toString(), QStringLiteral("3"));
    EXPECT_TRUE(skus[1].at(0).isNull());
    EXPECT_TRUE(skus[2].at(0).isNull());
    const QString imageId =
        value(QStringLiteral("SELECT \"Image_id\" FROM \"ProductCatalog\"")).toString();
    // The model brought only bytes; the file made from them takes the catalogue's name as its
    // title.
    EXPECT_EQ(
        value(QStringLiteral("SELECT \"title\" FROM \"File\" WHERE \"fileId\" = ?"), {imageId})
            .toString(),
        QStringLiteral("Cap"));

    deliverEvents();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().id(), id);
    // The event already knows the id of the stored picture, although the model passed in had no
    // picture id.
    EXPECT_EQ(added.first().imageId(), imageId);

    // Without variants there is nothing to point at, so the default stays NULL rather than 0.
    await(products.addProductCatalog(ProductCatalogModel({.name = QStringLiteral("Bare")})));
    EXPECT_TRUE(value(QStringLiteral("SELECT \"Default_Product_ID\" FROM \"ProductCatalog\" WHERE "
                                     "\"Name\" = 'Bare'"))
                    .isNull());
}

// Variant images: the picture under the variant's description, the gallery numbered from 1.
TEST_F(CatalogueWritingTest, StoresVariantPicturesUnderTheirTitles) {
    // The variant has no description, so its picture gets the substitute title "No description"
    // and the gallery pictures are numbered after "untitled".
    ProductModel withPictures(
        {.buyPrice = test::d("1"),
         .sellPrice = test::d("1"),
         .image = test::pngOf(qRgb(1, 1, 1)),
         .gallery = QList<QByteArray>{test::pngOf(qRgb(2, 2, 2)), test::pngOf(qRgb(3, 3, 3))}});
    await(products.addProductCatalog(
        ProductCatalogModel({.name = QStringLiteral("Mug"), .products = QList{withPictures}})));
    // Order by id is the order of storing: the variant's own picture comes first, then its gallery
    // in the order given.
    const SqlRows titles =
        await(db().select("SELECT \"title\", \"mime\" FROM \"File\" ORDER BY \"ID\""));
    QStringList seen;
    for (const SqlRow& row : titles) seen.append(row.at(0).toString());
    EXPECT_EQ(seen, (QStringList{"No description", "untitled_1", "untitled_2"}));
    EXPECT_EQ(titles.first().at(1).toString(), QStringLiteral("image/png"));
    const QStringList gallery =
        value(QStringLiteral("SELECT \"Gallery\" FROM \"Product\"")).toString().split(',');
    EXPECT_EQ(gallery.size(), 2);
}

// A failure part-way (a variant picture the files service refuses) leaves nothing behind: no
// catalogue, no variant, no stored picture, no event.
TEST_F(CatalogueWritingTest, AFailedAddLeavesNothing) {
    ProductModel broken({.buyPrice = test::d("1"),
                         .sellPrice = test::d("1"),
                         .image = QByteArray("not a picture at all")});
    // The bad variant stands last, behind a good catalogue picture and a good variant, so that
    // there is earlier work for the failure to undo.
    ProductCatalogModel catalog({.name = QStringLiteral("Cap"),
                                 .image = test::pngOf(qRgb(5, 6, 7)),
                                 .products = QList<ProductModel>{variant("ok"), broken}});
    QString failure;
    try {
        await(products.addProductCatalog(catalog));
    } catch (const AppException& e) {
        failure = e.message();
    }
    // The failure is wrapped once by the step that inserts the variants and once by the whole
    // call. The rest of the text comes from further down and is not compared.
    EXPECT_TRUE(failure.startsWith(
        QStringLiteral("Failed to add productCatalog: Failed to insert all products: ")))
        << failure.toStdString();
    EXPECT_EQ(rows("ProductCatalog"), 0);
    EXPECT_EQ(rows("Product"), 0);
    EXPECT_EQ(rows("File"), 0);
    // Without this call the list would be empty even if an event had been fired, and the check
    // below would prove nothing.
    deliverEvents();
    EXPECT_TRUE(added.isEmpty());
}

// An update writes the catalogue and its variants (never their stock), keeps a locked
// marketplace category, and deletes exactly the files the catalogue no longer uses.
TEST_F(CatalogueWritingTest, UpdatesACatalogueAndDeletesTheFilesItDropped) {
    // Four different colours, so no two of the files have the same bytes and each can be followed
    // by its own id.
    const QString image = storeFile(test::pngOf(qRgb(10, 0, 0)));
    const QString kept = storeFile(test::pngOf(qRgb(11, 0, 0)));
    const QString dropped = storeFile(test::pngOf(qRgb(12, 0, 0)));
    const QString optionPicture = storeFile(test::pngOf(qRgb(13, 0, 0)));
    const qint64 id = await(products.addProductCatalog(ProductCatalogModel(
        {.name = QStringLiteral("Vase"), .products = QList{variant("small", nullptr, "4")}})));
    // Sets the state before the update by SQL: one picture, three gallery files and marketplace
    // category 77, none of which the add above was given.
    await(db().update("UPDATE \"ProductCatalog\" SET \"Image_id\" = ?, \"Gallery\" = ?, "
                      "\"TamsiraCategory_ID\" = 77 WHERE \"ID\" = ?",
                      image, QStringLiteral("%1,%2,%3").arg(kept, dropped, optionPicture), id))
        .ignored();
    // Read back through the service, so that the copy below carries the id and the other stored
    // fields, and the update meets an existing variant instead of a new one.
    const std::optional<ProductModel> small =
        await(products.getProduct(scalar(QStringLiteral("SELECT \"ID\" FROM \"Product\""))));

    // The option names a file that the new gallery no longer lists. A file counts as used when an
    // option item shows it, so it must survive the update.
    const ProductOptionPtr pictures = std::make_shared<const ImageProductOption>(
        QStringLiteral("Pattern"), QList<ImageProductOptionItem>{ImageProductOptionItem(
                                       QStringLiteral("dots"), optionPicture)});
    // Before the update the catalogue uses image, kept, dropped and optionPicture. Afterwards
    // image and kept are named directly and optionPicture through the option, which leaves dropped
    // as the one file to delete.
    await(products.updateProductCatalog(ProductCatalogModel(
        {.id = id,
         .name = QStringLiteral("Vase XL"),
         .options = QList<ProductOptionPtr>{pictures},
         .imageId = image,
         .galleryIds = QStringList{kept},
         .products = QList<ProductModel>{small->copyWith({.quantity = test::d("99"),
                                                          .sellPrice = test::d("9")}),
                                         variant("large", "L", "5")},
         .tamsiraCategoryId = 5,
         .tamsiraCategoryLocked = true})));

    EXPECT_TRUE(fileExists(image));
    EXPECT_TRUE(fileExists(kept));
    EXPECT_TRUE(fileExists(optionPicture));
    EXPECT_FALSE(fileExists(dropped));
    EXPECT_EQ(value(QStringLiteral("SELECT \"Name\" FROM \"ProductCatalog\"")).toString(),
              QStringLiteral("Vase XL"));
    // The model asks for category 5, but it also says that the category is locked, so the stored
    // 77 stays.
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"TamsiraCategory_ID\" FROM \"ProductCatalog\"")), 77);
    const SqlRows variants =
        await(db().select("SELECT \"Quantity\", \"SellPrice\" FROM \"Product\" ORDER BY \"ID\""));
    ASSERT_EQ(variants.size(), 2);
    // The existing variant takes the new price of 9 but not the quantity of 99: its stock stays at
    // 4. The variant without an id is inserted, and there the given quantity of 5 does count as
    // its opening stock.
    EXPECT_EQ(variants[0].at(0).toString(), QStringLiteral("4"));
    EXPECT_EQ(variants[0].at(1).toString(), QStringLiteral("9"));
    EXPECT_EQ(variants[1].at(0).toString(), QStringLiteral("5"));
    // Adding a second variant does not move the default away from the first.
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"Default_Product_ID\" FROM \"ProductCatalog\"")),
              *small->id());

    // An unknown id is an error; the update does not turn into an insert.
    EXPECT_EQ(failureOf(products.updateProductCatalog(
                  ProductCatalogModel({.id = 4242, .name = QStringLiteral("x")}))),
              QStringLiteral("Failed to update productCatalog: Exception: ProductCatalog with ID "
                             "4242 not found."));
}

// The picture of a variant: kept when the model names it, removed (its file deleted) when the
// model has neither a picture id nor bytes, replaced when it brings bytes.
TEST_F(CatalogueWritingTest, DecidesAVariantPictureFromTheModel) {
    const qint64 catalog = catalogueRow(QStringLiteral("Lamp"));
    struct Case {
        const char* label;
        bool modelKeepsId;
        bool modelBringsBytes;
        bool pictureAfter;
        bool oldFileKept;
    };
    // When a model has both an id and bytes, the id wins: the old picture stays and the bytes are
    // not used. Bytes replace the picture only if the id is missing, and then the old file is
    // deleted too.
    const Case cases[] = {
        {"named", true, false, true, true},
        {"named with bytes", true, true, true, true},
        {"neither", false, false, false, false},
        {"new bytes", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own file and variant, since two of the cases delete the file they
        // start with.
        const QString old = storeFile(test::pngOf(qRgb(20, 20, 20)));
        const qint64 id = variantRow(catalog, QStringLiteral("lamp"), "7", "1", old);
        // The picture id in the model is the made-up text "ignored", and yet the row must keep its
        // old id: having an id means "leave the picture alone", and its value is not written. The
        // quantity of 100 is there to show that it is not stored.
        ProductModel model(
            {.id = id,
             .description = QStringLiteral("lamp"),
             .buyPrice = test::d("1"),
             .sellPrice = test::d("3"),
             .imageId = c.modelKeepsId ? std::optional(QStringLiteral("ignored")) : std::nullopt,
             .image =
                 c.modelBringsBytes ? std::optional(test::pngOf(qRgb(21, 21, 21))) : std::nullopt,
             .quantity = test::d("100")});
        // With false as the second argument the stock is left alone, so the quantity stays at 7
        // after the update.
        await(products.updateProduct(model, false));
        const QVariant picture =
            value(QStringLiteral("SELECT \"Image_id\" FROM \"Product\" WHERE \"ID\" = ?"), {id});
        EXPECT_EQ(!picture.isNull(), c.pictureAfter);
        // For new bytes the stored id is not known beforehand, so there the test checks only that
        // a picture exists and that the old file is gone.
        if (c.modelKeepsId) {
            EXPECT_EQ(picture.toString(), old);
        }
        EXPECT_EQ(fileExists(old), c.oldFileKept);
        EXPECT_EQ(
            value(QStringLiteral("SELECT \"Quantity\" FROM \"Product\" WHERE \"ID\" = ?"), {id})
                .toString(),
            QStringLiteral("7"));
    }
    const qint64 id = variantRow(catalog, QStringLiteral("x"), "7");
    // Without the second argument the quantity is written: 7 becomes 2.5. A caller that must not
    // touch the stock has to pass false.
    await(products.updateProduct(ProductModel({.id = id, .quantity = test::d("2.5")})));
    EXPECT_EQ(value(QStringLiteral("SELECT \"Quantity\" FROM \"Product\" WHERE \"ID\" = ?"), {id})
                  .toString(),
              QStringLiteral("2.5"));
    EXPECT_EQ(
        failureOf(products.updateProduct(ProductModel({.id = 999}))),
        QStringLiteral("Failed to update product: Exception: Product with ID 999 not found."));
}

// A variant that any document, stock record or recipe names cannot be deleted, nor its
// catalogue; a coupon of the catalogue holds the catalogue only.
TEST_F(CatalogueWritingTest, RefusesToDeleteWhatIsReferenced) {
    // One way in which a variant can be in use, with the rows that bring it about.
    struct Case {
        const char* label;
        const char* holder;      // the table named as holding the catalogue
        QStringList statements;  // ? is the variant
    };
    // Where a line needs a parent, the parent is inserted first and the line picks it up by
    // max(ID), so the order of the statements matters. The table named second is what the service
    // must report as the holder.
    const Case cases[] = {
        {"order line",
         "Order_line",
         {"INSERT INTO \"Order_line\" (\"Product_ID\", \"Description\", \"Discount\", "
          "\"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, 'x', '0', '0', '0', '0')"}},
        {"quote line",
         "Quote_line",
         {"INSERT INTO \"Quote_line\" (\"Product_ID\", \"Description\", \"Discount\", "
          "\"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, 'x', '0', '0', '0', '0')"}},
        {"invoice line",
         "Invoice_line",
         {"INSERT INTO \"Invoice_line\" (\"Product_ID\", \"Description\", \"Quantity\", "
          "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\") VALUES (?, 'x', '1', "
          "'0', '0', 'unit', '0')"}},
        {"ticket line",
         "Ticket_line",
         {"INSERT INTO \"Ticket_line\" (\"Product_ID\", \"Description\", \"Quantity\", "
          "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\") VALUES (?, 'x', '1', "
          "'0', '0', 'unit', '0')"}},
        {"stock move line",
         "StockMoveLine",
         {"INSERT INTO \"Order\" (\"Order_state\") VALUES ('draft')",
          "INSERT INTO \"StockMove\" (\"Order_id\") SELECT max(\"ID\") FROM \"Order\"",
          "INSERT INTO \"StockMoveLine\" (\"Product_ID\", \"Quantity\", \"StockMove_ID\") SELECT "
          "?, '1', max(\"ID\") FROM \"StockMove\""}},
        {"recipe line",
         "StockRecipeLine",
         {"INSERT INTO \"StockRecipe\" DEFAULT VALUES",
          "INSERT INTO \"StockRecipeLine\" (\"Product_ID\", \"Quantity\", \"Recipe_ID\") SELECT ?, "
          "'1', max(\"ID\") FROM \"StockRecipe\""}},
        {"transformation line",
         "StockTransformationLine",
         {"INSERT INTO \"StockTransformation\" DEFAULT VALUES",
          "INSERT INTO \"StockTransformationLine\" (\"Product_ID\", \"Quantity\", "
          "\"Transformation_ID\") SELECT ?, '1', max(\"ID\") FROM \"StockTransformation\""}},
        {"adjustment",
         "StockAdjustment",
         {"INSERT INTO \"StockAdjustment\" (\"Product_ID\", \"AdjustmentDate\", "
          "\"QuantityBefore\", \"QuantityAfter\", \"Reason\") VALUES (?, "
          "'2025-01-01T00:00:00.000Z', '1', '2', 'count')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new catalogue and variant for each case. The rows of earlier cases stay in the tables
        // but name other variants, so exactly one holder is expected.
        const qint64 catalog = catalogueRow(QStringLiteral("Used"));
        const qint64 used = variantRow(catalog, QStringLiteral("used"));
        // Statements that only create a parent have no marker and get no value; the others bind
        // the id of the variant.
        for (const QString& statement : c.statements)
            await(db().executeArgs(statement, statement.contains('?') ? SqlArgs{used} : SqlArgs{}));
        // The question and the deletion are both tested, because deleting has to refuse by itself
        // even if the caller did not ask first.
        EXPECT_FALSE(await(products.canDeleteProduct(used)));
        EXPECT_FALSE(await(products.canDeleteProductCatalog(catalog)));
        EXPECT_EQ(await(products.productCatalogHolders(catalog)),
                  QStringList{QString::fromLatin1(c.holder)});
        // The id appears twice in the text, and one arg call fills both places.
        EXPECT_EQ(failureOf(products.deleteProduct(used)),
                  QStringLiteral("Failed to delete product %1 : Exception: Can't delete product "
                                 "with ID: %1")
                      .arg(used));
        EXPECT_EQ(failureOf(products.deleteProductCatalog(catalog)),
                  QStringLiteral("Failed to delete productCatalog %1 : Exception: Can't delete "
                                 "product catalog with ID: %1")
                      .arg(catalog));
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM \"Product\" WHERE \"ID\" = ?"), {used}), 1);
    }

    const qint64 couponed = catalogueRow(QStringLiteral("On sale"));
    const qint64 free = variantRow(couponed, QStringLiteral("free"));
    // Coupons keep their catalogue ids in one text. For catalogue 9 it reads "19,9": a longer id
    // with the same last digit stands in front, and the real one behind the comma must still be
    // found.
    await(db().execute(
        QStringLiteral(
            "INSERT INTO \"Coupon\" (\"Name\", \"Percent\", \"CreatedAt\", \"ProductCatalog_IDs\") "
            "VALUES ('c', '10', '2025-01-01T00:00:00.000Z', ?)"),
        QStringLiteral("1%1,%1").arg(couponed)));
    EXPECT_FALSE(await(products.canDeleteProductCatalog(couponed)));
    EXPECT_EQ(await(products.productCatalogHolders(couponed)), QStringList{"Coupon"});
    // The coupon names the catalogue and not its variants, so the variant may go although the
    // catalogue may not.
    EXPECT_TRUE(await(products.canDeleteProduct(free)));
    // Nothing refers to an unknown id, so the answer is true. It does not mean that the variant
    // exists; deleting one that is gone fails with "not found".
    EXPECT_TRUE(await(products.canDeleteProduct(123456)));
    EXPECT_TRUE(await(products.canDeleteProductCatalog(catalogueRow(QStringLiteral("Empty")))));
    EXPECT_TRUE(
        await(products.productCatalogHolders(catalogueRow(QStringLiteral("Bare")))).isEmpty());
}

// A catalogue of more variants than one statement may bind values (SQLite's default limit, to
// which the connection holds every build) is checked and deleted like a small one.
TEST_F(CatalogueWritingTest, ACatalogueOfMoreVariantsThanAStatementMayBindIsCheckedAndDeleted) {
    constexpr int kLimit = 32766;
    // One value more than the limit, 32767 in all, matched by 32766 repeated markers and the last
    // one without a comma.
    SqlArgs tooMany(kLimit + 1, SqlValue(qint64(1)));
    QString marks = QStringLiteral("?, ").repeated(kLimit) + QLatin1Char('?');
    // Proves first that the limit holds on this connection. Without that, the large catalogue
    // below could pass even if its ids were all bound in one statement.
    EXPECT_THROW(
        await(db().selectArgs(QStringLiteral("SELECT 1 WHERE 1 IN (") + marks + ")", tooMany)),
        SqliteException);

    const qint64 catalog = catalogueRow(QStringLiteral("Screws"));
    // Written as a pull would, unqueued: 40,000 outbox entries would cost the test minutes.
    await(db().execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)")));
    // The recursive query counts from 1 to 40000 and inserts everything in one statement that
    // binds a single value, the catalogue id.
    await(db().execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "40000) INSERT INTO \"Product\" (\"ProductCatalog_ID\", \"Description\", "
                       "\"Quantity\", \"BuyPrice\", \"SellPrice\") SELECT ?, 'screw ' || i, '0', "
                       "'1', '2' FROM n"),
        catalog));
    // The suppression ends here, so the checks and the deletion below run under normal conditions.
    await(db().execute(QStringLiteral("DELETE FROM \"SyncSuppress\"")));
    ASSERT_EQ(rows("Product"), 40000);
    // The last variant is on an order line: nothing goes.
    const qint64 last = scalar(QStringLiteral("SELECT max(\"ID\") FROM \"Product\""));
    await(db().execute(
        QStringLiteral("INSERT INTO \"Order_line\" (\"Product_ID\", \"Description\", "
                       "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, "
                       "'x', '0', '0', '0', '0')"),
        last));
    EXPECT_FALSE(await(products.canDeleteProductCatalog(catalog)));
    EXPECT_EQ(failureOf(products.deleteProductCatalog(catalog)),
              QStringLiteral("Failed to delete productCatalog %1 : Exception: Can't delete "
                             "product catalog with ID: %1")
                  .arg(catalog));
    // The refusal has to come before any deletion, or else undo it: the count must be complete,
    // not merely above zero.
    EXPECT_EQ(rows("Product"), 40000);

    // The order line was the only thing holding the catalogue, so the same calls must now succeed.
    await(db().execute(QStringLiteral("DELETE FROM \"Order_line\"")));
    EXPECT_TRUE(await(products.canDeleteProductCatalog(catalog)));
    await(products.deleteProductCatalog(catalog));
    EXPECT_EQ(rows("Product"), 0);
    EXPECT_EQ(rows("ProductCatalog"), 0);
}

// Deleting the default variant clears the catalogue's default; deleting a catalogue takes its
// variants with it; each fires its events once committed.
TEST_F(CatalogueWritingTest, DeletesVariantsAndCataloguesWithTheirEvents) {
    // Created through the service and not by SQL, because the service is what sets the default
    // variant that this test then deletes.
    const qint64 id = await(products.addProductCatalog(
        ProductCatalogModel({.name = QStringLiteral("Pen"),
                             .description = QStringLiteral("blue ink"),
                             .products = QList<ProductModel>{variant("fine"), variant("bold")}})));
    // The default is "fine", the first variant in the list.
    const qint64 fine =
        scalar(QStringLiteral("SELECT \"Default_Product_ID\" FROM \"ProductCatalog\""));
    await(products.deleteProduct(fine));
    // The default is cleared and does not pass on to "bold", which still exists at this point.
    EXPECT_TRUE(
        value(QStringLiteral("SELECT \"Default_Product_ID\" FROM \"ProductCatalog\"")).isNull());
    deliverEvents();
    ASSERT_EQ(deletedProducts.size(), 1);
    EXPECT_EQ(deletedProducts.first().id(), fine);
    // The row is gone by the time the event arrives, so the event has to carry the variant's data;
    // a handler could not read it any more.
    EXPECT_EQ(deletedProducts.first().description(), QStringLiteral("fine"));
    EXPECT_EQ(deletedProducts.first().sellPrice(), test::d("2"));

    await(products.deleteProductCatalog(id));
    EXPECT_EQ(rows("Product"), 0);
    EXPECT_EQ(rows("ProductCatalog"), 0);
    deliverEvents();
    // The list still holds "fine" from before. Deleting the catalogue adds one event for "bold",
    // the variant that was left, and one for the catalogue itself.
    ASSERT_EQ(deletedProducts.size(), 2);
    EXPECT_EQ(deletedProducts.last().description(), QStringLiteral("bold"));
    ASSERT_EQ(deletedCatalogs.size(), 1);
    EXPECT_EQ(deletedCatalogs.first().description(), QStringLiteral("blue ink"));

    // A second deletion is reported as "not found" and not passed over in silence, and the text
    // differs from the refusal for something still in use.
    EXPECT_EQ(
        failureOf(products.deleteProduct(fine)),
        QStringLiteral("Failed to delete product %1 : Exception: Product with ID %1 not found.")
            .arg(fine));
    EXPECT_EQ(failureOf(products.deleteProductCatalog(id)),
              QStringLiteral("Failed to delete productCatalog %1 : Exception: ProductCatalog with "
                             "ID %1 not found.")
                  .arg(id));
}

// The flag is stored as 1 in the row. For an unknown catalogue, both calls fail instead of
// updating nothing quietly.
TEST_F(CatalogueWritingTest, PublishesOnTheMarketplace) {
    const qint64 id = catalogueRow(QStringLiteral("Bag"));
    await(products.setPublishedOnTamsira(id, true));
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"PublishedOnTamsira\" FROM \"ProductCatalog\"")), 1);
    // This message comes without a "Failed to" prefix, unlike the one below, and both are compared
    // to the letter.
    EXPECT_EQ(failureOf(products.setPublishedOnTamsira(99, true)),
              QStringLiteral("ProductCatalog with ID 99 not found ."));
    // Neither catalogue 99 nor variant 1 exists here; the error names the catalogue.
    EXPECT_EQ(failureOf(products.assignDefaultIdToProductCatalog(99, 1)),
              QStringLiteral("Failed to insert defaultProductID to productCatalog: Exception: "
                             "productCatalog with ID 99 not found."));
}

}  // namespace
