// The outbox triggers, the stock delta journal (on a product table of the test's own while the
// product tables are not part of this build) and the synchronisation state.
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/address.g.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/database/db_definition/tables/coupon.g.h"
#include "core/services/database/db_definition/tables/currency.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/stock_delta.g.h"
#include "core/services/database/db_definition/tables/sync_outbox.g.h"
#include "core/services/database/db_definition/tables/sync_state.g.h"
#include "core/services/database/db_definition/tables/sync_suppress.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/database/db_definition/tables/user.g.h"
#include "core/services/database/stock_delta/stock_delta_journal.h"
#include "core/services/database/sync_state/sync_state_access.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"
#include "tests/support/failures.h"

#include <sqlite3.h>

namespace kordavel::test {
namespace {

// Runs real SQL against a database and compares what the triggers leave in SyncOutbox and
// StockDelta with exact expected text. Fixture tests start from an emptied outbox and a device
// bound to company 1, since without a company only tax changes are recorded. Writes go through run
// and insert, the triggers add entries as a side effect, and outbox or deltas reads them back in
// ID order. The stock tests reuse this set-up on Product, whose writes feed both tables. The
// remaining tests drive SyncStateAccess, which keeps the binding that the triggers look at.
class ChangeCaptureTest : public DatabaseFixture {
  protected:
    // A device bound to a company, whose changes are recorded.
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Tax changes are recorded even without a binding, so seeded rows may already have entries
        // here. Tests compare the whole outbox, which works only if it starts empty.
        run("DELETE FROM SyncOutbox");
        bindTo("1");
    }
    // "NULL": bound to none.
    void bindTo(const char* company) {
        // The argument goes into the SQL unquoted, so "NULL" becomes a real null and not a string.
        // The row always has ID 1: a second call meets the conflict and changes CompanyID alone,
        // keeping DeviceID.
        run(QStringLiteral("INSERT INTO SyncState (ID, DeviceID, CompanyID) VALUES (1, 'device', "
                           "%1) ON CONFLICT (ID) DO UPDATE SET CompanyID = excluded.CompanyID")
                .arg(QLatin1String(company)));
    }
    void run(const QString& sql) { await(db().execute(sql)); }
    // Returns the new row's ID, which the tests build into their expected entries.
    qint64 insert(const QString& sql) { return await(db().insert(sql)); }
    // The outbox as "key:row:operation:remote:claimed" entries, in order.
    QStringList outbox() {
        // Without the ORDER BY the entry order would be left to SQLite, and the tests compare it.
        // A null RemoteID shows as "-": deleting partner row 3 with Remote_ID 77 reads
        // "partner:3:delete:77:0".
        QStringList entries;
        for (const SyncOutboxData& e :
             await(db().selectFrom(db().syncOutbox(), QStringLiteral("ORDER BY ID"))))
            entries.append(QStringLiteral("%1:%2:%3:%4:%5")
                               .arg(e.syncKey)
                               .arg(e.rowID)
                               .arg(e.operation, e.remoteID.value_or(QStringLiteral("-")))
                               .arg(e.claimed ? 1 : 0));
        return entries;
    }
    // The triggers ask only whether SyncSuppress has a row, so one fixed ID is enough, and OR
    // IGNORE lets the call be repeated.
    void suppress() { run("INSERT OR IGNORE INTO SyncSuppress (ID) VALUES (1)"); }
    // Suppression does not nest: one release ends it however often suppress was called.
    void release() { run("DELETE FROM SyncSuppress"); }
};

// Compares the SQL text itself, so even a change of spacing in a trigger has to be repeated here.
TEST_F(ChangeCaptureTest, TriggerTextsAreExact) {
    // The inner NOT EXISTS merges changes: a waiting upsert already covers later ones to the same
    // row. An entry with Claimed = 1 does not count, so a change made after the claim gets an
    // entry of its own.
    EXPECT_EQ(schema_plan::find("sync_outbox_coupon_insert")->statement,
              "CREATE TRIGGER sync_outbox_coupon_insert AFTER INSERT ON Coupon WHEN NOT EXISTS "
              "(SELECT 1 FROM SyncSuppress) AND EXISTS (SELECT 1 FROM SyncState WHERE CompanyID IS "
              "NOT NULL) BEGIN INSERT INTO SyncOutbox (SyncKey, \"RowID\", "
              "Operation) SELECT 'coupon', NEW.ID, 'upsert' WHERE NOT EXISTS (SELECT 1 FROM "
              "SyncOutbox WHERE SyncKey = 'coupon' AND \"RowID\" = NEW.ID AND Operation = 'upsert' "
              "AND Claimed = 0);END");
    // The waiting upsert goes first, as its row no longer exists to be read. The remote ID is
    // copied from OLD because nothing else holds it after the delete; a row without one leaves no
    // delete entry.
    EXPECT_EQ(schema_plan::find("sync_outbox_coupon_delete")->statement,
              "CREATE TRIGGER sync_outbox_coupon_delete AFTER DELETE ON Coupon WHEN NOT EXISTS "
              "(SELECT 1 FROM SyncSuppress) AND EXISTS (SELECT 1 FROM SyncState WHERE CompanyID IS "
              "NOT NULL) BEGIN DELETE FROM SyncOutbox WHERE SyncKey = 'coupon' "
              "AND \"RowID\" = OLD.ID AND Operation = 'upsert' AND Claimed = 0;INSERT INTO "
              "SyncOutbox (SyncKey, \"RowID\", Operation, RemoteID) SELECT 'coupon', OLD.ID, "
              "'delete', OLD.Remote_ID WHERE OLD.Remote_ID IS NOT NULL;END");
    // ORDER is an SQL keyword, so the table name must be quoted. Only the start of the statement
    // is compared.
    EXPECT_TRUE(
        schema_plan::find("sync_outbox_order_update")
            ->statement.startsWith("CREATE TRIGGER sync_outbox_order_update AFTER UPDATE ON "
                                   "\"Order\" WHEN NOT EXISTS"));
    // Plain VALUES with no search for a waiting upsert: each journal row is a change of its own
    // and gets its own entry.
    EXPECT_EQ(schema_plan::find("sync_outbox_stock_delta_insert")->statement,
              "CREATE TRIGGER sync_outbox_stock_delta_insert AFTER INSERT ON StockDelta WHEN NOT "
              "EXISTS (SELECT 1 FROM SyncSuppress) AND EXISTS (SELECT 1 FROM SyncState WHERE "
              "CompanyID IS NOT NULL) BEGIN INSERT INTO SyncOutbox (SyncKey, \"RowID\", "
              "Operation) VALUES ('stock_delta', NEW.ID, 'upsert');END");
    // The taxes are recorded bound or not: the seeded rows are every device's own.
    EXPECT_EQ(
        schema_plan::find("sync_outbox_tax_update")->statement,
        "CREATE TRIGGER sync_outbox_tax_update AFTER UPDATE ON Tax WHEN NOT EXISTS (SELECT 1 "
        "FROM SyncSuppress) BEGIN INSERT INTO SyncOutbox (SyncKey, \"RowID\", Operation) "
        "SELECT 'tax', NEW.ID, 'upsert' WHERE NOT EXISTS (SELECT 1 FROM SyncOutbox WHERE "
        "SyncKey = 'tax' AND \"RowID\" = NEW.ID AND Operation = 'upsert' AND Claimed = 0);END");
}

// Bound to no company, a device records nothing but the taxes' changes, whatever it writes;
// bound, everything; a company that no row says (no state yet) is no binding.
TEST_F(ChangeCaptureTest, AnUnboundDeviceRecordsNothingButTheTaxes) {
    struct Case {
        const char* name;
        // Put into the SQL by bindTo, so it is either a company number or the word NULL.
        const char* state;  // the SyncState statement, none: no row at all
        bool recorded;
    };
    const Case cases[] = {
        {"no state yet", nullptr, false},
        {"unbound", "NULL", false},
        {"bound", "12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM SyncOutbox");
        // Removes the binding made by SetUp or the previous case; otherwise "no state yet" would
        // run as a bound device.
        run("DELETE FROM SyncState");
        if (c.state) bindTo(c.state);
        const qint64 address = insert("INSERT INTO Address (Address1) VALUES ('a')");
        // Merges into the entry of the insert above, so a bound device shows one address entry for
        // the two writes.
        run(QStringLiteral("UPDATE Address SET City = 'Oran' WHERE ID = %1").arg(address));
        // Quantity 5 also makes a journal row, hence the stock_delta entry expected after the
        // product's.
        const qint64 product =
            insert("INSERT INTO Product (BuyPrice, SellPrice, Quantity) VALUES ('0', '0', '5')");
        const qint64 move =
            insert("INSERT INTO AccountMove (Reference, Remote_ID) VALUES ('r', '9')");
        // The delete drops the waiting upsert and, as Remote_ID is 9, queues a delete. Only that
        // delete is left of the two writes.
        run(QStringLiteral("DELETE FROM AccountMove WHERE ID = %1").arg(move));
        const qint64 tax = insert("INSERT INTO Tax (Name, TaxType) VALUES ('X', 'others')");
        QStringList expected;
        // Listed in outbox ID order, which is the order of the writes above. The journal row's ID
        // is read back with max(ID) because the loop does not empty StockDelta between cases.
        if (c.recorded)
            expected << QStringLiteral("address:%1:upsert:-:0").arg(address)
                     << QStringLiteral("product:%1:upsert:-:0").arg(product)
                     << QStringLiteral("stock_delta:%1:upsert:-:0")
                            .arg(await(db().select("SELECT max(ID) FROM StockDelta"))[0]
                                     .at(0)
                                     .toLongLong())
                     << QStringLiteral("account_move:%1:delete:9:0").arg(move);
        // Outside the condition: the tax entry is expected in all three cases.
        expected << QStringLiteral("tax:%1:upsert:-:0").arg(tax);
        EXPECT_EQ(outbox(), expected);
    }
}

TEST_F(ChangeCaptureTest, OneWaitingUpsertPerRowAndDeletesOnlyForRowsTheServerKnows) {
    const qint64 a = insert("INSERT INTO Address (Address1) VALUES ('a')");
    // Both updates fire the trigger, the second even though it changes no value, yet the entry
    // from the insert still stands for all of them.
    run("UPDATE Address SET City = 'Oran'");
    run("UPDATE Address SET City = 'Oran'");
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("address:%1:upsert:-:0").arg(a)}));

    // The address has no Remote_ID, so the delete only removes the waiting upsert: a row made and
    // deleted before any push leaves no trace.
    run("DELETE FROM Address");
    EXPECT_TRUE(outbox().isEmpty());

    // With Remote_ID 77 the same sequence ends in a delete entry that carries 77.
    const qint64 b = insert("INSERT INTO Partner (CompanyName, Remote_ID) VALUES ('b', '77')");
    run("DELETE FROM Partner");
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("partner:%1:delete:77:0").arg(b)}));
}

TEST_F(ChangeCaptureTest, AClaimedEntryIsLeftAloneAndChangesDuringAPushQueueAgain) {
    const qint64 id =
        insert("INSERT INTO Tax (Name, TaxType, Remote_ID) VALUES ('X', 'others', '5')");
    // Stands in for a push that has taken the entry and not yet finished.
    run("UPDATE SyncOutbox SET Claimed = 1");
    // The claimed entry may have been read before this change, so a second, unclaimed one has to
    // follow it.
    run(QStringLiteral("UPDATE Tax SET Name = 'Y' WHERE ID = %1").arg(id));
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("tax:%1:upsert:-:1").arg(id),
                                     QStringLiteral("tax:%1:upsert:-:0").arg(id)}));
    // Removes only the unclaimed upsert. The claimed one stays, and the delete comes after it with
    // remote ID 5; upsert entries leave RemoteID null, shown as "-".
    run(QStringLiteral("DELETE FROM Tax WHERE ID = %1").arg(id));
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("tax:%1:upsert:-:1").arg(id),
                                     QStringLiteral("tax:%1:delete:5:0").arg(id)}));
}

TEST_F(ChangeCaptureTest, NothingIsQueuedWhileSuppressed) {
    suppress();
    // Remote_ID 9 matters: without it the delete below would queue nothing even if capture were
    // on.
    const qint64 id = insert("INSERT INTO AccountMove (Reference, Remote_ID) VALUES ('r', '9')");
    run("UPDATE AccountMove SET Reference = 's'");
    run("DELETE FROM AccountMove");
    EXPECT_TRUE(outbox().isEmpty());
    release();
    const qint64 next = insert("INSERT INTO AccountMove (Reference) VALUES ('t')");
    // The table was empty again, yet the old ID is not given out twice. An ID counted from the
    // remaining rows would restart at 1, and an entry for the old row could then point at the new
    // one.
    EXPECT_GT(next, id);
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("account_move:%1:upsert:-:0").arg(next)}));
    // Entry ids keep increasing after deletes.
    const qint64 before =
        await(db().select(QStringLiteral("SELECT max(ID) FROM SyncOutbox")))[0].at(0).toLongLong();
    // Same check for the outbox: with all entries gone, the next one must still get a higher ID
    // than the last.
    run("DELETE FROM SyncOutbox");
    insert("INSERT INTO AccountMove (Reference) VALUES ('u')");
    EXPECT_GT(
        await(db().select(QStringLiteral("SELECT max(ID) FROM SyncOutbox")))[0].at(0).toLongLong(),
        before);
}

// The device is bound by SetUp, so the empty outbox comes from these tables and not from a missing
// company.
TEST_F(ChangeCaptureTest, TablesWithoutSyncKeyQueueNothing) {
    run("INSERT INTO Company (ID, CompanyName) VALUES (1, 'c')");
    run("INSERT INTO User (UserId) VALUES ('u')");
    // Touches the currency rows without changing them; an update trigger would fire all the same.
    run("UPDATE Currency SET Label = Label");
    EXPECT_TRUE(outbox().isEmpty());
}

// The real product table, with the journal's triggers and the product outbox triggers.
class StockDeltaTest : public ChangeCaptureTest {
  protected:
    // One line per journal row, oldest first: product ID, then the quantity, reserved and preview
    // changes as stored. A sale of 2.5 from product 1 reads "1 -2.5000 0.0000 0.0000".
    QStringList deltas() {
        QStringList rows;
        for (const SqlRow& r :
             await(db().select(QStringLiteral("SELECT Product_ID, Quantity_delta, Reserved_delta, "
                                              "Preview_delta FROM StockDelta ORDER BY ID"))))
            rows.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                                 r.at(3).toString()));
        return rows;
    }
};

TEST_F(StockDeltaTest, FiguresAreJournalledAtFourDecimals) {
    const qint64 p =
        insert("INSERT INTO Product (BuyPrice, SellPrice, Quantity) VALUES ('0', '0', '5')");
    // An insert is journalled as a change from nothing: quantity 5 gives +5, and the figures not
    // set give zero.
    EXPECT_EQ(deltas(), QStringList({QStringLiteral("%1 5.0000 0.0000 0.0000").arg(p)}));
    EXPECT_EQ(outbox(), QStringList({QStringLiteral("product:%1:upsert:-:0").arg(p),
                                     QStringLiteral("stock_delta:1:upsert:-:0")}));
    const QString created =
        await(db().select(QStringLiteral("SELECT Created_at FROM StockDelta")))[0].at(0).toString();
    // UTC time in ISO form, with exactly three digits of milliseconds and a closing Z.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(created)
                    .hasMatch());

    // Leaves only the rows of the updates below. The product keeps its quantity of 5, from which
    // the next change is counted.
    run("DELETE FROM StockDelta");
    // A null quantity with zero reserved is no change in stock, so this product adds no journal
    // row.
    insert(
        "INSERT INTO Product (BuyPrice, SellPrice, Quantity, reservedQuantity) VALUES ('0', '0', "
        "NULL, '0')");
    // From 5 to 10 is journalled as 5.0000, and the next step from 10 to 7.5 as -2.5000: the rows
    // hold differences, not the new figures.
    run(QStringLiteral("UPDATE Product SET Quantity = '10' WHERE ID = %1").arg(p));
    run(QStringLiteral("UPDATE Product SET Quantity = '7.5' WHERE ID = %1").arg(p));
    // The difference of 0.00004 is zero at four decimals, so no row is written.
    run(QStringLiteral("UPDATE Product SET Quantity = '7.50004' WHERE ID = %1").arg(p));
    // Naming Quantity in the SET is not enough for a row; the figure itself must change.
    run(QStringLiteral("UPDATE Product SET Quantity = Quantity, SellPrice = '12' WHERE ID = %1")
            .arg(p));
    EXPECT_EQ(deltas(), QStringList({QStringLiteral("%1 5.0000 0.0000 0.0000").arg(p),
                                     QStringLiteral("%1 -2.5000 0.0000 0.0000").arg(p)}));

    // Adds up the journal rows of this product: 5 - 2.5 = 2.5, given without trailing zeros.
    const PendingStockFigures pending = await(StockDeltaJournal(db()).pendingFigures(p));
    EXPECT_EQ(pending.quantity.toString(), "2.5");
    EXPECT_EQ(pending.reserved.toString(), "0");
}

TEST_F(StockDeltaTest, TheProductEntryFollowsItsTenColumnsOnly) {
    const qint64 p =
        insert("INSERT INTO Product (BuyPrice, SellPrice, Description) VALUES ('0', '0', 'd')");
    run("DELETE FROM SyncOutbox");
    // The three stock figures and Remote_ID are outside the columns that queue a product entry.
    // Quantity changes reach the outbox as stock_delta entries, hence the filter on "product:".
    run("UPDATE Product SET Quantity = '3', reservedQuantity = '1', previewQuantity = '2', "
        "Remote_ID = '4'");
    EXPECT_TRUE(outbox().filter("product:").isEmpty());
    // Values are not compared here: assigning a watched column to itself already queues the
    // product.
    run("UPDATE Product SET Description = Description");
    EXPECT_EQ(outbox().filter("product:"),
              QStringList({QStringLiteral("product:%1:upsert:-:0").arg(p)}));
}

TEST_F(StockDeltaTest, SuppressedWritesAreNotJournalledButDeletesStillClearTheJournal) {
    const qint64 p =
        insert("INSERT INTO Product (BuyPrice, SellPrice, Quantity) VALUES ('0', '0', '1')");
    // One journal row now has a remote ID and the next update adds one without, so the delete at
    // the end has to clear both kinds.
    run("UPDATE StockDelta SET Remote_ID = '8'");
    run("UPDATE Product SET Quantity = '2'");
    suppress();
    insert("INSERT INTO Product (BuyPrice, SellPrice, Quantity) VALUES ('0', '0', '4')");
    run("UPDATE Product SET Quantity = '6'");
    // Still the two rows of the first product, one for its insert and one for its update to 2. The
    // suppressed insert of 4 and update to 6 added nothing.
    EXPECT_EQ(deltas().size(), 2);
    // Runs while suppression is still on. The second product was never journalled, so clearing
    // this product's rows empties the table.
    run(QStringLiteral("DELETE FROM Product WHERE ID = %1").arg(p));
    EXPECT_TRUE(deltas().isEmpty());
}

TEST_F(ChangeCaptureTest, SyncStateKeepsOneRowAndItsEpoch) {
    run("DELETE FROM SyncState");
    SyncStateAccess state(db());
    // Reading is what creates the row when there is none, with a fresh device ID and no company.
    const SyncStateData first = await(state.read());
    EXPECT_EQ(first.id, 1);
    // 36 characters is a UUID with hyphens and without braces.
    EXPECT_EQ(first.deviceID.size(), 36);
    EXPECT_EQ(QUuid::fromString(first.deviceID).version(), QUuid::Random);
    EXPECT_FALSE(first.companyID);
    EXPECT_FALSE(first.changeCursor);
    // The ID was stored by the first read; a new one on each read would make the device look like
    // another.
    EXPECT_EQ(await(state.read()).deviceID, first.deviceID);
    EXPECT_EQ(
        test::sqliteFailureOf([&] { run("INSERT INTO SyncState (ID, DeviceID) VALUES (2, 'x')"); }),
        SQLITE_CONSTRAINT_CHECK);

    // Unbound with a row of its own (recorded or not) or a pending change: refused and left
    // unbound.
    insert("INSERT INTO Address (Address1) VALUES ('a')");
    // The device is unbound, so the address was not recorded in the outbox; the row itself is what
    // causes the refusal.
    EXPECT_FALSE(await(state.mayUseCompany(12)));
    EXPECT_FALSE(await(state.read()).companyID);
    run("DELETE FROM Address");
    // The opposite case: no address is left, only a pending entry, and that alone is enough to
    // refuse.
    run("INSERT INTO SyncOutbox (SyncKey, RowID, Operation) VALUES ('company', 1, 'upsert')");
    EXPECT_TRUE(await(state.hasUnsyncedData()));
    EXPECT_FALSE(await(state.mayUseCompany(12)));
    run("DELETE FROM SyncOutbox");
    EXPECT_FALSE(await(state.hasUnsyncedData()));
    run("INSERT INTO Company (ID) VALUES (1)");
    // More than a question: when it agrees it also binds the device and writes 12 into the
    // company's Remote_ID. The company row on its own does not stand in the way.
    EXPECT_TRUE(await(state.mayUseCompany(12)));
    EXPECT_EQ(await(state.read()).companyID, 12);
    EXPECT_EQ(
        await(db().select(QStringLiteral("SELECT Remote_ID FROM Company")))[0].at(0).toString(),
        "12");
    // Once bound to 12, the device is refused any other company by this call.
    EXPECT_FALSE(await(state.mayUseCompany(13)));

    await(state.saveCursor(QStringLiteral("7:abc:1")));
    // Unlike mayUseCompany, bind moves an already bound device. It drops the cursor, so a position
    // saved under company 12 is not used for 14.
    await(state.bind(14));
    EXPECT_FALSE(await(state.read()).changeCursor);

    await(db().resetLocalData());
    // The reset takes the state row with it, and the next read makes a new device ID.
    EXPECT_NE(await(state.read()).deviceID, first.deviceID);
}

TEST(SyncStateEpochTest, FollowsTheCursorShape) {
    // Three parts separated by colons are the expected shape, and the first one is the epoch.
    EXPECT_EQ(SyncStateAccess::dataEpoch(QStringLiteral("7:a:b")), 7);
    // Right shape but no number in front: no epoch at all, which differs from epoch 0.
    EXPECT_EQ(SyncStateAccess::dataEpoch(QStringLiteral("x:a:b")), std::nullopt);
    // A cursor of any other shape counts as epoch 0. So does "1:2:3:4", although it begins with a
    // number.
    EXPECT_EQ(SyncStateAccess::dataEpoch(QStringLiteral("one")), 0);
    EXPECT_EQ(SyncStateAccess::dataEpoch(QStringLiteral("1:2:3:4")), 0);
    EXPECT_EQ(SyncStateAccess::dataEpoch(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kordavel::test
