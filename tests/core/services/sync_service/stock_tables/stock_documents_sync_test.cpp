/*
 * Exercises the sync rules of stock deltas, recipes, transformations, their lines and adjustments.
 * Parent rows are planted with or without a server id, then wireOf shows what would be pushed and
 * pull shows what a received record stores. The server id of a parent decides most outcomes: going
 * out, a row whose needed parent has none gives no text at all; coming in, a row whose needed
 * parent is unknown raises SyncParentMissingError, which the tests keep apart from a record that
 * is simply bad. Deltas differ from the rest, as they are only pushed and then deleted.
 */
#include "core/services/sync_service/tables/stock_adjustment_sync.h"
#include "core/services/sync_service/tables/stock_delta_sync.h"
#include "core/services/sync_service/tables/stock_recipe_sync.h"
#include "core/services/sync_service/tables/stock_transformation_sync.h"
#include "tests/core/services/sync_service/stock_tables/stock_sync_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

// Parents as the pushing device holds them: a recipe, a transformation and a product, each
// pushed (with a server id) or not.
class StockDocumentsSyncTest : public kordavel::test::StockSyncFixture {
  protected:
    // Turns a plain id into an SQL fragment, quoted, or NULL for a null pointer, so that the
    // helpers below can be called with bare digits.
    static QString remote(const char* remoteId) {
        return remoteId ? QStringLiteral("'%1'").arg(QLatin1String(remoteId))
                        : QStringLiteral("NULL");
    }
    qint64 product(const char* remoteId) {
        return insert(QStringLiteral("INSERT INTO \"Product\" (\"Remote_ID\", \"BuyPrice\", "
                                     "\"SellPrice\") VALUES (%1, '1', '2')")
                          .arg(remote(remoteId)));
    }
    qint64 recipe(const char* remoteId) {
        return insert(QStringLiteral("INSERT INTO \"StockRecipe\" (\"Remote_ID\", \"Name\") VALUES "
                                     "(%1, 'Bread')")
                          .arg(remote(remoteId)));
    }
    qint64 transformation(const char* remoteId) {
        return insert(QStringLiteral("INSERT INTO \"StockTransformation\" (\"Remote_ID\", "
                                     "\"Reference\") VALUES (%1, 'TR/1')")
                          .arg(remote(remoteId)));
    }
    // Planted without a server id, so its JSON starts without "id". The quantity has a spare zero
    // to show that '2.500' goes out as "2.5".
    qint64 recipeLine(qint64 recipeId, qint64 productId) {
        return insert(QStringLiteral("INSERT INTO \"StockRecipeLine\" (\"Recipe_ID\", "
                                     "\"Product_ID\", \"Quantity\", \"Role\", \"UnitOfMesure\") "
                                     "VALUES (%1, %2, '2.500', 'directionIn', 'kg')")
                          .arg(recipeId)
                          .arg(productId));
    }
    // The unit is NULL on purpose, to show that the key is still sent, as null. The cost '12.40'
    // must leave as "12.4".
    qint64 transformationLine(qint64 transformationId, qint64 productId) {
        return insert(QStringLiteral("INSERT INTO \"StockTransformationLine\" "
                                     "(\"Transformation_ID\", \"Product_ID\", \"Quantity\", "
                                     "\"Role\", \"UnitCost\", \"UnitOfMesure\") VALUES (%1, %2, "
                                     "'3', 'directionOut', '12.40', NULL)")
                          .arg(transformationId)
                          .arg(productId));
    }
    // The note is NULL and there is no server id, so the outgoing text must hold a null note and
    // no "id".
    qint64 adjustment(qint64 productId) {
        return insert(QStringLiteral("INSERT INTO \"StockAdjustment\" (\"Product_ID\", "
                                     "\"AdjustmentDate\", \"QuantityBefore\", \"QuantityAfter\", "
                                     "\"Reason\", \"Note\", \"CreatedByUserId\") VALUES (%1, "
                                     "'2025-03-01T14:05:00.000Z', '10', '8.5', 'loss', NULL, "
                                     "'u-1')")
                          .arg(productId));
    }
    // The time is written with an offset: 15:05 at +01:00 must be sent as 14:05 in UTC. Without
    // remoteId the delta is pending, with one it counts as acknowledged.
    qint64 stockDelta(qint64 productId, const char* remoteId = nullptr) {
        return insert(QStringLiteral("INSERT INTO \"StockDelta\" (\"Remote_ID\", \"Product_ID\", "
                                     "\"Quantity_delta\", \"Reserved_delta\", \"Preview_delta\", "
                                     "\"Created_at\") VALUES (%1, %2, '0.2500', '0.0000', "
                                     "'-1.0000', '2025-03-01T15:05:00.000 +01:00')")
                          .arg(remote(remoteId))
                          .arg(productId));
    }
};

// Deltas go as plain decimal text with their time in UTC, one record each; a delta is held back
// while its product has no server id, since it is deleted once pushed.
TEST_F(StockDocumentsSyncTest, AStockDeltaIsSentWithItsProductOnly) {
    const qint64 pushed = product("77");
    const qint64 unpushed = product(nullptr);
    // A server id that is not a number. It counts as present, so the delta is not held back, but
    // it cannot be written as an integer and goes as null.
    const qint64 odd = product("x7");
    // Two deltas of one product with equal content must give two equal records: they are neither
    // summed nor merged.
    const qint64 first = stockDelta(pushed);
    const qint64 second = stockDelta(pushed);
    // The stored values '0.2500', '0.0000' and '-1.0000' become "0.25", "0" and "-1".
    const QString expected = QStringLiteral(
        "{\"product_id\":77,\"quantity_delta\":\"0.25\",\"reserved_delta\":\"0\","
        "\"preview_delta\":\"-1\",\"created_at\":\"2025-03-01T14:05:00.000Z\"}");
    EXPECT_EQ(wireOf(stockDeltaSyncConfig(), first), expected);
    EXPECT_EQ(wireOf(stockDeltaSyncConfig(), second), expected);
    // An empty optional means that there is nothing to send for now and the row has to wait.
    EXPECT_EQ(wireOf(stockDeltaSyncConfig(), stockDelta(unpushed)), std::optional<QString>());
    EXPECT_EQ(wireOf(stockDeltaSyncConfig(), stockDelta(odd)),
              QStringLiteral("{\"product_id\":null,\"quantity_delta\":\"0.25\","
                             "\"reserved_delta\":\"0\",\"preview_delta\":\"-1\",\"created_at\":"
                             "\"2025-03-01T14:05:00.000Z\"}"));
}

// After a chunk every acknowledged delta goes, left-overs of earlier pushes included; pending
// ones stay. The table is never pulled: its reads are constants and a received record writes
// nothing.
TEST_F(StockDocumentsSyncTest, AcknowledgedDeltasAreDeletedAfterAChunk) {
    const qint64 variant = product("77");
    // Eighteen acknowledged deltas, all with the same server id, and after them two pending ones.
    // Only those two may outlive the clean-up.
    for (int i = 0; i < 18; ++i) stockDelta(variant, "1");
    const qint64 pendingA = stockDelta(variant);
    const qint64 pendingB = stockDelta(variant);
    const SyncTableConfigOf<SqlRow>& config = stockDeltaSyncConfig();
    EXPECT_TRUE(config.pushOnly);
    EXPECT_EQ(config.chunkSize, 20);
    // This hook is unset for deltas, so code that works on any table's config has to test it
    // before calling it.
    EXPECT_FALSE(config.mergePending);
    // Both start at values the config must not return, so the 0 and the true checked below can
    // come only from the calls.
    qint64 maxRemoteId = -1;
    bool held = false;
    inSession([&](SqlSession& s) {
        config.afterPush(s);
        maxRemoteId = config.maxRemoteId(s);
        // No delta carries the id 123, yet the answer must be true, because it is a constant and
        // not a lookup.
        held = config.hasRemoteId(s, "123");
        // The product exists here, so a missing parent cannot be the reason why nothing is
        // written.
        config.applyPulled(s, json(R"({"id": 5, "product_id": 77})"));
    });
    EXPECT_EQ(maxRemoteId, 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(count(QStringLiteral("FROM \"StockDelta\"")), 2);
    // The count above says that two rows are left; this one says that they are the pending ones.
    EXPECT_EQ(count(QStringLiteral("FROM \"StockDelta\" WHERE \"ID\" IN (%1, %2)")
                        .arg(pendingA)
                        .arg(pendingB)),
              2);
}

// Recipes: flags as true, false or null both ways (null stays null, not the column's default).
TEST_F(StockDocumentsSyncTest, ARecipeTravelsWithItsActiveFlagAsItIs) {
    // Active is written as NULL instead of being left out of the insert, since leaving it out
    // would let the column's default step in.
    const qint64 id = insert(QStringLiteral(
        "INSERT INTO \"StockRecipe\" (\"Remote_ID\", \"Name\", \"Notes\", \"Active\") VALUES "
        "('61', 'Bread', NULL, NULL)"));
    EXPECT_EQ(wireOf(stockRecipeSyncConfig(), id),
              QStringLiteral("{\"id\":61,\"name\":\"Bread\",\"notes\":null,\"active\":null}"));
    pull(stockRecipeSyncConfig(), R"({"id": 62, "name": "Cake", "notes": "x", "active": null})");
    const StockRecipeData cake = pulledRow<StockRecipe>(stockRecipeSyncConfig(), "62");
    EXPECT_FALSE(cake.active.has_value());
    EXPECT_EQ(cake.notes, QStringLiteral("x"));
    // The record names only the flag, yet the name checked below is gone: a key that is absent
    // from a recipe clears its column.
    pull(stockRecipeSyncConfig(), R"({"id": 62, "active": false})");
    EXPECT_EQ(pulledRow<StockRecipe>(stockRecipeSyncConfig(), "62").active, false);
    EXPECT_FALSE(pulledRow<StockRecipe>(stockRecipeSyncConfig(), "62").name.has_value());
    // Text is not taken as a flag, not even as a lenient false.
    EXPECT_THROW(pull(stockRecipeSyncConfig(), R"({"id": 62, "active": "yes"})"), SyncRecordError);
}

// A line, a transformation line or an adjustment waits in the outbox while a parent it needs
// is here without a server id; with them it names each by server id.
TEST_F(StockDocumentsSyncTest, AChildIsHeldBackUntilItsParentsHaveServerIds) {
    // Each kind of parent is planted twice, once pushed and once not, so that the cases below can
    // spoil one parent at a time.
    const qint64 pushedProduct = product("77");
    const qint64 unpushedProduct = product(nullptr);
    const qint64 pushedRecipe = recipe("61");
    const qint64 unpushedRecipe = recipe(nullptr);
    const qint64 pushedTransformation = transformation("91");
    const qint64 unpushedTransformation = transformation(nullptr);

    EXPECT_EQ(wireOf(stockRecipeLineSyncConfig(), recipeLine(pushedRecipe, pushedProduct)),
              QStringLiteral("{\"recipe_id\":61,\"product_id\":77,\"quantity\":\"2.5\","
                             "\"role\":\"directionIn\",\"unit_of_mesure\":\"kg\"}"));
    EXPECT_EQ(wireOf(stockTransformationLineSyncConfig(),
                     transformationLine(pushedTransformation, pushedProduct)),
              QStringLiteral("{\"transformation_id\":91,\"product_id\":77,\"quantity\":\"3\","
                             "\"role\":\"directionOut\",\"unit_cost\":\"12.4\","
                             "\"unit_of_mesure\":null}"));
    EXPECT_EQ(wireOf(stockAdjustmentSyncConfig(), adjustment(pushedProduct)),
              QStringLiteral("{\"product_id\":77,\"adjustment_date\":\"2025-03-01T14:05:00.000Z\","
                             "\"quantity_before\":\"10\",\"quantity_after\":\"8.5\",\"reason\":"
                             "\"loss\",\"note\":null,\"created_by_user_id\":\"u-1\"}"));

    // An empty optional is what wireOf gives for a row that has to wait.
    const std::optional<QString> held;
    // Either parent is enough to hold the line back, so each one is tried unpushed while the other
    // has its server id.
    EXPECT_EQ(wireOf(stockRecipeLineSyncConfig(), recipeLine(unpushedRecipe, pushedProduct)), held);
    EXPECT_EQ(wireOf(stockRecipeLineSyncConfig(), recipeLine(pushedRecipe, unpushedProduct)), held);
    EXPECT_EQ(wireOf(stockTransformationLineSyncConfig(),
                     transformationLine(unpushedTransformation, pushedProduct)),
              held);
    EXPECT_EQ(wireOf(stockTransformationLineSyncConfig(),
                     transformationLine(pushedTransformation, unpushedProduct)),
              held);
    EXPECT_EQ(wireOf(stockAdjustmentSyncConfig(), adjustment(unpushedProduct)), held);

    // A pushed line keeps its own id first.
    const qint64 line = recipeLine(pushedRecipe, pushedProduct);
    // Gives the line a server id of its own, as it would have after a first push.
    execute(QStringLiteral("UPDATE \"StockRecipeLine\" SET \"Remote_ID\" = '5' WHERE \"ID\" = %1")
                .arg(line));
    // Only the start is compared, since the rest of the text has been checked in full above.
    EXPECT_TRUE(
        wireOf(stockRecipeLineSyncConfig(), line)->startsWith("{\"id\":5,\"recipe_id\":61"));
}

// A transformation: its recipe by server id (null without one), flags that are null go as
// false, date-times with milliseconds; held back while its recipe is here without a server id.
TEST_F(StockDocumentsSyncTest, ATransformationTravelsWithItsRecipe) {
    const qint64 pushedRecipe = recipe("61");
    const qint64 unpushedRecipe = recipe(nullptr);
    // RequiresSignature is NULL and OutputsPending is 1, which shows both ways a flag can go. The
    // completion time has a fraction of 250 milliseconds that must not be rounded away.
    const qint64 id = insert(
        QStringLiteral(
            "INSERT INTO \"StockTransformation\" (\"Remote_ID\", \"Reference\", \"Recipe_ID\", "
            "\"TransformationDate\", \"Notes\", \"CreatedByUserId\", \"RequiresSignature\", "
            "\"SignedByUserId\", \"SignedAt\", \"RecipeName\", \"OutputsPending\", "
            "\"CompletedAt\") "
            "VALUES ('91', 'TR/1', %1, '2025-03-01T14:05:00.000Z', 'n', 'u-1', NULL, NULL, NULL, "
            "'Bread', 1, '2025-03-02T08:00:00.250Z')")
            .arg(pushedRecipe));
    // The null flag goes as false, but the null signer and signing time stay null, so only flags
    // are filled in.
    EXPECT_EQ(wireOf(stockTransformationSyncConfig(), id),
              QStringLiteral(
                  "{\"id\":91,\"reference\":\"TR/1\",\"recipe_id\":61,\"transformation_date\":"
                  "\"2025-03-01T14:05:00.000Z\",\"notes\":\"n\",\"created_by_user_id\":\"u-1\","
                  "\"requires_signature\":false,\"signed_by_user_id\":null,\"signed_at\":null,"
                  "\"recipe_name\":\"Bread\",\"outputs_pending\":true,\"completed_at\":"
                  "\"2025-03-02T08:00:00.250Z\"}"));

    // Having no recipe is a complete state: the transformation is sent, with a null recipe and no
    // "id".
    const qint64 alone = transformation(nullptr);
    EXPECT_TRUE(wireOf(stockTransformationSyncConfig(), alone)
                    ->startsWith("{\"reference\":\"TR/1\",\"recipe_id\":null,"));
    // The same row now has a recipe that lacks a server id. Sending null here would tell the back
    // end that there is no recipe, so nothing is sent until the recipe has its id.
    execute(
        QStringLiteral("UPDATE \"StockTransformation\" SET \"Recipe_ID\" = %1 WHERE \"ID\" = %2")
            .arg(unpushedRecipe)
            .arg(alone));
    EXPECT_EQ(wireOf(stockTransformationSyncConfig(), alone), std::optional<QString>());
}

// A received transformation: a bad signing or completion time reads as none, a bad date fails
// the record, flags default to false, a recipe not held here keeps the link the row has.
TEST_F(StockDocumentsSyncTest, APulledTransformationIsLenientOnlyWhereAllowed) {
    // Its local id is what the link must hold afterwards; the record names the recipe by its
    // server id, 61.
    const qint64 bread = recipe("61");
    // Mixes values that must be tolerated: "soon" and 5 are no times, and a null flag counts as
    // false. The date is given with an offset and must end as 14:05 UTC.
    pull(stockTransformationSyncConfig(),
         R"({"id": 91, "reference": "TR/1", "recipe_id": 61,
             "transformation_date": "2025-03-01T15:05:00+01:00", "signed_at": "soon",
             "completed_at": 5, "requires_signature": null})");
    StockTransformationData row =
        pulledRow<StockTransformation>(stockTransformationSyncConfig(), "91");
    EXPECT_EQ(row.recipeID, bread);
    // Built in UTC and then converted, so that the check holds whatever time zone the machine runs
    // in.
    EXPECT_EQ(row.transformationDate,
              QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC).toLocalTime());
    EXPECT_FALSE(row.signedAt.has_value());
    EXPECT_FALSE(row.completedAt.has_value());
    EXPECT_EQ(row.requiresSignature, false);
    // The record has no outputs_pending key at all; absent gives false just as null does.
    EXPECT_EQ(row.outputsPending, false);

    // Recipe 700 is unknown here. The row exists and keeps its link to the bread recipe, so the
    // unknown id neither clears it nor raises an error.
    pull(stockTransformationSyncConfig(), R"({"id": 91, "recipe_id": 700})");
    EXPECT_EQ(pulledRow<StockTransformation>(stockTransformationSyncConfig(), "91").recipeID,
              bread);
    // A new row has no link to keep, so it is stored without a recipe. Recipe lines are stricter
    // and wait for an unknown recipe.
    pull(stockTransformationSyncConfig(), R"({"id": 92, "recipe_id": 700})");
    EXPECT_FALSE(
        pulledRow<StockTransformation>(stockTransformationSyncConfig(), "92").recipeID.has_value());

    // A flag given as the number 0 fails as well as one given as text, and a date must be readable
    // text. The last record has no id, so there is no row it could name.
    const char* bad[] = {
        R"({"id": 93, "transformation_date": "yesterday"})",
        R"({"id": 93, "transformation_date": 20250301})",
        R"({"id": 93, "recipe_id": "bread"})",
        R"({"id": 93, "requires_signature": "no"})",
        R"({"id": 93, "outputs_pending": 0})",
        R"({"id": 93, "notes": 4})",
        R"({"reference": "no id"})",
    };
    for (const char* record : bad) {
        SCOPED_TRACE(record);
        EXPECT_THROW(pull(stockTransformationSyncConfig(), record), SyncRecordError);
    }
    // The two rows are 91 and 92, so none of the attempts to store 93 left anything behind.
    EXPECT_EQ(count(QStringLiteral("FROM \"StockTransformation\"")), 2);
}

// Received lines and adjustments need their parents: with them they are stored (quantity 0
// when absent, a number or a text alike); without a parent named they are skipped; with a
// parent not held here yet they wait (nothing written, an error the feed keeps for later); a
// bad value fails them whatever their parents.
TEST_F(StockDocumentsSyncTest, APulledChildNeedsItsParents) {
    // These three are the only parents held here. In the tables below 62, 78 and 92 stand for
    // parents that have not arrived.
    const qint64 bread = recipe("61");
    const qint64 tr = transformation("91");
    const qint64 flour = product("77");
    struct Case {
        const char* record;
        // The outcomes differ in what is written and raised: stored adds one row, skipped adds
        // none and raises nothing, waits raises SyncParentMissingError, and fails raises
        // SyncRecordError but not the missing-parent error.
        enum { stored, skipped, waits, fails } outcome;
    };
    // Record 8 has both an unknown recipe and a bad role, and must fail: waiting for the recipe
    // would not mend the role. Record 11 shows that a parent id has to be a whole number, and the
    // next that a line's own id is refused as text.
    const Case recipeLines[] = {
        {R"({"id": 1, "recipe_id": 61, "product_id": 77})", Case::stored},
        {R"({"id": 2, "recipe_id": 61, "product_id": 77, "quantity": 2.5, "role": null})",
         Case::stored},
        {R"({"id": 3, "recipe_id": 61, "product_id": 77, "quantity": "2.5"})", Case::stored},
        {R"({"id": 4, "product_id": 77})", Case::skipped},
        {R"({"id": 5, "recipe_id": 61, "product_id": null})", Case::skipped},
        {R"({"id": 6, "recipe_id": 62, "product_id": 77})", Case::waits},
        {R"({"id": 7, "recipe_id": 61, "product_id": 78})", Case::waits},
        {R"({"id": 8, "recipe_id": 62, "product_id": 77, "role": "sideways"})", Case::fails},
        {R"({"id": 9, "recipe_id": 61, "product_id": 77, "unit_of_mesure": "ton"})", Case::fails},
        {R"({"id": 10, "recipe_id": 61, "product_id": 77, "quantity": "some"})", Case::fails},
        {R"({"id": 11, "recipe_id": 61.5, "product_id": 77})", Case::fails},
        {R"({"id": "12", "recipe_id": 61, "product_id": 77})", Case::fails},
    };
    // The config is a generic parameter because the three tables are served by configs of their
    // own. The table name is pasted into the count query and has to match the config.
    const auto check = [&](const auto& config, const Case& c, const QString& table) {
        SCOPED_TRACE(c.record);
        // Outcomes are judged by the change in row count, as rows from earlier cases stay in the
        // table. Each stored case therefore needs an id not used before; an update would leave the
        // count as it was.
        const qint64 before = count(QStringLiteral("FROM \"%1\"").arg(table));
        switch (c.outcome) {
            case Case::stored:
                pull(config, c.record);
                EXPECT_EQ(count(QStringLiteral("FROM \"%1\"").arg(table)), before + 1);
                // Returns so as to miss the check after the switch, which expects an unchanged
                // count for the other three outcomes.
                return;
            case Case::skipped:
                pull(config, c.record);
                break;
            case Case::waits:
                EXPECT_THROW(pull(config, c.record), SyncParentMissingError);
                break;
            case Case::fails:
                // Written as a try block because EXPECT_THROW names one type, while here a
                // missing-parent error has to count as a failure of its own and not as the
                // expected refusal.
                try {
                    pull(config, c.record);
                    ADD_FAILURE() << "accepted";
                } catch (const SyncParentMissingError&) {
                    ADD_FAILURE() << "waits for a parent instead of failing";
                } catch (const SyncRecordError&) {
                }
                break;
        }
        EXPECT_EQ(count(QStringLiteral("FROM \"%1\"").arg(table)), before);
    };
    for (const Case& c : recipeLines) check(stockRecipeLineSyncConfig(), c, "StockRecipeLine");
    const StockRecipeLineData first = pulledRow<StockRecipeLine>(stockRecipeLineSyncConfig(), "1");
    EXPECT_EQ(first.recipeID, bread);
    EXPECT_EQ(first.productID, flour);
    // Record 1 has no quantity, which reads as 0 and not as an error.
    EXPECT_EQ(first.quantity, test::d("0"));
    // Record 2 gives 2.5 as a number and record 3 as text; both must be stored as the same
    // decimal.
    EXPECT_EQ(pulledRow<StockRecipeLine>(stockRecipeLineSyncConfig(), "2").quantity,
              test::d("2.5"));
    EXPECT_EQ(pulledRow<StockRecipeLine>(stockRecipeLineSyncConfig(), "3").quantity,
              test::d("2.5"));
    EXPECT_FALSE(pulledRow<StockRecipeLine>(stockRecipeLineSyncConfig(), "2").role.has_value());

    // Lines of a transformation follow the same rules as recipe lines, with an extra decimal, the
    // unit cost, that fails the record when it cannot be read.
    const Case transformationLines[] = {
        {R"({"id": 1, "transformation_id": 91, "product_id": 77, "unit_cost": 4.25,
             "role": "directionOut", "unit_of_mesure": "g"})",
         Case::stored},
        {R"({"id": 2, "transformation_id": 92, "product_id": 77})", Case::waits},
        {R"({"id": 3, "product_id": 77})", Case::skipped},
        {R"({"id": 4, "transformation_id": 91, "product_id": 77, "unit_cost": "dear"})",
         Case::fails},
    };
    for (const Case& c : transformationLines)
        check(stockTransformationLineSyncConfig(), c, "StockTransformationLine");
    // Both links must hold local ids, and the cost, sent as the number 4.25, must arrive exactly.
    const StockTransformationLineData line =
        pulledRow<StockTransformationLine>(stockTransformationLineSyncConfig(), "1");
    EXPECT_EQ(line.transformationID, tr);
    EXPECT_EQ(line.unitCost, test::d("4.25"));
    EXPECT_EQ(line.role, StockMoveDirection::directionOut);
    EXPECT_EQ(line.unitOfMesure, UnitOfMesure::g);

    // The date is required here, so a missing one fails the record just as an unreadable one does.
    // The id 4 can be used three times because none of those records is stored.
    const Case adjustments[] = {
        {R"({"id": 1, "product_id": 77, "adjustment_date": "2025-03-01T14:05:00.000Z",
             "quantity_after": 8.5})",
         Case::stored},
        {R"({"id": 2, "product_id": 78, "adjustment_date": "2025-03-01T14:05:00.000Z"})",
         Case::waits},
        {R"({"id": 3, "adjustment_date": "2025-03-01T14:05:00.000Z"})", Case::skipped},
        {R"({"id": 4, "product_id": 77})", Case::fails},
        {R"({"id": 4, "product_id": 77, "adjustment_date": "later"})", Case::fails},
        {R"({"id": 4, "product_id": 77, "adjustment_date": "2025-03-01T14:05:00Z",
             "reason": 3})",
         Case::fails},
        {R"({"product_id": 77, "adjustment_date": "2025-03-01T14:05:00Z"})", Case::fails},
    };
    for (const Case& c : adjustments) check(stockAdjustmentSyncConfig(), c, "StockAdjustment");
    const StockAdjustmentData adjusted =
        pulledRow<StockAdjustment>(stockAdjustmentSyncConfig(), "1");
    // A missing reason is stored as "other", while a reason of the wrong kind fails, as the 3
    // above does. A missing quantity_before reads as 0.
    EXPECT_EQ(adjusted.reason, QStringLiteral("other"));
    EXPECT_EQ(adjusted.quantityBefore, test::d("0"));
    EXPECT_EQ(adjusted.quantityAfter, test::d("8.5"));
    EXPECT_EQ(adjusted.productID, flour);

    // The digits of an id as a text name the same row as the integer.
    pull(stockAdjustmentSyncConfig(),
         R"({"id": "1", "product_id": 77, "adjustment_date": "2025-03-01T14:05:00Z",
             "reason": "theft"})");
    // Still one row: "1" found the adjustment stored under 1 and updated it instead of adding
    // another. A recipe line, by contrast, refuses a text id.
    EXPECT_EQ(count(QStringLiteral("FROM \"StockAdjustment\"")), 1);
    EXPECT_EQ(pulledRow<StockAdjustment>(stockAdjustmentSyncConfig(), "1").reason,
              QStringLiteral("theft"));
}

}  // namespace
