/*
 * Exercises the shared row operations below the table configurations: finding a row by server id,
 * inserting or updating it, and translating ids between this device and the server. Address and
 * Tax serve as sample tables, and the operations run inside a session, one unit of work on the
 * database. Server ids are stored as text, which is why exact matching, numeric comparison and
 * values that are no number are tested separately.
 */
#include "core/services/database/db_definition/tables/address.g.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "tests/core/services/sync_service/tables/sync_tables_fixture.h"

namespace kordavel {
namespace {

using SyncRowsTest = test::SyncTablesFixture;

// The partial row carries the same server id that is passed as the match key. The first call finds
// no row with "31" and inserts one holding it; that stored value is what lets the second call find
// the row and change Alger to Oran.
TEST_F(SyncRowsTest, UpsertByServerIdInsertsOnceThenUpdatesTheSameRow) {
    const auto write = [&](const QString& city) {
        return session([&](SqlSession& s) {
            AddressCompanion partial;
            partial.remoteID = std::optional<QString>("31");
            partial.address1 = QString("Rue Didouche");
            partial.city = std::optional<QString>(city);
            return upsertPulled(s, syncSchemaOf<Address>(), partial, "31");
        });
    };
    const qint64 first = write("Alger");
    const qint64 again = write("Oran");
    EXPECT_EQ(first, again);
    const SqlRows rows = test::await(db().select("SELECT \"ID\", \"City\" FROM \"Address\""));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["ID"].toLongLong(), first);
    EXPECT_EQ(rows[0]["City"].toString(), "Oran");
}

// Fields not set in the partial row are left out of the update, so State keeps its value.
// Resetting a column therefore takes an explicit value in the partial row.
TEST_F(SyncRowsTest, AnUpdateKeepsTheColumnsThePartialRowLeavesOut) {
    const qint64 id = addAddress("Rue A", "5");
    test::await(db().execute("UPDATE \"Address\" SET \"State\" = 'kept' WHERE \"ID\" = ?", id));
    session([&](SqlSession& s) {
        AddressCompanion partial;
        partial.address1 = QString("Rue B");
        return upsertPulled(s, syncSchemaOf<Address>(), partial, "5");
    });
    const SqlRows rows = test::await(db().select("SELECT * FROM \"Address\" WHERE \"ID\" = ?", id));
    EXPECT_EQ(rows[0]["Address1"].toString(), "Rue B");
    EXPECT_EQ(rows[0]["State"].toString(), "kept");
}

// "07" and "7" are the same number but different server ids here, so neither lookup may convert
// the text before comparing.
TEST_F(SyncRowsTest, ServerIdsMatchAsExactText) {
    const qint64 padded = addAddress("Rue A", "07");
    const qint64 plain = addAddress("Rue B", "8");
    session([&](SqlSession& s) {
        EXPECT_EQ(localIdForRemoteId(s, syncSchemaOf<Address>(), "7"), std::nullopt);
        EXPECT_EQ(localIdForRemoteId(s, syncSchemaOf<Address>(), "07"), padded);
        EXPECT_EQ(localIdForRemoteId(s, syncSchemaOf<Address>(), "8"), plain);
        EXPECT_TRUE(sync_rows::hasRemoteId(s, "Address", "07"));
        EXPECT_FALSE(sync_rows::hasRemoteId(s, "Address", "7"));
        return 0;
    });
}

// An empty table gives 0. NULL and "not a number" do not disturb the result, and 12 beats 7,
// whereas comparing as text would put "7" first.
TEST_F(SyncRowsTest, TheGreatestServerIdIsComparedAsAnInteger) {
    EXPECT_EQ(session([](SqlSession& s) { return sync_rows::maxRemoteId(s, "Address"); }), 0);
    addAddress("a", std::nullopt);
    addAddress("b", "not a number");
    addAddress("c", "7");
    addAddress("d", "12");
    EXPECT_EQ(session([](SqlSession& s) { return sync_rows::maxRemoteId(s, "Address"); }), 12);
}

// Nothing in the table prevents two rows from sharing a server id. The reads that expect a single
// row raise an error then, while the lookup behind the upsert settles for one of them.
TEST_F(SyncRowsTest, TwoRowsHoldingOneServerIdFailTheSingleRowReads) {
    addAddress("a", "3");
    addAddress("b", "3");
    EXPECT_THROW(session([](SqlSession& s) { return sync_rows::hasRemoteId(s, "Address", "3"); }),
                 AppException);
    EXPECT_THROW(session([](SqlSession& s) {
                     return SyncFkHelpers::localIdForRemoteId(s, "Address", 3).value_or(0);
                 }),
                 AppException);
    // The upsert takes the first row instead of failing the page.
    EXPECT_GT(session([](SqlSession& s) {
                  return sync_rows::localIdForRemoteId(s, "Address", "3").value_or(0);
              }),
              0);
}

TEST_F(SyncRowsTest, ForeignKeysMapBothWays) {
    const qint64 pushed = addAddress("a", "42");
    const qint64 neverPushed = addAddress("b", std::nullopt);
    const qint64 oddId = addAddress("c", "x9");
    session([&](SqlSession& s) {
        EXPECT_EQ(SyncFkHelpers::remoteIdForLocalAddressId(s, pushed), "42");
        EXPECT_EQ(SyncFkHelpers::remoteIdForLocalAddressId(s, neverPushed), std::nullopt);
        // Returns the stored text unchanged, even when it is no number; serverIdForLocalId on the
        // next line wants an integer and gives nothing for the same row.
        EXPECT_EQ(SyncFkHelpers::remoteIdForLocalAddressId(s, oddId), "x9");
        EXPECT_EQ(SyncFkHelpers::serverIdForLocalId(s, "Address", oddId), std::nullopt);
        // An unknown local id and an empty one both give an empty result, not an error, so
        // optional references need no check beforehand.
        EXPECT_EQ(SyncFkHelpers::remoteIdForLocalAddressId(s, 999999), std::nullopt);
        EXPECT_EQ(SyncFkHelpers::remoteIdForLocalAddressId(s, std::nullopt), std::nullopt);
        EXPECT_EQ(SyncFkHelpers::localIdForRemoteId(s, "Address", 42), pushed);
        EXPECT_EQ(SyncFkHelpers::localIdForRemoteId(s, "Address", 43), std::nullopt);
        EXPECT_EQ(SyncFkHelpers::localIdForRemoteId(s, "Address", std::nullopt), std::nullopt);
        return 0;
    });
}

// Lists are translated entry by entry in the order given, not in table order. Unlike a held move
// line, an entry that cannot be translated is dropped without an error.
TEST_F(SyncRowsTest, TaxListsKeepTheirOrderAndDropWhatDoesNotResolve) {
    const qint64 three = addTax("T3", "3");
    const qint64 nine = addTax("T9", std::nullopt);
    const qint64 four = addTax("T4", "4");
    const qint64 odd = addTax("Tx", "four");
    session([&](SqlSession& s) {
        // Of the five ids, the never pushed tax, the one with server id "four" and the unknown
        // 999999 disappear, leaving 4 before 3 as in the input.
        EXPECT_EQ(SyncFkHelpers::remoteIdsForLocalTaxIds(s, {four, nine, three, odd, 999999}),
                  (QList<qint64>{4, 3}));
        EXPECT_EQ(SyncFkHelpers::remoteIdsForLocalTaxIds(s, {}), QList<qint64>());
        // Server id 99 has no local tax and is skipped; its neighbours keep their order.
        EXPECT_EQ(SyncFkHelpers::localIdsForRemoteTaxIds(s, {3, 99, 4}),
                  (QList<qint64>{three, four}));
        EXPECT_EQ(SyncFkHelpers::localIdsForRemoteTaxIds(s, {}), QList<qint64>());
        return 0;
    });
}

}  // namespace
}  // namespace kordavel
