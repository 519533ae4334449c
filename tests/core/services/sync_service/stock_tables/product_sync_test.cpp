/*
 * Exercises the sync rules of product catalogues and their variants in both directions against the
 * fixture's database. Rows are planted with raw SQL; wireOf then gives the JSON that would be
 * pushed, while pull feeds in a received record and the stored row is read back. The two tables
 * lean on each other: a variant links to its catalogue and a catalogue names a default variant, so
 * several tests depend on which of the two arrives or gets its server id first. Stock figures also
 * draw on the StockDelta rows not yet acknowledged.
 */
#include "core/services/sync_service/tables/product_sync.h"
#include "tests/core/services/sync_service/stock_tables/stock_sync_fixture.h"

#include <QJsonArray>

using namespace kordavel;
using kordavel::test::await;

namespace {

class ProductSyncTest : public kordavel::test::StockSyncFixture {
  protected:
    // Takes the bare server id and adds the SQL quotes itself; a null pointer plants a tax that
    // was never pushed.
    qint64 tax(const char* remoteId) {
        const QString remote = remoteId ? QStringLiteral("'%1'").arg(QString::fromLatin1(remoteId))
                                        : QStringLiteral("NULL");
        return insert(QStringLiteral("INSERT INTO \"Tax\" (\"Remote_ID\", \"Name\", \"TaxType\") "
                                     "VALUES (%1, 'TVA', 'selling')")
                          .arg(remote));
    }
    // Both arguments are pasted into the SQL as they stand, so a server id must bring its own
    // quotes: "'31'" for a pushed catalogue, "NULL" for one that never was.
    qint64 catalogue(const QString& remoteId = QStringLiteral("NULL"),
                     const QString& defaultProduct = QStringLiteral("NULL")) {
        return insert(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Remote_ID\", \"Name\", "
                                     "\"Default_Product_ID\") VALUES (%1, 'Tee', %2)")
                          .arg(remoteId, defaultProduct));
    }
    // remoteId and quantity are SQL fragments like those of catalogue(), while the catalogue is
    // given by its local id. Each .arg call fills the lowest placeholder left, so the calls must
    // keep the order of %1 to %3.
    qint64 variant(const QString& remoteId, qint64 catalogueId,
                   const QString& quantity = QStringLiteral("NULL")) {
        return insert(QStringLiteral("INSERT INTO \"Product\" (\"Remote_ID\", \"BuyPrice\", "
                                     "\"SellPrice\", \"ProductCatalog_ID\", \"Quantity\") VALUES "
                                     "(%1, '1', '2', %2, %3)")
                          .arg(remoteId)
                          .arg(catalogueId)
                          .arg(quantity));
    }
    // Without remoteId the delta counts as pending; with one it is acknowledged and must no longer
    // weigh on received figures. The preview part is fixed at zero, so tests that use this helper
    // see the preview figure exactly as received.
    qint64 delta(qint64 productId, const char* quantity, const char* reserved,
                 const char* remoteId = nullptr) {
        return insert(QStringLiteral("INSERT INTO \"StockDelta\" (\"Remote_ID\", \"Product_ID\", "
                                     "\"Quantity_delta\", \"Reserved_delta\", \"Preview_delta\", "
                                     "\"Created_at\") VALUES (%1, %2, '%3', '%4', '0.0000', "
                                     "'2025-03-01T10:00:00.000Z')")
                          .arg(remoteId ? QStringLiteral("'%1'").arg(QLatin1String(remoteId))
                                        : QStringLiteral("NULL"))
                          .arg(productId)
                          .arg(QLatin1String(quantity), QLatin1String(reserved)));
    }
    // Reads by local id, as returned by the insert helpers. Rows created by a pull have no such id
    // at hand and are found by server id through pulledRow.
    ProductCatalogData catalogueRow(qint64 id) {
        return rowOf<ProductCatalog>(productCatalogSyncConfig(), id);
    }
    ProductData productRow(qint64 id) { return rowOf<Product>(productSyncConfig(), id); }
};

// Every key in build order, each converted by its kind: lists, flags, names, options as objects,
// taxes and the default variant by server id, decimals as text, marketplace fields.
TEST_F(ProductSyncTest, ACatalogueTravelsWithEveryKeyInOrder) {
    const qint64 taxA = tax("5");
    // Has no server id, so the stored list of three local tax ids must leave as the two server ids
    // [5,9], with no null in the gap.
    const qint64 taxB = tax(nullptr);
    const qint64 taxC = tax("9");
    const qint64 cat = insert(
        QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Remote_ID\", \"Name\", \"Tags\", "
            "\"WithoutOptions\", \"Description\", \"Product_type\", \"UnitOfMesure\", \"Options\", "
            "\"Tax_ids\", \"Image_id\", \"Gallery\", \"Active\", \"Archived\", "
            "\"PublishedOnTamsira\", \"TamsiraCategory_ID\", \"TamsiraCategoryLocked\", "
            "\"FeaturedInTill\", \"Perishable\", \"Weight\", \"TamsiraAttributes\") VALUES ('31', "
            "'Tee', 'summer,cotton', 0, 'Plain', 'storable', 'kg', "
            "'[{\"name\":\"Size\",\"type\":\"text\",\"values\":[\"S\",\"M\"]}]', '%1,%2,%3', "
            "'img-1', 'g-1,g-2', 1, NULL, 0, 412, 1, NULL, 1, '1.250', "
            "'{\"7\":\"red\",\"8\":null}')")
            .arg(taxA)
            .arg(taxB)
            .arg(taxC));
    // The catalogue and its default variant point at each other, so the catalogue is inserted
    // first, then the variant that needs its id, and the default is filled in last.
    const qint64 product = variant(QStringLiteral("'77'"), cat);
    execute(
        QStringLiteral("UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = %1").arg(product));

    // Compared as text because a parsed QJsonObject would lose the key order. Null columns do not
    // all behave alike: Archived goes as null, FeaturedInTill as false. The weight '1.250' loses
    // its trailing zero, the attribute "8" is dropped because its value is null, and
    // TamsiraCategoryLocked is not sent although it is set.
    EXPECT_EQ(wireOf(productCatalogSyncConfig(), cat),
              QStringLiteral(
                  "{\"id\":31,\"name\":\"Tee\",\"tags\":[\"summer\",\"cotton\"],"
                  "\"without_options\":false,\"description\":\"Plain\",\"product_type\":"
                  "\"storable\",\"unit_of_mesure\":\"kg\",\"options\":[{\"name\":\"Size\",\"type\":"
                  "\"text\",\"values\":[\"S\",\"M\"]}],\"tax_ids\":[5,9],\"image_id\":\"img-1\","
                  "\"gallery\":[\"g-1\",\"g-2\"],\"default_product_id\":77,\"active\":true,"
                  "\"archived\":null,\"published_on_tamsira\":false,\"featured_in_till\":false,"
                  "\"perishable\":true,\"weight\":\"1.25\",\"tamsira_attributes\":{\"7\":\"red\"},"
                  "\"tamsira_category_id\":412}"));
}

// The default variant's key is there only when that variant has a server id; marketplace values
// that are empty or unreadable go as null; a catalogue never pushed has no "id".
TEST_F(ProductSyncTest, ACatalogueLeavesOutWhatHasNoServerId) {
    // defaultRemote and attributes are SQL fragments that carry their own quotes. defaultRemote is
    // read only when withDefault is set.
    struct Case {
        const char* name;
        bool withDefault;
        QString defaultRemote;
        QString attributes;
        bool defaultSent;
    };
    // The three attribute values, a NULL column, an empty object and text that is not JSON, must
    // all end as the same null on the wire.
    const Case cases[] = {
        {"no default variant", false, {}, QStringLiteral("NULL"), false},
        {"default never pushed", true, QStringLiteral("NULL"), QStringLiteral("'{}'"), false},
        {"default pushed", true, QStringLiteral("'88'"), QStringLiteral("'not json'"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 cat = catalogue();
        execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"TamsiraAttributes\" = %1 WHERE "
                               "\"ID\" = %2")
                    .arg(c.attributes)
                    .arg(cat));
        if (c.withDefault) {
            const qint64 product = variant(c.defaultRemote, cat);
            execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"Default_Product_ID\" = %1 "
                                   "WHERE \"ID\" = %2")
                        .arg(product)
                        .arg(cat));
        }
        // Only single keys matter here, so the text is parsed and the key order is left to the
        // exact comparison in the test above.
        const QJsonObject record =
            QJsonDocument::fromJson(wireOf(productCatalogSyncConfig(), cat)->toUtf8()).object();
        EXPECT_FALSE(record.contains("id"));
        EXPECT_EQ(record.contains("default_product_id"), c.defaultSent);
        if (c.defaultSent) {
            EXPECT_EQ(record.value("default_product_id"), QJsonValue(88));
        }
        // An absent key reads as Undefined, for which isNull() is false, so this also proves that
        // the key is present.
        EXPECT_TRUE(record.value("tamsira_attributes").isNull());
        // A catalogue without taxes sends an empty array, not null.
        EXPECT_EQ(record.value("tax_ids"), QJsonValue(QJsonArray()));
        EXPECT_EQ(record.value("featured_in_till"), QJsonValue(false));
    }
}

// A received catalogue: kinds read back, local taxes for the ones held here, the marketplace
// category as received, flags defaulted, and the local category left alone.
TEST_F(ProductSyncTest, APulledCatalogueIsStoredColumnByColumn) {
    // The only tax held here. The record below names 5 and 99, and the unknown 99 must be dropped
    // without failing the record.
    const qint64 taxA = tax("5");
    const qint64 category =
        insert(QStringLiteral("INSERT INTO \"ProductCategory\" (\"Name\") VALUES ('Shirts')"));
    const qint64 cat = catalogue(QStringLiteral("'31'"));
    // The lock is set beforehand so that the check for false further down proves the pull has
    // written it: the record leaves that key out, and absent means false.
    execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"ProductCategory_ID\" = %1, "
                           "\"TamsiraCategoryLocked\" = 1")
                .arg(category));
    // Several values are odd on purpose: "bundle" as product type, the text "true" for a flag, a
    // plain number as weight, and a null inside the attributes. None of them may fail the record.
    pull(productCatalogSyncConfig(),
         R"({"id": 31, "name": "Tee", "tags": ["summer"], "without_options": true,
             "description": null, "product_type": "bundle", "unit_of_mesure": "litre",
             "options": [{"name": "Colour", "type": "color", "values": ["#fff"]}],
             "tax_ids": [5, 99], "image_id": "img-2", "gallery": ["a"], "active": false,
             "archived": true, "published_on_tamsira": null, "featured_in_till": null,
             "perishable": "true", "weight": 0.5, "tamsira_attributes": {"3": null},
             "tamsira_category_id": 12})");
    const ProductCatalogData row = catalogueRow(cat);
    EXPECT_EQ(row.name, QStringLiteral("Tee"));
    EXPECT_EQ(row.tags, QStringList{QStringLiteral("summer")});
    EXPECT_EQ(row.withoutOptions, true);
    EXPECT_FALSE(row.description.has_value());
    // "bundle" falls back to storable, whereas an unknown unit of measure fails the whole record,
    // as the next test shows.
    EXPECT_EQ(row.productType, ProductType::storable);
    EXPECT_EQ(row.unitOfMesure, UnitOfMesure::litre);
    ASSERT_TRUE(row.options);
    ASSERT_EQ(row.options->size(), 1);
    EXPECT_EQ(row.options->first()->type(), ProductOptionType::color);
    EXPECT_EQ(row.taxIds, QList<qint64>{taxA});
    EXPECT_EQ(row.gallery, QStringList{QStringLiteral("a")});
    EXPECT_EQ(row.active, false);
    EXPECT_EQ(row.archived, true);
    // Null is kept as "not set" for this flag, but for featuredInTill below it becomes false.
    EXPECT_FALSE(row.publishedOnTamsira.has_value());
    EXPECT_EQ(row.featuredInTill, false);
    // Only a JSON true switches this flag on; the text "true" reads as false rather than as an
    // error.
    EXPECT_FALSE(row.perishable);
    EXPECT_EQ(row.weight, test::d("0.5"));
    // The object is stored as compact text with its null entry kept. Null entries are left out
    // only when the catalogue is sent.
    EXPECT_EQ(row.tamsiraAttributes, QStringLiteral("{\"3\":null}"));
    EXPECT_EQ(row.tamsiraCategoryID, 12);
    EXPECT_EQ(row.tamsiraCategoryLocked, false);
    EXPECT_EQ(row.productCategoryID, category);

    // A second record for the same row shows that it replaces rather than patches: tax_ids is
    // absent, so the list is emptied, and an empty attributes object is stored as no value.
    pull(productCatalogSyncConfig(), R"({"id": 31, "perishable": true, "tamsira_attributes": {}})");
    EXPECT_TRUE(catalogueRow(cat).perishable);
    EXPECT_FALSE(catalogueRow(cat).tamsiraAttributes.has_value());
    EXPECT_EQ(catalogueRow(cat).taxIds, QList<qint64>());
}

// A value of the wrong kind fails the record, which then writes nothing.
TEST_F(ProductSyncTest, ACatalogueWithAWrongValueWritesNothing) {
    // Each record breaks one rule and is otherwise acceptable. Flags take neither texts nor
    // numbers here, the marketplace category must be a number, and the catalogue's own id must be
    // present and an integer, so "40" as text is refused.
    const char* records[] = {
        R"({"id": 40, "unit_of_mesure": "barrel"})",
        R"({"id": 40, "tags": ["a", 3]})",
        R"({"id": 40, "gallery": "a"})",
        R"({"id": 40, "options": [{"type": "text"}]})",
        R"({"id": 40, "without_options": "yes"})",
        R"({"id": 40, "featured_in_till": 1})",
        R"({"id": 40, "tamsira_category_locked": "no"})",
        R"({"id": 40, "tamsira_category_id": "12"})",
        R"({"id": 40, "weight": "heavy"})",
        R"({"id": 40, "name": 5})",
        R"({"id": "40"})",
        R"({"name": "no id"})",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        EXPECT_THROW(pull(productCatalogSyncConfig(), record), SyncRecordError);
    }
    // The table starts empty, so one count after the loop is enough to show that no record left a
    // partial row behind.
    EXPECT_EQ(count(QStringLiteral("FROM \"ProductCatalog\"")), 0);
}

// The default variant: set from a held server id, kept when the record leaves the key out or
// names a variant not held here, cleared by an explicit null.
TEST_F(ProductSyncTest, APulledCatalogueKeepsItsDefaultUnlessToldOtherwise) {
    const qint64 cat = catalogue(QStringLiteral("'31'"));
    const qint64 first = variant(QStringLiteral("'77'"), cat);
    // The steps run on one row and build on each other: the first sets the default, the next two
    // must leave it in place, and only then can the last show that null clears it. Changing their
    // order would weaken the test.
    struct Step {
        const char* record;
        // A local id, not the server id in the record: 77 on the wire must be stored as the ID of
        // the variant planted above.
        std::optional<qint64> defaultAfter;
    };
    const Step steps[] = {
        {R"({"id": 31, "default_product_id": 77})", first},
        {R"({"id": 31})", first},
        {R"({"id": 31, "default_product_id": 500})", first},
        {R"({"id": 31, "default_product_id": null})", std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.record);
        pull(productCatalogSyncConfig(), step.record);
        EXPECT_EQ(catalogueRow(cat).defaultProductID, step.defaultAfter);
    }
}

// A catalogue's first server id queues its variants that already have one (they went out
// before it, without it); a catalogue that keeps its server id queues nothing.
TEST_F(ProductSyncTest, ACatalogueFirstServerIdRequeuesItsSyncedVariants) {
    const qint64 cat = catalogue();
    const qint64 other = catalogue();
    // Four variants, three of them with a server id. The one without must not be queued by the new
    // catalogue id, and neither must the variant of the other catalogue below, although that one
    // has a server id.
    for (const char* remote : {"'1'", "'2'", "'3'", "NULL"})
        variant(QString::fromLatin1(remote), cat);
    variant(QStringLiteral("'4'"), other);
    // Empties the outbox so that the counts below come from setRemoteId alone, not from planting
    // the rows.
    execute(QStringLiteral("DELETE FROM \"SyncOutbox\""));
    // Read once, before the catalogue has a server id, and handed to both calls below.
    const SqlRow row = rawRowOf(productCatalogSyncConfig(), cat);

    // The call goes through suppressed, yet three entries are expected, so queueing the variants
    // is part of setRemoteId's own work.
    suppressed([&](SqlSession& s) { productCatalogSyncConfig().setRemoteId(s, row, "31"); });
    EXPECT_EQ(catalogueRow(cat).remoteID, QStringLiteral("31"));
    EXPECT_EQ(count(QStringLiteral("FROM \"SyncOutbox\" WHERE \"SyncKey\" = 'product' AND "
                                   "\"Operation\" = 'upsert' AND \"RowID\" IN (SELECT \"ID\" FROM "
                                   "\"Product\" WHERE \"ProductCatalog_ID\" = %1 AND "
                                   "\"Remote_ID\" IS NOT NULL)")
                        .arg(cat)),
              3);
    // The count above finds the three variants that belong in the queue; this one shows that
    // nothing else came with them, such as the other catalogue's variant.
    EXPECT_EQ(count(QStringLiteral("FROM \"SyncOutbox\"")), 3);

    // The same id a second time: the count must stay at 3.
    suppressed([&](SqlSession& s) { productCatalogSyncConfig().setRemoteId(s, row, "31"); });
    EXPECT_EQ(count(QStringLiteral("FROM \"SyncOutbox\"")), 3);
}

// A variant goes without its quantities; its catalogue by server id, null while it has none.
TEST_F(ProductSyncTest, AVariantTravelsWithoutItsQuantities) {
    const qint64 pushed = catalogue(QStringLiteral("'31'"));
    const qint64 unpushed = catalogue();
    const qint64 product = insert(QStringLiteral(
        "INSERT INTO \"Product\" (\"Remote_ID\", \"Description\", \"Image_id\", \"BuyPrice\", "
        "\"SellPrice\", \"sku\", \"OptionsValues\", \"Extensions\", \"Gallery\", \"Quantity\", "
        "\"reservedQuantity\", \"previewQuantity\", \"ProductCatalog_ID\", \"TamsiraAttributes\") "
        "VALUES ('77', 'Tee S', 'img', '100.50', '1200', 'TEE-S', "
        "'[{\"name\":\"Size\",\"value\":\"S\"}]', "
        "'[{\"description\":\"Gift wrap\",\"addedCost\":\"0.50\"}]', 'g', '4', '1', '2', 1, "
        "'{\"9\":2}')"));
    // The insert names catalogue 1 outright, and this points the variant at the pushed catalogue
    // whatever its ID is. There is no WHERE, so it must run before the second variant is planted.
    execute(QStringLiteral("UPDATE \"Product\" SET \"ProductCatalog_ID\" = %1").arg(pushed));
    // Neither quantity, reserved nor preview figure appears, although all three columns are
    // filled. Decimals lose their trailing zeros, inside the extras too: '100.50' goes as "100.5"
    // and an added cost of "0.50" as "0.5".
    EXPECT_EQ(wireOf(productSyncConfig(), product),
              QStringLiteral(
                  "{\"id\":77,\"description\":\"Tee S\",\"image_id\":\"img\",\"buy_price\":"
                  "\"100.5\",\"sell_price\":\"1200\",\"sku\":\"TEE-S\",\"options_values\":[{"
                  "\"name\":\"Size\",\"value\":\"S\"}],\"extensions\":[{\"description\":\"Gift "
                  "wrap\",\"addedCost\":\"0.5\"}],\"gallery\":[\"g\"],\"tamsira_attributes\":{"
                  "\"9\":2},\"product_catalog_id\":31}"));

    // An unpushed catalogue does not hold the variant back: it is sent with a null link. Once the
    // catalogue gets its server id, setRemoteId queues those variants again so that the link
    // follows.
    const qint64 bare = variant(QStringLiteral("NULL"), unpushed);
    EXPECT_EQ(wireOf(productSyncConfig(), bare),
              QStringLiteral("{\"description\":null,\"image_id\":null,\"buy_price\":\"1\","
                             "\"sell_price\":\"2\",\"sku\":null,\"options_values\":null,"
                             "\"extensions\":null,\"gallery\":null,\"tamsira_attributes\":null,"
                             "\"product_catalog_id\":null}"));
}

// Received figures are the back end's plus this device's unacknowledged deltas, exactly; a
// variant not held here takes the back end's alone.
TEST_F(ProductSyncTest, APulledVariantAddsItsPendingDeltas) {
    const qint64 cat = catalogue(QStringLiteral("'31'"));
    const qint64 held = variant(QStringLiteral("'77'"), cat);
    const qint64 other = variant(QStringLiteral("'78'"), cat);
    // The pending deltas of this variant add up to 1.5 - 3 = -1.5 in quantity and 2 + 0.25 = 2.25
    // reserved. The 100s carry a server id and the 7s belong to another variant, so a sum that
    // took in either would be far off.
    delta(held, "1.5000", "2.0000");
    delta(held, "-3.0000", "0.2500");
    delta(held, "100.0000", "100.0000", "900");
    delta(other, "7.0000", "7.0000");
    struct Case {
        const char* record;
        qint64 product;
        const char* quantity;
        const char* reserved;
        const char* preview;
    };
    // First record: 10 - 1.5 = 8.5, and the absent reserved figure counts as 0, giving 2.25.
    // Second: 1.5 + 2.25 = 3.75 reserved, and the quantity is 8.5 again because the deltas are
    // added to the received 10, not to the 8.5 already stored, which would give 7.
    const Case cases[] = {
        {R"({"id": 77, "buy_price": "1", "sell_price": "2", "quantity": 10})", held, "8.5", "2.25",
         "0"},
        {R"({"id": 77, "buy_price": "1", "sell_price": "2", "quantity": "10",
             "reserved_quantity": "1.5", "preview_quantity": 3})",
         held, "8.5", "3.75", "3"},
        {R"({"id": 79, "buy_price": "1", "sell_price": "2", "quantity": "10",
             "product_catalog_id": 31})",
         0, "10", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        pull(productSyncConfig(), c.record);
        // A product of 0 marks a variant that the pull itself creates, so its local id can be
        // looked up only afterwards, by server id.
        const qint64 id = c.product ? c.product : pulledRow<Product>(productSyncConfig(), "79").id;
        const ProductData row = productRow(id);
        EXPECT_EQ(row.quantity, test::d(c.quantity));
        EXPECT_EQ(row.reservedQuantity, test::d(c.reserved));
        EXPECT_EQ(row.previewQuantity, test::d(c.preview));
    }
    // Written under suppression: nothing journalled, nothing queued.
    EXPECT_EQ(count(QStringLiteral("FROM \"StockDelta\"")), 4);
}

// Prices are required, option values and extras are checked element by element, figures must be
// decimals; a failing record changes nothing.
TEST_F(ProductSyncTest, AVariantWithAWrongValueWritesNothing) {
    const qint64 cat = catalogue(QStringLiteral("'31'"));
    const qint64 held = variant(QStringLiteral("'77'"), cat, QStringLiteral("'5'"));
    // Each record spoils one value of a valid one. An extra's addedCost must be text, so 0.5 as a
    // number fails there, while a quantity may be a number or text.
    const char* records[] = {
        R"({"id": 77, "sell_price": "2"})",
        R"({"id": 77, "buy_price": null, "sell_price": "2"})",
        R"({"id": 77, "buy_price": "cheap", "sell_price": "2"})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2", "quantity": "lots"})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2", "reserved_quantity": true})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2", "options_values": [{"name": "Size"}]})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2",
            "extensions": [{"description": "Wrap", "addedCost": 0.5}]})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2", "extensions": ["Wrap"]})",
        R"({"id": 77, "buy_price": "1", "sell_price": "2", "product_catalog_id": "x"})",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        EXPECT_THROW(pull(productSyncConfig(), record), SyncRecordError);
        // Checked inside the loop so that the trace names the record that changed the row. The
        // planted quantity 5 and price 1 must survive each failure.
        EXPECT_EQ(productRow(held).quantity, test::d("5"));
        EXPECT_EQ(productRow(held).buyPrice, test::d("1"));
    }
}

// The first variant pulled for a catalogue without a default becomes its default; a catalogue
// with one keeps it. A variant whose catalogue is not held here keeps the link it has.
TEST_F(ProductSyncTest, APulledVariantFillsAMissingDefaultOnly) {
    // Variant 501 is not here yet, so the catalogue is stored without a default and the record
    // does not fail.
    pull(productCatalogSyncConfig(), R"({"id": 31, "default_product_id": 501})");
    const qint64 cat = pulledRow<ProductCatalog>(productCatalogSyncConfig(), "31").id;
    EXPECT_FALSE(catalogueRow(cat).defaultProductID.has_value());

    pull(productSyncConfig(),
         R"({"id": 501, "buy_price": "1", "sell_price": "2", "product_catalog_id": 31})");
    // Comes second on purpose: 501 has filled the default by now, and 502 must not take its place.
    pull(productSyncConfig(),
         R"({"id": 502, "buy_price": "1", "sell_price": "2", "product_catalog_id": 31})");
    const qint64 first = pulledRow<Product>(productSyncConfig(), "501").id;
    EXPECT_EQ(catalogueRow(cat).defaultProductID, first);
    EXPECT_EQ(pulledRow<Product>(productSyncConfig(), "502").productCatalogID, cat);

    pull(productSyncConfig(),
         R"({"id": 502, "buy_price": "1", "sell_price": "2", "product_catalog_id": 999})");
    EXPECT_EQ(pulledRow<Product>(productSyncConfig(), "502").productCatalogID, cat);
    // A new variant has no earlier link to keep. It is stored without a catalogue instead of being
    // refused.
    pull(productSyncConfig(), R"({"id": 503, "buy_price": "1", "sell_price": "2",
                                  "product_catalog_id": 999})");
    EXPECT_FALSE(pulledRow<Product>(productSyncConfig(), "503").productCatalogID.has_value());
}

// A variant edited here and not pushed yet takes only the figures of a received change: its
// price goes to the back end with the next push.
TEST_F(ProductSyncTest, AMergeWhilePendingTakesOnlyTheFigures) {
    const qint64 cat = catalogue(QStringLiteral("'31'"));
    const qint64 held = variant(QStringLiteral("'77'"), cat);
    // There is no WHERE, which is fine while this is the only variant. These are the local edits
    // that the merge must not overwrite.
    execute(
        QStringLiteral("UPDATE \"Product\" SET \"SellPrice\" = '25', \"Description\" = 'Mine'"));
    // Clears what earlier statements may have journalled, so that the single delta of -1 planted
    // next is the only one to be added.
    execute(QStringLiteral("DELETE FROM \"StockDelta\""));
    delta(held, "-1.0000", "0.0000");
    suppressed([&](SqlSession& s) {
        productSyncConfig().mergePending(
            s, json(R"({"id": 77, "buy_price": "9", "sell_price": "99", "description": "Theirs",
                        "quantity": "6", "reserved_quantity": "2"})"));
        // A variant not held here: nothing to merge.
        productSyncConfig().mergePending(s, json(R"({"id": 78, "quantity": "6"})"));
    });
    const ProductData row = productRow(held);
    // The received 6 plus the pending -1 gives 5; reserved is 2 + 0; preview is absent from the
    // record and counts as 0.
    EXPECT_EQ(row.quantity, test::d("5"));
    EXPECT_EQ(row.reservedQuantity, test::d("2"));
    EXPECT_EQ(row.previewQuantity, test::d("0"));
    EXPECT_EQ(row.sellPrice, test::d("25"));
    EXPECT_EQ(row.buyPrice, test::d("1"));
    EXPECT_EQ(row.description, QStringLiteral("Mine"));
    // Still one row: merging the record for 78 must not create a variant.
    EXPECT_EQ(count(QStringLiteral("FROM \"Product\"")), 1);
    // Merging adds the delta to the figure without using it up, since it has yet to be pushed.
    EXPECT_EQ(count(QStringLiteral("FROM \"StockDelta\"")), 1);
    // A figure that is not a decimal fails a merge with the same error as a full pull.
    EXPECT_THROW(inSession([&](SqlSession& s) {
                     productSyncConfig().mergePending(s, json(R"({"id": 77, "quantity": []})"));
                 }),
                 SyncRecordError);
}

}  // namespace
