/*
 * Sends product, recipe, transformation and adjustment rows from one database to another through
 * the sync configurations and compares the two copies. The fixture holds the second device, while
 * the inherited helpers work on the first by default. For a row, travels builds the outgoing
 * record, gives it a server id if it has none, applies it on the second device and compares both
 * rows as model JSON. State builds up through the single test: server ids stored by one step let
 * later rows find their parents, so a parent must travel before its children. Stock deltas are the
 * exception, since a received one must leave the table empty.
 */
#include "core/services/sync_service/tables/product_sync.h"
#include "core/services/sync_service/tables/stock_adjustment_sync.h"
#include "core/services/sync_service/tables/stock_delta_sync.h"
#include "core/services/sync_service/tables/stock_recipe_sync.h"
#include "core/services/sync_service/tables/stock_transformation_sync.h"
#include "tests/core/services/sync_service/stock_tables/stock_sync_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

// Two devices of one company, each with its own file: a row written on the first travels as its
// record and is applied on the second, whose local ids differ.
class StockRoundTripTest : public kordavel::test::StockSyncFixture {
  protected:
    // The order matters: the first device's file is opened before the second folder exists, and
    // the second database is first used only after that, so the two do not share a file.
    void SetUp() override {
        StockSyncFixture::SetUp();
        execute(QStringLiteral("SELECT 1"));  // opens the first device's file in its own folder
        _otherFolder.emplace();
        await(other().execute(QStringLiteral("SELECT 1")));
        // Rows of its own, so that the same server rows get other local ids there.
        for (int i = 0; i < 3; ++i) {
            // These local rows have no Remote_ID, so otherId cannot find them; they only use up
            // ids. If the StockRecipe tables start empty, the first recipe is 1 on the first
            // device and 4 here, and a reference copied without remapping would point at a wrong
            // row.
            await(
                other().execute(QStringLiteral("INSERT INTO \"Product\" (\"BuyPrice\", "
                                               "\"SellPrice\") VALUES ('0', '0')")));
            await(other().execute(
                QStringLiteral("INSERT INTO \"StockRecipe\" (\"Name\") VALUES ('local')")));
            await(other().execute(QStringLiteral(
                "INSERT INTO \"Tax\" (\"Name\", \"TaxType\") VALUES ('local', 'selling')")));
        }
    }
    void TearDown() override {
        // Unwinds SetUp in reverse: the second database is closed before its folder object goes
        // away, and the base fixture is torn down last.
        await(_otherDevice.close());
        _otherFolder.reset();
        StockSyncFixture::TearDown();
    }
    AppDatabase& other() { return _otherDevice.database(); }

    // The second device's ID of the row holding `remoteId` in `table`.
    qint64 otherId(const QString& table, const QString& remoteId) {
        // The server id is the only key both devices share. No match or a duplicate throws, which
        // fails the test instead of returning an ID that means nothing.
        const SqlRows rows = await(other().select(
            QStringLiteral("SELECT \"ID\" FROM \"%1\" WHERE \"Remote_ID\" = ?").arg(table),
            remoteId));
        if (rows.size() != 1) throw std::runtime_error("not on the other device");
        return rows.first().value(QStringLiteral("ID")).toLongLong();
    }

    // Sends the row as pushed, the back end answering `serverId` when it has none, and applies
    // the record on the other device. The row there must equal the row here, but for its ID and
    // the references, which name that device's own rows, and the columns that do not travel.
    template <typename Table>
    void travels(const SyncTableConfigOf<SqlRow>& config, qint64 id, const QString& serverId,
                 const QList<std::pair<QString, QString>>& references,
                 const QStringList& untravelled = {}) {
        // No value means the configuration held the row back. The fatal assertion then leaves only
        // this helper and the test body continues, so a later otherId for the same row throws.
        const std::optional<QString> wire = wireOf(config, id);
        ASSERT_TRUE(wire.has_value());
        QJsonObject record = QJsonDocument::fromJson(wire->toUtf8()).object();
        // A row never sent has no id in its record. The server's answer is played here by adding
        // the id to the record and storing it on the first device, where child rows sent later
        // need it to name this parent.
        if (!record.contains("id")) {
            record.insert("id", serverId.toLongLong());
            const SqlRow unsent = rawRowOf(config, id);
            // Suppression keeps this write from being queued as a new local change.
            suppressed([&](SqlSession& s) { config.setRemoteId(s, unsent, serverId); });
        }
        pull(other(), config, record);

        const QString table = config.table(db()).actualTableName();
        // Read after the server id was stored, so Remote_ID is expected to match on both sides as
        // well.
        const typename Table::Row here = rowOf<Table>(config, id);
        const typename Table::Row there = rowOf<Table>(other(), config, otherId(table, serverId));
        OrderedJson expected = here.toJson();
        OrderedJson got = there.toJson();
        expected.insert(QStringLiteral("ID"), there.id);
        for (const auto& [column, parentTable] : references) {
            // A null reference stays null in the expected row, so the other device must hold null
            // too.
            const QJsonValue parent = expected.value(column);
            if (parent.isNull()) continue;
            // Translates local ID to server id to the other device's ID. For a recipe line,
            // Recipe_ID names the bread recipe here, that recipe's Remote_ID is 61, and the
            // expected value becomes the ID of the row holding 61 there. A parent that has not
            // travelled makes otherId throw.
            const QString parentRemote =
                scalar(QStringLiteral("SELECT \"Remote_ID\" FROM \"%1\" WHERE \"ID\" = %2")
                           .arg(parentTable)
                           .arg(parent.toInteger()))
                    .toString();
            expected.insert(column, otherId(parentTable, parentRemote));
        }
        for (const QString& column : untravelled) {
            // Both sides get the same empty value, so a difference in these columns cannot fail
            // the comparison.
            expected.insert(column, OrderedJson());
            got.insert(column, OrderedJson());
        }
        EXPECT_EQ(got.toJsonString(), expected.toJsonString()) << "record " << wire->toStdString();
    }

  private:
    // Optional so that the folder is created in SetUp, after the first device has opened its file,
    // and not together with the fixture.
    std::optional<kordavel::test::TempAppSupport> _otherFolder;
    DatabaseServiceImpl _otherDevice;
};

// Every pulled table of the family, parents first as the registry orders them; ids remapped,
// decimals, dates, names, lists and flags as written on the first device.
TEST_F(StockRoundTripTest, EveryStockRecordReadsBackEqualOnAnotherDevice) {
    // No tax goes through travels in this test, so server id 5 is written by hand on both devices.
    // The second already has three local taxes, which moves its ID.
    insert(
        QStringLiteral("INSERT INTO \"Tax\" (\"Remote_ID\", \"Name\", \"TaxType\") VALUES ('5', "
                       "'TVA', 'selling')"));
    await(
        other().execute(QStringLiteral("INSERT INTO \"Tax\" (\"Remote_ID\", \"Name\", \"TaxType\") "
                                       "VALUES ('5', 'TVA', 'selling')")));
    const qint64 taxHere =
        scalar("SELECT \"ID\" FROM \"Tax\" WHERE \"Remote_ID\" = '5'").toLongLong();

    const qint64 cat = insert(
        QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Tags\", \"WithoutOptions\", "
            "\"Product_type\", \"UnitOfMesure\", \"Options\", \"Tax_ids\", \"Image_id\", "
            "\"Gallery\", \"Active\", \"Archived\", \"PublishedOnTamsira\", "
            "\"TamsiraCategory_ID\", \"TamsiraCategoryLocked\", \"FeaturedInTill\", "
            "\"Perishable\", \"Weight\", \"TamsiraAttributes\") VALUES ('Tee', 'a,b', 0, "
            "'service', 'ml', '[{\"name\":\"Pic\",\"type\":\"image\",\"values\":[{\"text\":"
            "\"front\",\"fileId\":\"f1\"}]}]', '%1', 'img', 'g1', 1, 0, 1, 44, 0, 1, 1, '0.75', "
            "'{\"2\":\"x\"}')")
            .arg(taxHere));
    // Tax_ids is a list of local ids, which the single-value remapping in travels does not handle.
    // It is left out there and checked on its own below: the list must hold the second device's ID
    // for tax 5.
    travels<ProductCatalog>(productCatalogSyncConfig(), cat, "31", {}, {"Tax_ids"});
    EXPECT_EQ(
        rowOf<ProductCatalog>(other(), productCatalogSyncConfig(), otherId("ProductCatalog", "31"))
            .taxIds,
        QList<qint64>{otherId("Tax", "5")});

    const qint64 tee = insert(
        QStringLiteral(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"sku\", "
            "\"OptionsValues\", \"Extensions\", \"Gallery\", \"ProductCatalog_ID\", "
            "\"TamsiraAttributes\") VALUES ('Tee S', '100.5', '1200', 'TEE', "
            "'[{\"name\":\"Pic\",\"value\":\"front\"}]', "
            "'[{\"description\":\"Wrap\",\"addedCost\":\"0.5\"}]', 'g1,g2', %1, '{\"1\":true}')")
            .arg(cat));
    // The catalogue already holds server id 31 on both devices, so the reference can be resolved.
    // The three quantity columns are not compared.
    travels<Product>(productSyncConfig(), tee, "77", {{"ProductCatalog_ID", "ProductCatalog"}},
                     {"Quantity", "reservedQuantity", "previewQuantity"});
    // The variant became the default of its catalogue there.
    EXPECT_EQ(
        rowOf<ProductCatalog>(other(), productCatalogSyncConfig(), otherId("ProductCatalog", "31"))
            .defaultProductID,
        otherId("Product", "77"));

    const qint64 bread = insert(QStringLiteral(
        "INSERT INTO \"StockRecipe\" (\"Name\", \"Notes\", \"Active\") VALUES ('Bread', 'n', 0)"));
    travels<StockRecipe>(stockRecipeSyncConfig(), bread, "61", {});
    const qint64 line =
        insert(QStringLiteral("INSERT INTO \"StockRecipeLine\" (\"Recipe_ID\", \"Product_ID\", "
                              "\"Quantity\", \"Role\", "
                              "\"UnitOfMesure\") VALUES (%1, %2, '0.125', 'directionOut', 'cm')")
                   .arg(bread)
                   .arg(tee));
    // Two parents are remapped at once, through server ids 61 and 77, both stored by earlier
    // calls.
    travels<StockRecipeLine>(stockRecipeLineSyncConfig(), line, "62",
                             {{"Recipe_ID", "StockRecipe"}, {"Product_ID", "Product"}});

    // The two dates are written differently on purpose of coverage: one in UTC, one with
    // milliseconds and a +01:00 offset. Notes and CompletedAt are null and must still be null
    // after the trip.
    const qint64 tr = insert(
        QStringLiteral(
            "INSERT INTO \"StockTransformation\" (\"Reference\", \"Recipe_ID\", "
            "\"TransformationDate\", "
            "\"Notes\", \"CreatedByUserId\", \"RequiresSignature\", \"SignedByUserId\", "
            "\"SignedAt\", "
            "\"RecipeName\", \"OutputsPending\", \"CompletedAt\") VALUES ('TR/1', %1, "
            "'2025-03-01T14:05:00.000Z', NULL, 'u-1', 1, 'u-2', '2025-03-01T15:05:00.125 +01:00', "
            "'Bread', 0, NULL)")
            .arg(bread));
    travels<StockTransformation>(stockTransformationSyncConfig(), tr, "91",
                                 {{"Recipe_ID", "StockRecipe"}});
    // The negative quantity, the four-decimal cost and the unit text 'qx' must read the same on
    // both devices.
    const qint64 trLine = insert(
        QStringLiteral(
            "INSERT INTO \"StockTransformationLine\" (\"Transformation_ID\", \"Product_ID\", "
            "\"Quantity\", \"Role\", \"UnitCost\", \"UnitOfMesure\") VALUES (%1, %2, '-2', "
            "'directionIn', '0.3333', 'qx')")
            .arg(tr)
            .arg(tee));
    travels<StockTransformationLine>(
        stockTransformationLineSyncConfig(), trLine, "92",
        {{"Transformation_ID", "StockTransformation"}, {"Product_ID", "Product"}});

    const qint64 adjusted = insert(
        QStringLiteral("INSERT INTO \"StockAdjustment\" (\"Product_ID\", \"AdjustmentDate\", "
                       "\"QuantityBefore\", "
                       "\"QuantityAfter\", \"Reason\", \"Note\", \"CreatedByUserId\") VALUES (%1, "
                       "'2025-03-01T14:05:00.000Z', '3', '2.5', 'damaged', 'dropped', NULL)")
            .arg(tee));
    travels<StockAdjustment>(stockAdjustmentSyncConfig(), adjusted, "93",
                             {{"Product_ID", "Product"}});

    // Deltas are only pushed: a record received for them writes nothing.
    pull(other(), stockDeltaSyncConfig(), json(R"({"id": 1, "product_id": 77})"));
    // Product 77 exists on this device, so a missing parent cannot explain the empty table. The
    // count covers the whole table, which also shows that none of the earlier pulls left a delta
    // behind.
    EXPECT_EQ(await(other().select(QStringLiteral("SELECT count(*) AS n FROM \"StockDelta\"")))
                  .value(0)
                  .value(QStringLiteral("n"))
                  .toLongLong(),
              0);
}

}  // namespace
