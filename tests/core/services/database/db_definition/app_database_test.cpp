// The schema lifecycle on real files: creation and seeding, upgrades from fixture files built
// with plain SQL, repair, resets that keep a copy, and foreign keys on every connection.
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/account_balance_schema.h"
#include "core/services/database/db_definition/tables/cash_settings.g.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/database/db_definition/tables/file.g.h"
#include "core/services/database/db_definition/tables/integrations.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/product_category.g.h"
#include "core/services/database/db_definition/tables/stock_delta.g.h"
#include "core/services/database/db_definition/tables/sync_outbox.g.h"
#include "core/services/database/db_definition/tables/sync_state.g.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"
#include "tests/support/failures.h"
#include "tests/support/test_paths.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <csignal>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace kordavel::test {
namespace {

// Most tests here share one course: prepare a file with RawFile while the service is closed, open
// it through the application, then read the outcome with a second RawFile. The preparing handle
// sits in its own braces so that it is gone before the application opens the same file.
class SchemaLifecycleTest : public DatabaseFixture {
  protected:
    // Opens the file through the application (the opening runs on the first statement).
    void openThroughApp() { await(db().select(QStringLiteral("SELECT 1"))); }
    // The same service object is used again after its close: the next statement opens the file
    // once more and runs the whole opening, with its upgrade and repair, a second time.
    void reopen() {
        await(service.close());
        openThroughApp();
    }
    // Gives bare file names, which callers join with the support folder. The pattern needs the
    // database's own name in front, so kordavel.sqlite.20250101T000000Z.bak is listed and
    // notes.bak is not.
    QStringList backups() const {
        return QDir(support.path())
            .entryList({QStringLiteral("kordavel.sqlite.*.bak")}, QDir::Files);
    }
    // The tables are the books' own: the text indexes, virtual tables, and the tables in which
    // SQLite keeps them are named apart.
    QStringList namesOf(const char* type) {
        // The coalesce matters for an entry without stored SQL: NULL NOT LIKE '...' yields NULL,
        // which counts as not true, and the row would silently drop out of the list.
        RawFile raw;
        QStringList names = raw.column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name "
                           "NOT LIKE 'sqlite_%' AND coalesce(sql, '') NOT LIKE 'CREATE VIRTUAL "
                           "TABLE%' ORDER BY name")
                .arg(QLatin1String(type)));
        // The tables behind a text index are created as ordinary tables, so the filter on CREATE
        // VIRTUAL TABLE lets them through and they have to be taken out by name.
        names.removeIf([](const QString& name) { return text_search_schema::isShadowTable(name); });
        return names;
    }
    // The counterpart of namesOf("table"): it keeps exactly the virtual tables that the other one
    // leaves out, so the two lists together cover the declared tables and text indexes.
    QStringList textIndexNames() {
        RawFile raw;
        return raw.column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE "
                           "'CREATE VIRTUAL TABLE%' ORDER BY name"));
    }
    // The names the declared schema promises for one kind, to be compared with what namesOf or
    // textIndexNames finds in the file.
    QStringList expectedNames(SchemaEntityKind kind) {
        QStringList names;
        for (const SchemaEntity& entity : db().allSchemaEntities())
            if (entity.kind == kind) names.append(entity.name);
        // Entities come in plan order while the queries sort by name. Both sorts go by character
        // code, capitals first, so "Tax" stands before "integrations" in either list and the two
        // can be compared as they are.
        names.sort();
        return names;
    }
};

// Pins the order of the plan as well as its size. A new entity has to be added to the counts here
// and in the test of a new file, and an entry put in front of a pinned one moves it.
TEST_F(SchemaLifecycleTest, ThePlanHoldsTheWholeSchemaInOrder) {
    int tables = 0, indexes = 0, triggers = 0, textIndexes = 0;
    for (const auto& entry : schema_plan::entries()) {
        // A comparison adds 1 or 0, so an entry raises only the counter of its own kind. The four
        // totals, 58 + 85 + 147 + 7, make the 297 entities that the test of a new file expects.
        tables += entry.kind == SchemaEntityKind::Table;
        indexes += entry.kind == SchemaEntityKind::Index;
        triggers += entry.kind == SchemaEntityKind::Trigger;
        textIndexes += entry.kind == SchemaEntityKind::TextIndex;
    }
    EXPECT_EQ(tables, 58);
    EXPECT_EQ(indexes, 85);
    EXPECT_EQ(triggers, 147);
    EXPECT_EQ(textIndexes, 7);
    // Indexes start at 0 here, while entityPosition starts at 1: File is entries[73] and has
    // position 74.
    const auto& entries = schema_plan::entries();
    EXPECT_EQ(entries[0].name, "StockDelta");
    EXPECT_EQ(entries[4].name, "sync_outbox_stock_delta_insert");
    EXPECT_EQ(entries[20].name, "integrations");
    EXPECT_EQ(entries[73].name, "File");
    EXPECT_EQ(entries[105].name, "sync_outbox_pending");
    EXPECT_EQ(entries[106].name, "sync_outbox_row");
    EXPECT_EQ(entries[107].name, "SyncState");
    EXPECT_EQ(entries[124].name, "sync_outbox_product_update_fields");
    EXPECT_EQ(entries[176].name, "sync_outbox_stock_transformation_line_delete");
    EXPECT_EQ(entries[177].name, "product_catalog_variants");
    // Then one index on the server id of every synchronised table.
    EXPECT_EQ(entries[178].name, "sync_remote_id_stock_delta");
    // From here on, entries are counted from the end; with 297 of them, size - 75 is index 222.
    // One more entry at the very end shifts all these offsets by one, while one placed between
    // index 178 and this entry moves none of the pinned names.
    EXPECT_EQ(entries[entries.size() - 75].name, "account_move_source");
    // Then the indexes of the document references and of the documents by their order.
    EXPECT_EQ(entries[entries.size() - 74].name, "order_reference");
    EXPECT_EQ(entries[entries.size() - 67].name, "delivery_order");
    // Then the indexes of what the lists sort and filter by.
    EXPECT_EQ(entries[entries.size() - 66].name, "order_list_date");
    EXPECT_EQ(entries[entries.size() - 56].name, "quote_partner");
    EXPECT_EQ(entries[entries.size() - 55].name, "quote_order");
    EXPECT_EQ(entries[entries.size() - 53].name, "product_catalog_name");
    // And of the marketplace's fees.
    EXPECT_EQ(entries[entries.size() - 52].name, "invoice_tamsira_commission");
    EXPECT_EQ(entries[entries.size() - 50].name, "order_tamsira_purchases");
    // The synchronisation bookkeeping added since.
    EXPECT_EQ(entries[entries.size() - 49].name, "SyncMoveSource");
    EXPECT_EQ(entries[entries.size() - 46].name, "sync_feed_refusal_change");
    // The hand-overs by their sending session, then the document counters.
    EXPECT_EQ(entries[entries.size() - 45].name, "cash_transfers_from_session");
    EXPECT_EQ(entries[entries.size() - 44].name, "DocumentCounter");
    // The journal's totals per account and month, with the index of entries by instant and
    // their six triggers; the invoices counted by state, and the documents by date, last.
    EXPECT_EQ(entries[entries.size() - 43].name, "AccountBalance");
    EXPECT_EQ(entries[entries.size() - 42].name, "account_move_instant");
    // Six triggers fill the offsets 41 to 36 from the end, between the index at 42 and the next
    // table at 35, so this is the last of them.
    EXPECT_EQ(entries[entries.size() - 36].name, "account_balance_move_update");
    EXPECT_EQ(entries[entries.size() - 35].name, "InvoiceStateCount");
    EXPECT_EQ(entries[entries.size() - 30].name, "order_kind_instant");
    // The text indexes of the references, each followed by its three triggers.
    EXPECT_EQ(entries[entries.size() - 29].name, "order_reference_search");
    // A text index and its three triggers take four places, so the reference indexes stand at 29,
    // 25, 21, 17 and 13 from the end. With the two name indexes at 8 and 4 that makes the seven
    // counted above.
    EXPECT_EQ(entries[entries.size() - 29].kind, SchemaEntityKind::TextIndex);
    EXPECT_EQ(entries[entries.size() - 28].name, "order_reference_search_insert");
    EXPECT_EQ(entries[entries.size() - 21].name, "ticket_reference_search");
    EXPECT_EQ(entries[entries.size() - 18].name, "ticket_reference_search_update");
    EXPECT_EQ(entries[entries.size() - 17].name, "quote_reference_search");
    EXPECT_EQ(entries[entries.size() - 13].name, "delivery_reference_search");
    EXPECT_EQ(entries[entries.size() - 10].name, "delivery_reference_search_update");
    // The partners by their shown name, then the indexes of the partners' and catalogues' names.
    EXPECT_EQ(entries[entries.size() - 9].name, "partner_shown_name");
    EXPECT_EQ(entries[entries.size() - 8].name, "partner_name_search");
    EXPECT_EQ(entries[entries.size() - 4].name, "product_name_search");
    EXPECT_EQ(entries.last().name, "product_name_search_update");
    EXPECT_EQ(schema_plan::syncKeys().size(), 36);

    // Every entity of the schema follows the tables it is on, and only declared ones count.
    QStringList tableNames;
    // The list grows as the walk goes on, so it holds only the tables met so far: an index or
    // trigger placed before its table fails here, as it would fail when the file is created in
    // this order.
    for (const SchemaEntity& entity : db().allSchemaEntities()) {
        if (entity.kind == SchemaEntityKind::Table) {
            tableNames.append(entity.name);
            continue;
        }
        EXPECT_TRUE(tableNames.contains(schema_plan::find(entity.name)->table))
            << entity.name.toStdString();
    }
    EXPECT_EQ(db().allTables().size(), tableNames.size());
    EXPECT_TRUE(tableNames.contains("Company"));
}

// The plan is the one list of sync keys and positions: the declarations repeat neither, every
// planned key is on a declared table, and the generated classes answer from the plan.
TEST_F(SchemaLifecycleTest, SyncKeysAndPositionsComeFromThePlanAlone) {
    // Reads the JSON declarations from the source tree, so the test needs the sources at hand and
    // not just the built program.
    const QDir tables(test::sourceDir() +
                      QStringLiteral("/app/core/services/database/db_definition/tables"));
    const QStringList files = tables.entryList({QStringLiteral("*.json")}, QDir::Files);
    // One declaration per table: the same 58 as the tables of the plan, so a new table needs its
    // JSON file as well as its plan entry.
    EXPECT_EQ(files.size(), 58);
    for (const QString& name : files) {
        QFile file(tables.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject declaration = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_FALSE(declaration.contains(QStringLiteral("syncKey"))) << name.toStdString();
        EXPECT_FALSE(declaration.contains(QStringLiteral("entity"))) << name.toStdString();
    }
    QSet<QString> keys;
    for (const SyncKeyEntry& entry : schema_plan::syncKeys()) {
        EXPECT_NE(db().tableBySqlName(entry.table), nullptr) << entry.table.toStdString();
        EXPECT_EQ(schema_plan::syncKeyOf(entry.table), entry.key);
        keys.insert(entry.key);
    }
    // A set drops repeats, so equal sizes mean that no two tables share a sync key; with one key
    // used twice the set would hold 35 against 36 entries.
    EXPECT_EQ(keys.size(), schema_plan::syncKeys().size());

    // Pairs what the generated classes answer with the expected values. An empty key marks a table
    // that is not synchronised itself, such as the outbox; it still has a position, because every
    // table is in the plan.
    const struct {
        QString key;
        int position;
        QString expectedKey;
        int expectedPosition;
    } cases[] = {
        {StockDelta::tableSyncKey(), StockDelta::entityPosition(), "stock_delta", 1},
        {SyncOutbox::tableSyncKey(), SyncOutbox::entityPosition(), "", 4},
        {Product::tableSyncKey(), Product::entityPosition(), "product", 8},
        {Integrations::tableSyncKey(), Integrations::entityPosition(), "integration", 21},
        {CashSettings::tableSyncKey(), CashSettings::entityPosition(), "cash_setting", 34},
        {File::tableSyncKey(), File::entityPosition(), "file", 74},
        {Partner::tableSyncKey(), Partner::entityPosition(), "partner", 82},
        {SyncState::tableSyncKey(), SyncState::entityPosition(), "", 108},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedKey.toStdString() + " " + std::to_string(c.expectedPosition));
        EXPECT_EQ(c.key, c.expectedKey);
        EXPECT_EQ(c.position, c.expectedPosition);
        // Turns the position, which starts at 1, back into an index: 74 for File leads to
        // entries[73].
        EXPECT_EQ(schema_plan::entries()[c.position - 1].kind, SchemaEntityKind::Table);
    }
    // For an unknown table the answers are 0 and an empty key. 0 cannot be mistaken for a real
    // place, since the first entry has position 1.
    EXPECT_EQ(schema_plan::entityPosition(QStringLiteral("no_such_table")), 0);
    EXPECT_EQ(schema_plan::syncKeyOf(QStringLiteral("no_such_table")), "");
}

// Compares the created file with the declarations in both ways: by name, so that nothing is
// missing or left over, and by number, so that a change of the schema has to be made on purpose in
// this test too.
TEST_F(SchemaLifecycleTest, ANewFileIsCreatedAtTheCurrentVersionAndSeededWithoutRepair) {
    // Has to stand before the opening, because creation, seeding and any repair all happen during
    // the first statement.
    SchemaLogCapture logCapture;
    openThroughApp();
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_EQ(namesOf("table"), expectedNames(SchemaEntityKind::Table));
    EXPECT_EQ(namesOf("index"), expectedNames(SchemaEntityKind::Index));
    EXPECT_EQ(namesOf("trigger"), expectedNames(SchemaEntityKind::Trigger));
    EXPECT_EQ(textIndexNames(), expectedNames(SchemaEntityKind::TextIndex));
    // Every table of the application is declared: the whole schema is there.
    EXPECT_EQ(db().allSchemaEntities().size(), 297);
    EXPECT_EQ(namesOf("table").size(), 58);
    EXPECT_EQ(namesOf("index").size(), 85);
    EXPECT_EQ(namesOf("trigger").size(), 147);
    EXPECT_EQ(textIndexNames().size(), 7);
    // One text checks the number and the name together: a single row with ID 1 and no parent.
    // Without such a row the name is NULL, and joining it to the count makes the whole text NULL.
    EXPECT_EQ(raw.value("SELECT count(*) || ' ' || Name FROM ProductCategory WHERE ID = 1 "
                        "AND parent_ID IS NULL"),
              "1 Tous les produits");
    EXPECT_EQ(raw.value("SELECT Label FROM Country WHERE ID = 'DZ'").isEmpty(), false);
    EXPECT_EQ(raw.value("SELECT count(*) FROM Account WHERE Number = '411'"), "1");
    const QString taxes = raw.value("SELECT count(*) FROM Tax");
    EXPECT_NE(taxes, "0");
    // The seed runs with the outbox suppressed, and lifts the suppression after it: the seeded
    // taxes are linked by the first pull instead of being pushed again by every device.
    EXPECT_EQ(raw.value("SELECT count(*) FROM SyncOutbox"), "0");
    EXPECT_EQ(raw.value("SELECT count(*) FROM SyncSuppress"), "0");
    // No repair message means that creation alone made the whole schema; a repair that filled gaps
    // would leave the same names in the file and hide the omission.
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    EXPECT_TRUE(backups().isEmpty());
    // Asked through the application and not through the raw handle, because SQLite keeps this
    // setting per connection: the raw one would only tell of itself.
    EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA foreign_keys"))).value(0).at(0).toInt(), 1);
}

// Both files lack the same columns and differ only in the version they claim. Marked 4, the
// upgrade steps add the columns; marked 6, those steps count as done and are skipped, so the
// repair has to find the gaps.
TEST_F(SchemaLifecycleTest, OnlyTheStepsAboveTheFileVersionRunAndTheRepairAddsTheRest) {
    struct Case {
        int version;
        bool stepsAddColumns;
    };
    for (const Case& c : {Case{4, true}, Case{6, false}}) {
        SCOPED_TRACE(c.version);
        // The close comes before the removal so that no connection still holds the old file; the
        // next statement then opens the one written below.
        await(service.close());
        QFile::remove(PlatformInterface::databasePath());
        {
            RawFile raw;
            raw.exec(
                "CREATE TABLE \"Company\" (\"ID\" INTEGER NOT NULL PRIMARY KEY CHECK (ID = 1), "
                "\"CompanyName\" TEXT)");
            raw.exec("INSERT INTO Company (ID, CompanyName) VALUES (1, 'Atlas')");
            raw.exec("CREATE TABLE \"Country\" (\"ID\" TEXT PRIMARY KEY, \"Label\" TEXT)");
            raw.exec(
                "CREATE TABLE \"Address\" (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                "\"Remote_ID\" TEXT, \"Address1\" TEXT NOT NULL, \"Address2\" TEXT, \"Address3\" "
                "TEXT, \"City\" TEXT, \"State\" TEXT, \"Country_ID\" TEXT, \"PostalCode\" TEXT)");
            raw.exec("INSERT INTO Address (Address1) VALUES ('1 rue Didouche')");
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(c.version));
        }
        SchemaLogCapture logCapture;
        openThroughApp();
        RawFile raw;
        EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
        // Joining text with NULL gives NULL, so ifnull makes an empty value visible. "Atlas|null"
        // shows that the row survived, that the column exists and that it was left unset.
        EXPECT_EQ(raw.value("SELECT CompanyName || '|' || ifnull(Stamp_duty, 'null') FROM Company"),
                  "Atlas|null");
        EXPECT_EQ(raw.value("SELECT ifnull(Latitude, 'null') FROM Address"), "null");
        const QStringList repaired = logCapture.captured().filter("Schema repaired, added: ");
        // An assertion and not an expectation, since the lines after it index the first element.
        ASSERT_EQ(repaired.size(), 1);
        // The repair names the column only if no step added it: absent from the message for the
        // file of version 4, present for the one of version 6.
        EXPECT_EQ(repaired[0].contains("Company.Stamp_duty"), !c.stepsAddColumns);
        EXPECT_EQ(repaired[0].contains("Address.Latitude, Address.Longitude"), !c.stepsAddColumns);
        // No step above version 4 makes this table, so the repair reports it in both cases.
        EXPECT_TRUE(repaired[0].contains("SyncState"));
        EXPECT_TRUE(backups().isEmpty());
    }
}

// Covers the case in which an upgrade step itself fails: the error reaches the caller and the file
// is not reset. A failure in the later repair is handled differently, as
// AFailedRepairResetsTheFileAfterACopyIsKept shows.
TEST_F(SchemaLifecycleTest, AFailedUpgradeLeavesTheFileAsItWas) {
    {
        RawFile raw;
        raw.exec(
            "CREATE TABLE \"Company\" (\"ID\" INTEGER NOT NULL PRIMARY KEY, \"CompanyName\" TEXT)");
        // Step 6 cannot add a column to a view: the whole upgrade is undone.
        raw.exec("CREATE VIEW \"Address\" AS SELECT 1 AS ID");
        raw.exec("PRAGMA user_version = 4");
    }
    EXPECT_TRUE(test::failureDetailOf([&] {
                    openThroughApp();
                }).contains(QStringLiteral("Cannot add a column to a view")));
    RawFile raw;
    // The version has to stay at 4 together with the schema. If it moved on while the columns were
    // undone, the next opening would skip the very steps that had failed.
    EXPECT_EQ(raw.value("PRAGMA user_version"), "4");
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('Company')"),
              QStringList({"ID", "CompanyName"}));
    // The upgrade is undone as a whole, so not even a table missing from the old file has been
    // left behind by it.
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'SyncOutbox'"), "0");
}

// A file of version 9 gains the indexes of the document references and of the documents by their
// order by its upgrade, not by the repair; a sale's look-ups use them.
TEST_F(SchemaLifecycleTest, AFileOfVersionNineGainsTheDocumentIndexesByItsUpgrade) {
    const QStringList indexes = {"order_reference",  "quote_reference",    "invoice_reference",
                                 "ticket_reference", "delivery_reference", "invoice_order",
                                 "ticket_order",     "delivery_order"};
    openThroughApp();
    await(service.close());
    {
        RawFile raw;
        // The older file is made from a current one by taking away what later steps add and
        // setting the version back. All steps above 9 therefore run on a file that already holds
        // much of what they make, and they have to cope with that.
        for (const QString& index : indexes) raw.exec(QStringLiteral("DROP INDEX ") + index);
        raw.exec("PRAGMA user_version = 9");
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    for (const QString& index : indexes)
        EXPECT_TRUE(namesOf("index").contains(index)) << index.toStdString();
    // Tells the upgrade from the repair: both would leave the indexes in place, but only the
    // repair writes this message.
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    // EXPLAIN QUERY PLAN does not run the query; it answers one row per step, with the text in the
    // detail column. Looking for "INDEX name" in the joined text accepts both USING INDEX and
    // USING COVERING INDEX.
    const auto planOf = [&](const char* sql) {
        QStringList plan;
        for (const SqlRow& step :
             await(db().select(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(sql))))
            plan.append(step["detail"].toString());
        return plan.join(" | ");
    };
    EXPECT_TRUE(planOf("SELECT 1 FROM \"Ticket\" WHERE \"Order_ID\" = 3 AND \"Ticket_state\" "
                       "<> 'canceled' LIMIT 1")
                    .contains("INDEX ticket_order"));
    EXPECT_TRUE(planOf("SELECT \"ID\" FROM \"Invoice\" WHERE \"Order_ID\" = 3 AND \"Kind\" = "
                       "'invoice' LIMIT 1")
                    .contains("INDEX invoice_order"));
    EXPECT_TRUE(planOf("SELECT dl.\"ID\" FROM \"Delivery_line\" dl INNER JOIN \"Delivery\" d ON "
                       "d.\"ID\" = dl.\"delivery_id\" WHERE d.\"Order_ID\" = 3")
                    .contains("INDEX delivery_order"));
}

// A file of version 10 gains the index of the hand-overs by their sending session by its
// upgrade; the cash reports' look-up of a session's next hand-over uses it.
TEST_F(SchemaLifecycleTest, AFileOfVersionTenGainsTheHandOverIndexByItsUpgrade) {
    openThroughApp();
    await(service.close());
    {
        RawFile raw;
        // Only this index is missing, and the version is set back to match, so the step that makes
        // it has something to do.
        raw.exec("DROP INDEX cash_transfers_from_session");
        raw.exec("PRAGMA user_version = 10");
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_TRUE(namesOf("index").contains("cash_transfers_from_session"));
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    // Checks that the look-up goes through the index on the session; it does not say whether a
    // separate sort remains for the ORDER BY.
    QStringList plan;
    for (const SqlRow& step : await(db().select(QStringLiteral(
             "EXPLAIN QUERY PLAN SELECT * FROM cash_transfers WHERE from_session_id = 'a' "
             "ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1"))))
        plan.append(step["detail"].toString());
    EXPECT_TRUE(plan.join(" | ").contains("INDEX cash_transfers_from_session"))
        << plan.join(" | ").toStdString();
}

// A file of version 14 holds the balance triggers written out inline (most of its schema's
// text): its upgrade writes them as they are made now, and they go on keeping the balances.
TEST_F(SchemaLifecycleTest, AFileOfVersionFourteenGetsTheBalanceTriggersWrittenInSteps) {
    openThroughApp();
    await(service.close());
    {
        RawFile raw;
        // These rows go in while the current triggers are still in place, so March already has its
        // totals when the triggers are swapped. The upgrade has to leave those totals as they are,
        // for the figures at the end build on them.
        raw.exec(
            "INSERT INTO \"AccountMove\" (\"ID\", \"Reference\", \"creationTime\") VALUES "
            "(1, 'VTE-1', '2026-03-10T09:00:00.000Z')");
        raw.exec(
            "INSERT INTO \"AccountMoveLine\" (\"AccountMove_ID\", \"Account\", \"Debit\", "
            "\"Credit\") VALUES (1, '411', '119.5', ''), (1, '700', '', '119.5')");
        // Stand-ins for the old triggers: the upgrade must replace every one of them.
        for (const QString& name : account_balance_schema::triggerNames()) {
            raw.exec(QStringLiteral("DROP TRIGGER ") + name);
            raw.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON \"AccountMove\" BEGIN "
                                    "SELECT 1; END")
                         .arg(name));
        }
        raw.exec("PRAGMA user_version = 14");
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    // Adds up the length of the trigger texts, in characters. SQLite reads and parses the stored
    // schema on each connection, so its length is a cost at every opening.
    qsizetype text = 0;
    for (const SchemaStatement& statement : account_balance_schema::indexAndTriggers()) {
        // The list also holds the index, which is not part of what was rewritten.
        if (statement.kind != SchemaStatement::Kind::Trigger) continue;
        // SQLite stores the text of the statement, so equality with the declared text shows that
        // the upgrade wrote the present form and not merely some trigger of that name.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'")
                                .arg(statement.name)),
                  statement.sql)
            << statement.name.toStdString();
        text += statement.sql.size();
    }
    // Written inline, the six took 223 KB.
    EXPECT_LT(text, 40000);
    // The kept month goes on following the lines: one more, one changed, one gone.
    await(
        db().insert("INSERT INTO \"AccountMoveLine\" (\"AccountMove_ID\", \"Account\", "
                    "\"Debit\", \"Credit\") VALUES (1, '411', '-0.25', '')"));
    (void)await(
        db().update("UPDATE \"AccountMoveLine\" SET \"Credit\" = '119.25' WHERE "
                    "\"Account\" = '700'"));
    (void)await(
        db().update("UPDATE \"AccountMove\" SET \"creationTime\" = "
                    "'2026-04-01T08:00:00.000Z' WHERE \"ID\" = 1"));
    // For 411 the debit is 119.5 - 0.25 = 119.25, kept as 119 units and 250000000 billionths, over
    // two lines; for 700 the credit went from 119.5 to 119.25 on one line. Moving the entry to
    // April took both totals to 202604. Rows with no lines left are filtered out, so the query
    // does not depend on whether March's are deleted or kept at zero.
    EXPECT_EQ(raw.column("SELECT \"Account\" || ' ' || \"Month\" || ' ' || \"DebitUnits\" || ' ' "
                         "|| \"DebitNanos\" || ' ' || \"CreditUnits\" || ' ' || \"CreditNanos\" "
                         "|| ' ' || \"Lines\" FROM \"AccountBalance\" WHERE \"Lines\" <> 0 ORDER "
                         "BY \"Account\""),
              QStringList({"411 202604 119 250000000 0 0 2", "700 202604 0 0 119 250000000 1"}));
}

// A file of version 11 gains the indexes the lists sort and filter by through its upgrade, not
// by the repair; a page of a list sorted by date or filtered by partner reads through them
// instead of sorting or scanning every document.
TEST_F(SchemaLifecycleTest, AFileOfVersionElevenGainsTheListIndexesByItsUpgrade) {
    // All of these must come back through the upgrade, but only some of them are tried with a
    // query below; for the others the test checks presence alone.
    const QStringList indexes = {"order_list_date",
                                 "order_list_state",
                                 "order_list_total",
                                 "order_partner",
                                 "invoice_list_payment_mode",
                                 "invoice_partner",
                                 "ticket_list_date",
                                 "ticket_list_payment_mode",
                                 "delivery_list_date",
                                 "delivery_list_state",
                                 "partner_first_name",
                                 "product_catalog_name",
                                 "invoice_tamsira_commission",
                                 "invoice_line_tamsira_delivery_fee",
                                 "order_tamsira_purchases"};
    openThroughApp();
    await(service.close());
    {
        RawFile raw;
        for (const QString& index : indexes) raw.exec(QStringLiteral("DROP INDEX ") + index);
        raw.exec("PRAGMA user_version = 11");
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    for (const QString& index : indexes)
        EXPECT_TRUE(namesOf("index").contains(index)) << index.toStdString();
    EXPECT_TRUE(logCapture.captured().filter("Schema repaired").isEmpty());
    // Gives the steps of SQLite's plan as one text, without running the query.
    const auto planOf = [&](const char* sql) {
        QStringList plan;
        for (const SqlRow& step :
             await(db().select(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(sql))))
            plan.append(step["detail"].toString());
        return plan.join(" | ");
    };
    struct Case {
        const char* sql;
        const char* index;
    };
    // An index on an expression serves only a query that writes the same expression, so
    // julianday(...) and CAST(... AS REAL) have to stay as the index has them. The invoices by
    // date use invoice_instant, which is not among the indexes dropped above. In the last case
    // INDEXED BY makes the statement itself fail when its index cannot be used, before any plan is
    // compared.
    const QList<Case> cases = {
        {"SELECT o.ID FROM \"Order\" o WHERE o.\"Order_state\" <> 'canceled' ORDER BY "
         "julianday(o.\"Order_date\") DESC LIMIT 25",
         "order_list_date"},
        {"SELECT i.ID FROM \"Invoice\" i WHERE i.\"Invoice_state\" <> 'canceled' ORDER BY "
         "julianday(i.\"Invoice_date\") ASC LIMIT 25",
         "invoice_instant"},
        {"SELECT ID FROM \"Ticket\" ORDER BY julianday(\"Ticket_date\") DESC LIMIT 25",
         "ticket_list_date"},
        {"SELECT o.ID FROM \"Order\" o WHERE o.\"Partner_ID\" IN (SELECT ID FROM \"Partner\" "
         "WHERE \"FirstName\" LIKE 'a%') LIMIT 25",
         "order_partner"},
        {"SELECT o.ID FROM \"Order\" o ORDER BY CAST(o.\"Total_amount\" AS REAL) LIMIT 25",
         "order_list_total"},
        // The marketplace's fees, as the fee reader asks for them.
        {"SELECT \"ID\", \"Tamsira_commission\" FROM \"Invoice\" WHERE \"Tamsira_commission\" IS "
         "NOT NULL AND \"Invoice_state\" != 'canceled' ORDER BY \"ID\"",
         "invoice_tamsira_commission"},
        {"SELECT l.\"invoice_ID\", l.\"Total_amount\" FROM \"Invoice_line\" l JOIN \"Invoice\" i "
         "ON i.\"ID\" = l.\"invoice_ID\" WHERE l.\"Description\" LIKE 'Frais de livraison "
         "Tamsira%' AND i.\"Kind\" = 'invoice' AND i.\"Invoice_state\" != 'canceled' ORDER BY "
         "l.\"ID\"",
         "invoice_line_tamsira_delivery_fee"},
        {"SELECT i.\"Invoice_state\", l.\"Total_amount\" FROM \"Invoice_line\" l JOIN \"Invoice\" "
         "i ON i.\"ID\" = l.\"invoice_ID\" WHERE i.\"Kind\" = 'invoice' AND i.\"Invoice_state\" "
         "!= 'canceled' AND i.\"Order_ID\" IN (SELECT \"ID\" FROM \"Order\" INDEXED BY "
         "order_tamsira_purchases WHERE \"Origin\" = "
         "'tamsira' AND \"OrderType\" = 'buy')",
         "order_tamsira_purchases"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(planOf(c.sql).contains(QLatin1String("INDEX ") + QLatin1String(c.index)))
            << c.sql << "\n"
            << planOf(c.sql).toStdString();
}

// Damages a file without touching its version, so no upgrade step runs and whatever comes back is
// the work of the repair. The last lines run the repair once more, to show that a sound file is
// left alone.
TEST_F(SchemaLifecycleTest, TheRepairRecordsWhatItAddsAndDropsTheObsoleteTrigger) {
    openThroughApp();
    await(service.close());
    {
        RawFile raw;
        // Dropping a table takes its indexes and triggers with it. That is why the message below
        // also names three outbox triggers and the index on the server id, none of which is
        // dropped by name here.
        raw.exec("DROP TABLE integrations");
        raw.exec("ALTER TABLE Address DROP COLUMN Latitude");
        // Stored otherwise than the plan makes it, but with every column: nothing to add.
        raw.exec("ALTER TABLE Tax ADD COLUMN Legacy TEXT");
        raw.exec("DROP INDEX sync_outbox_pending");
        // A file from before the index of the outbox's rows, and of the lines' accounts.
        raw.exec("DROP INDEX sync_outbox_row");
        raw.exec("DROP INDEX account_move_line_account");
        // The repair recognises an obsolete trigger by its name alone: this one sits on Tax and
        // does nothing, yet it has to go.
        raw.exec(
            "CREATE TRIGGER sync_outbox_product_update AFTER UPDATE ON Tax BEGIN SELECT 1; END");
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    // Compares the whole message, so the order counts as well as the content. A removal is marked
    // with a leading minus, and the extra column Tax.Legacy is not mentioned, because the repair
    // only adds what is missing.
    EXPECT_EQ(logCapture.captured().filter("Schema repaired"),
              QStringList({"Schema repaired, added: integrations, Address.Latitude, "
                           "sync_outbox_integration_insert, sync_outbox_integration_update, "
                           "sync_outbox_integration_delete, sync_outbox_pending, sync_outbox_row, "
                           "sync_remote_id_integration, account_move_line_account, "
                           "-sync_outbox_product_update"}));
    // The outbox triggers' question, whether the row already waits, reads that index.
    QStringList plan;
    // COVERING means that the question is answered from the index alone, without reading the
    // outbox's rows. That holds only while the index has all four columns the condition uses.
    for (const SqlRow& step : await(db().select(
             "EXPLAIN QUERY PLAN SELECT 1 FROM SyncOutbox WHERE SyncKey = 'address' AND "
             "\"RowID\" = 7 AND Operation = 'upsert' AND Claimed = 0")))
        plan.append(step["detail"].toString());
    EXPECT_EQ(plan.filter("USING COVERING INDEX sync_outbox_row").size(), 1)
        << plan.join(" | ").toStdString();
    // The tax returns' lines of a few accounts are found without reading the whole journal.
    plan.clear();
    // Here the index finds the rows and the amount is then read from the table, so the plan says
    // USING INDEX without COVERING.
    for (const SqlRow& step :
         await(db().select("EXPLAIN QUERY PLAN SELECT \"Debit\" FROM \"AccountMoveLine\" WHERE "
                           "\"Account\" IN ('4456', '4457')")))
        plan.append(step["detail"].toString());
    EXPECT_EQ(plan.filter("USING INDEX account_move_line_account").size(), 1)
        << plan.join(" | ").toStdString();
    EXPECT_EQ(namesOf("trigger"), expectedNames(SchemaEntityKind::Trigger));
    EXPECT_EQ(namesOf("index"), expectedNames(SchemaEntityKind::Index));
    // A second repair finds nothing to do and returns an empty list; one that kept reporting the
    // same gap would run again at every opening.
    EXPECT_TRUE(await(db().repairSchema()).isEmpty());
    EXPECT_TRUE(backups().isEmpty());
}

// A file from a later schema cannot be taken back by upgrade steps, so it is replaced by a new,
// seeded one. The copy has to be complete, with its rows and its version number, since it is the
// only place where the old data remains.
TEST_F(SchemaLifecycleTest, ANewerVersionIsResetAfterACopyIsKept) {
    {
        RawFile raw;
        raw.exec("CREATE TABLE Future (x TEXT)");
        raw.exec("INSERT INTO Future VALUES ('kept')");
        // One above the current version, written relative to the constant so that the case stays
        // valid when the schema moves on.
        raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion + 1));
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'Future'"), "0");
    EXPECT_NE(raw.value("SELECT count(*) FROM Tax"), "0");
    ASSERT_EQ(backups().size(), 1);
    RawFile copy(QDir(support.path()).filePath(backups()[0]));
    EXPECT_EQ(copy.value("SELECT x FROM Future"), "kept");
    EXPECT_EQ(copy.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion + 1));
    // The log names the copy exactly once, so whoever reads it can find the kept file.
    EXPECT_EQ(logCapture.captured().filter(backups()[0]).size(), 1);
}

// SQLite gives 0 as the version of a file in which none was set, which is also what an empty new
// file has. The table makes the difference: with one present the file is copied first, while the
// new file in the test of creation leaves no copy.
TEST_F(SchemaLifecycleTest, AFileWithTablesButNoVersionIsCopiedBeforeItIsCreatedAgain) {
    {
        RawFile raw;
        raw.exec("CREATE TABLE Partner (ID INTEGER PRIMARY KEY, CompanyName TEXT)");
        raw.exec("INSERT INTO Partner VALUES (1, 'kept')");
    }
    openThroughApp();
    ASSERT_EQ(backups().size(), 1);
    RawFile copy(QDir(support.path()).filePath(backups()[0]));
    EXPECT_EQ(copy.value("SELECT CompanyName FROM Partner"), "kept");
    RawFile raw;
    EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    // Partner is made anew and empty. The old row is not carried over and remains only in the
    // copy.
    EXPECT_EQ(raw.value("SELECT count(*) FROM Partner"), "0");
}

// The file claims the current version, so no step runs and it is the repair that meets the view.
// Unlike a failed upgrade, which leaves the file alone and fails the opening, this ends in a reset
// and the opening succeeds.
TEST_F(SchemaLifecycleTest, AFailedRepairResetsTheFileAfterACopyIsKept) {
    {
        RawFile raw;
        raw.exec("CREATE VIEW \"Address\" AS SELECT 1 AS ID");
        raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion));
    }
    SchemaLogCapture logCapture;
    openThroughApp();
    // Filtered twice because the error's own text stands between the two fixed parts and is not
    // pinned here.
    EXPECT_EQ(logCapture.captured()
                  .filter("Schema repair failed (")
                  .filter("): resetting the local database")
                  .size(),
              1);
    RawFile raw;
    EXPECT_EQ(raw.value("SELECT type FROM sqlite_master WHERE name = 'Address'"), "table");
    EXPECT_NE(raw.value("SELECT count(*) FROM Country"), "0");
    EXPECT_EQ(backups().size(), 1);
}

// Runs the reset on an open database, reads from the statement log that it was one transaction,
// and then checks that the same connection still works and that a copy is made only on request.
TEST_F(SchemaLifecycleTest, AResetRebuildsAndReseedsEverythingWithForeignKeysOn) {
    openThroughApp();
    await(db().execute(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES ('Sonatrach')")));
    await(db().execute(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES ('Cevital')")));
    const QString taxes =
        await(db().select(QStringLiteral("SELECT count(*) AS n FROM Tax")))[0].at(0).toString();

    // Cleared so that the positions found below count from the start of the reset and not from the
    // first opening.
    log.clear();
    await(db().resetLocalData());
    // Drop, create and seed are one transaction: a crash cannot leave half a schema.
    const qsizetype begin = log.indexOf(QStringLiteral("begin"));
    // Stays at -1 until the first commit line is found, which also ends the loop; a reset without
    // a commit therefore fails the assertion that it comes after begin.
    qsizetype commit = -1;
    for (qsizetype i = 0; i < log.size() && commit < 0; ++i)
        if (log[i].startsWith("Running commit")) commit = i;
    ASSERT_GE(begin, 0);
    ASSERT_GT(commit, begin);
    EXPECT_EQ(log.count(QStringLiteral("begin")), 1);
    // Each line that drops, creates or inserts must lie strictly between the two positions. With
    // begin at 3 and commit at 900, a CREATE at 901 would fail, since it would be outside the
    // transaction.
    for (qsizetype i = 0; i < log.size(); ++i) {
        const bool write = log[i].startsWith("Running DROP") ||
                           log[i].startsWith("Running CREATE") ||
                           log[i].startsWith("Running INSERT");
        if (write) {
            EXPECT_TRUE(i > begin && i < commit) << log[i].toStdString();
        }
    }
    auto count = [&](const char* sql) {
        return await(db().select(QString::fromLatin1(sql)))[0].at(0).toString();
    };
    EXPECT_EQ(count("SELECT count(*) FROM Partner"), "0");
    EXPECT_EQ(count("SELECT count(*) FROM Tax"), taxes);
    // Entries for taxes are tolerated in the outbox after a reset, while the test of a new file
    // expects none at all.
    EXPECT_EQ(count("SELECT count(*) FROM SyncOutbox WHERE SyncKey <> 'tax'"), "0");
    EXPECT_EQ(count("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    EXPECT_EQ(count("PRAGMA foreign_keys"), "1");
    EXPECT_EQ(
        await(db().insert(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES ('Naftal')"))),
        1);
    // Without an argument the reset keeps no copy; one appears only when KeepCopy::Yes is passed,
    // as below.
    EXPECT_TRUE(backups().isEmpty());

    await(db().resetLocalData(AppDatabase::KeepCopy::Yes));
    EXPECT_EQ(backups().size(), 1);
}

// A file that SQLite cannot read at all is kept aside byte for byte, emptied and built anew;
// the rebuild is recorded for the user and logged with both paths.
TEST_F(SchemaLifecycleTest, AFileThatIsNoDatabaseOrIsCutShortIsCopiedAsideAndRebuilt) {
    openThroughApp();
    await(service.close());
    QFile real(PlatformInterface::databasePath());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    // Read after the close, because SQLite folds the write-ahead log into the main file when the
    // last connection goes. Read earlier, these bytes could lack the newest pages.
    const QByteArray whole = real.readAll();
    real.close();
    // Makes sure that the file is large enough for its first half to be a real fragment, with a
    // valid start and many pages missing.
    ASSERT_GT(whole.size(), 64 * 1024);

    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    // The text does not begin with SQLite's signature, so the file is no database at all. The
    // other two keep the valid header, whose length is 100 bytes, but lack the pages it speaks of,
    // so SQLite calls them malformed.
    const QList<Case> cases{
        {"text", QByteArray("not a database, only text: ").repeated(40), "file is not a database"},
        {"cut short", whole.left(whole.size() / 2), "database disk image is malformed"},
        {"header only", whole.left(100), "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy of the case before, so that finding exactly one further down speaks of
        // this case alone.
        for (const QString& name : backups()) QFile::remove(QDir(support.path()).filePath(name));
        QFile file(PlatformInterface::databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // A journal left beside a damaged file must not be played back into the new one.
        QFile journal(PlatformInterface::databasePath() + "-journal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, 'j'));
        journal.close();

        SchemaLogCapture logCapture;
        QList<DatabaseRebuild> told;
        // Set before the opening, so that the notice is there when the rebuild happens during the
        // first statement.
        db().setRebuildNotice([&told](const DatabaseRebuild& rebuild) { told.append(rebuild); });
        openThroughApp();
        EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA user_version")))[0].at(0).toInt(),
                  AppDatabase::kSchemaVersion);
        EXPECT_GT(await(db().select(QStringLiteral("SELECT count(*) FROM Tax")))[0].at(0).toInt(),
                  0);
        EXPECT_EQ(await(db().insert(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES "
                                                   "('Sonatrach')"))),
                  1);
        ASSERT_EQ(backups().size(), 1);
        const QString copyPath = QDir(support.path()).filePath(backups()[0]);
        QFile copy(copyPath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.content);
        // One record in every round, although the rounds share one service: the test counts on the
        // close at the end of each round to leave no record for the next.
        ASSERT_EQ(db().rebuilds().size(), 1);
        EXPECT_TRUE(db().rebuilds()[0].reason.contains(QLatin1String(c.reason)))
            << db().rebuilds()[0].reason.toStdString();
        EXPECT_EQ(db().rebuilds()[0].path, PlatformInterface::databasePath());
        EXPECT_EQ(db().rebuilds()[0].copyPath, copyPath);
        EXPECT_EQ(logCapture.captured()
                      .filter(PlatformInterface::databasePath() + " was copied to " + copyPath)
                      .size(),
                  1);
        // Whoever tells the user hears of the rebuild once, with the copy; one who asks later
        // hears of it too.
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].copyPath, copyPath);
        // Registered after the rebuild and checked with no statement in between, so the notice has
        // to be called at once with what is already recorded.
        QList<DatabaseRebuild> late;
        db().setRebuildNotice([&late](const DatabaseRebuild& rebuild) { late.append(rebuild); });
        ASSERT_EQ(late.size(), 1);
        EXPECT_EQ(late[0].reason, told[0].reason);
        // Both notices hold references to lists that are local to this round, so the last one is
        // taken off before they go out of scope.
        db().setRebuildNotice(nullptr);
        await(service.close());
    }
}

#if defined(Q_OS_UNIX)
// Without a copy the damaged file is left as it is and the opening fails. The copy is made
// impossible by a file-size limit of the process, which binds the superuser too.
TEST_F(SchemaLifecycleTest, ADamagedFileThatCannotBeCopiedIsLeftAlone) {
    // 300 bytes, well over the limit of 64 set below, so writing the copy is bound to stop
    // half-way.
    const QByteArray garbage = QByteArray("not a database ").repeated(20);
    QFile file(PlatformInterface::databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays, which is what lets the process raise the
    // soft limit again afterwards without special rights.
    small.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // fails with an error instead, and the application can report it.
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        openThroughApp();
        ADD_FAILURE() << "opened without a copy";
    } catch (const AppException& error) {
        EXPECT_TRUE(error.message().startsWith("Failed to keep a copy of the database"))
            << error.what();
    }
    // The limit is lifted before the signal gets its former handling back; in the other order, a
    // write in between could end the test run.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, handler);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Neither emptied nor partly overwritten: as no copy could be made, the damaged bytes are
    // still where they were, and no rebuild is recorded.
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_TRUE(db().rebuilds().isEmpty());
}
#endif

#if defined(Q_OS_UNIX)
// The file, every journal SQLite writes beside it and the kept copies are the user's only.
TEST_F(SchemaLifecycleTest, TheFileItsJournalsAndItsCopiesAreTheUsersOnly) {
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    auto modeOf = [](const QString& path) {
        // Qt keeps separate digits for the owner, the current user, the group and others. The mask
        // leaves out the current user's, which would otherwise repeat the owner's: 0x6644 becomes
        // 0x6044, and a file for the owner alone gives 0x6000.
        return QFile::permissions(path) & QFileDevice::Permissions(0x7077);
    };
    // A file left readable by others by an older version is restricted at the next opening.
    {
        // A table without a version, so the opening below also keeps a copy of this file; that is
        // the second of the two copies counted further down.
        RawFile raw;
        raw.exec("CREATE TABLE Old (x)");
    }
    QFile::setPermissions(PlatformInterface::databasePath(), QFileDevice::Permissions(0x6644));
    // So is a copy an older version kept, and nothing else of the folder.
    const QString oldCopy = QDir(support.path()).filePath("kordavel.sqlite.20250101T000000Z.bak");
    // Ends in .bak but does not carry the database's name, so its permissions must be the same
    // after the opening as before.
    const QString other = QDir(support.path()).filePath("notes.bak");
    for (const QString& path : {oldCopy, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QFile::setPermissions(path, QFileDevice::Permissions(0x6644));
    }
    openThroughApp();
    EXPECT_EQ(modeOf(PlatformInterface::databasePath()), ownerOnly);
    EXPECT_EQ(modeOf(oldCopy), ownerOnly);
    EXPECT_EQ(modeOf(other), QFileDevice::Permissions(0x6044));
    // The older version's copy and the one this opening kept.
    ASSERT_EQ(backups().size(), 2);
    for (const QString& name : backups())
        EXPECT_EQ(modeOf(QDir(support.path()).filePath(name)), ownerOnly) << name.toStdString();

    // The write-ahead log the file is opened with, and the rollback journal.
    await(db().execute(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES ('y')")));
    EXPECT_EQ(modeOf(PlatformInterface::databasePath() + "-wal"), ownerOnly);
    EXPECT_EQ(modeOf(PlatformInterface::databasePath() + "-shm"), ownerOnly);
    // Leaves write-ahead logging, in which SQLite writes no file ending in -journal, so that the
    // rollback journal can be examined too.
    await(db().execute(QStringLiteral("PRAGMA journal_mode = DELETE")));
    QFileDevice::Permissions journal;
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO Partner (CompanyName) VALUES ('x')"));
        // Read inside the transaction, after its first write, because in this mode SQLite deletes
        // the journal at the commit; after the await there would be no file to ask about.
        journal = modeOf(PlatformInterface::databasePath() + "-journal");
    }));
    EXPECT_EQ(journal, ownerOnly);
    await(db().resetLocalData(AppDatabase::KeepCopy::Yes));
    for (const QString& name : backups())
        EXPECT_EQ(modeOf(QDir(support.path()).filePath(name)), ownerOnly) << name.toStdString();
}
#endif

// Each automatic reset that keeps a copy is recorded for the user; a fresh file is not.
TEST_F(SchemaLifecycleTest, ResetsThatKeepACopyAreRecordedForTheUser) {
    openThroughApp();
    EXPECT_TRUE(db().rebuilds().isEmpty());
    await(service.close());
    {
        RawFile raw;
        // Has to stay above the schema version of the application: only a newer file is reset with
        // this reason, while an older one would be upgraded and leave no record.
        raw.exec("PRAGMA user_version = 42");
    }
    openThroughApp();
    ASSERT_EQ(db().rebuilds().size(), 1);
    EXPECT_EQ(db().rebuilds()[0].reason, "schema version 42");
    // value(0) gives an empty name when there is no copy, so the comparison fails cleanly instead
    // of reading past the end of the list.
    EXPECT_EQ(QDir(support.path()).filePath(backups().value(0)), db().rebuilds()[0].copyPath);
}

TEST_F(SchemaLifecycleTest, DropEverythingLeavesNoTableTriggerOrView) {
    openThroughApp();
    // A view that the schema does not declare, so that dropping only the declared entities would
    // not be enough.
    await(db().execute(QStringLiteral("CREATE VIEW Everything AS SELECT * FROM Tax")));
    await(db().dropEverything());
    RawFile raw;
    // Names beginning with sqlite_ are left out because SQLite keeps such tables itself, for
    // instance sqlite_sequence for AUTOINCREMENT, and does not let them be dropped.
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), "0");
    // The same connection enforces foreign keys on the tables made after the drop.
    EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA foreign_keys")))[0].at(0).toInt(), 1);
    await(db().execute(QStringLiteral("CREATE TABLE Parent (ID INTEGER PRIMARY KEY)")));
    await(db().execute(QStringLiteral(
        "CREATE TABLE Child (ID INTEGER PRIMARY KEY, parent_ID INTEGER REFERENCES Parent(ID))")));
    // Parent is empty, so 7 refers to nothing. The extended code tells this refusal from those of
    // other constraints, such as a NOT NULL column.
    EXPECT_EQ(test::sqliteFailureOf([&] {
                  await(db().execute(QStringLiteral("INSERT INTO Child (parent_ID) VALUES (7)")));
              }),
              SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_EQ(raw.value("SELECT count(*) FROM Child"), "0");
}

// The setting belongs to the connection and is not stored in the file, so each opening has to
// switch it on again; without that, a restart would quietly accept rows that refer to nothing.
TEST_F(SchemaLifecycleTest, ForeignKeysAreEnforcedAfterARestart) {
    openThroughApp();
    reopen();
    EXPECT_EQ(await(db().select(QStringLiteral("PRAGMA foreign_keys")))[0].at(0).toInt(), 1);
    // The same insert is tried twice: 'ZZ' is no seeded country and is refused, while 'DZ' is one
    // and goes through, so the refusal comes from the reference and not from the rest of the row.
    EXPECT_EQ(test::sqliteFailureOf([&] {
                  await(db().execute(QStringLiteral(
                      "INSERT INTO Address (Address1, Country_ID) VALUES ('x', 'ZZ')")));
              }),
              SQLITE_CONSTRAINT_FOREIGNKEY);
    await(db().execute(
        QStringLiteral("INSERT INTO Address (Address1, Country_ID) VALUES ('x', 'DZ')")));
}

// Four pieces lie between the semicolons: the CREATE, an INSERT behind a #, one of blanks only and
// a last INSERT with no semicolon after it. The first and the last run. Had the # line run as
// well, there would be a second row with 9; had the unclosed end been lost, there would be none.
TEST_F(SchemaLifecycleTest, ASeedTextRunsItsStatementsAndSkipsCommentsAndBlanks) {
    openThroughApp();
    await(db().initDb(
        QStringLiteral("CREATE TABLE Seeded (x INTEGER);\n# INSERT INTO Seeded VALUES (9)"
                       ";\n  \n\t;\n  INSERT INTO Seeded VALUES (1)")));
    const SqlRows rows = await(db().select(QStringLiteral("SELECT x FROM Seeded")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].at(0).toInt(), 1);
}

}  // namespace
}  // namespace kordavel::test
