/*
 * Checks the sync configurations of files, addresses, taxes, account moves and move lines against
 * a real database. Rows are inserted with SQL, turned into their pushed record with wireOf, and
 * pulled records are written back with apply; the resulting columns are then read with SQL. A
 * second database, deviceB, shows that references cross as server ids and not as local ones.
 * Parents have to be applied before the rows that point to them, so the order of statements inside
 * a test matters.
 */
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/sync_service/tables/sync_tables_fixture.h"
#include "tests/support/test_paths.h"

#include <QFile>

namespace kordavel {
namespace {

using CoreSyncConfigsTest = test::SyncTablesFixture;

// A file that cannot be opened yields a text naming it, so the comparison fails with the file's
// name in the message instead of an empty value. Trimming lets the expected files end in a
// newline, which the compact record does not have.
QString expectedWire(const QString& name) {
    QFile file(test::sourceDir() + "/tests/core/services/sync_service/tables/wire/" + name);
    if (!file.open(QIODevice::ReadOnly)) return "unreadable " + name;
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A row on device A, its record against the expected file, the record applied on device B, and
// B's row sent back as the same record: every column crosses both ways.
TEST_F(CoreSyncConfigsTest, EveryCoreTableRoundTripsBetweenTwoDevices) {
    struct Case {
        const SyncTableConfig& (*config)();
        const char* sqlTable;
        const char* file;
        const char* insert;
    };
    // The move has to stand before its line. The line refers to local ID 500, and on device B it
    // can be applied once the move it names by server id is already there.
    const Case cases[] = {
        {fileSyncConfig, "File", "file.json",
         "INSERT INTO \"File\" (\"Remote_ID\", \"fileId\", \"title\", \"content\", \"mime\") "
         "VALUES ('4', '5f0c8a52-3c1e-4b8e-9d61-0c4f2a1d7e11', 'logo.png', "
         "X'89504E470D0A1A0A', 'image/png')"},
        {addressSyncConfig, "Address", "address.json",
         "INSERT INTO \"Address\" (\"Remote_ID\", \"Address1\", \"City\", \"State\", "
         "\"Country_ID\", \"PostalCode\", \"Latitude\", \"Longitude\") VALUES ('31', '12 rue "
         "Didouche Mourad', 'Alger', 'Alger', 'DZ', '16000', 36.75, 3.05)"},
        {taxSyncConfig, "Tax", "tax.json",
         "INSERT INTO \"Tax\" (\"Remote_ID\", \"Name\", \"TaxType\", \"Calculator_class\", "
         "\"Data\") VALUES ('8', 'TVA 19%', 'selling', 'fixed', '{\"rate\":19}')"},
        {accountMoveSyncConfig, "AccountMove", "account_move.json",
         "INSERT INTO \"AccountMove\" (\"ID\", \"Remote_ID\", \"Reference\", \"Journal\", "
         "\"creationTime\", \"updatedTime\", \"Source_type\") VALUES (500, '51', "
         "'FAC/2024/0007', 'VTE', '2024-03-01T13:05:00.000Z', '2024-03-02T08:00:00.000Z', "
         "'CAPITAL_INJECTION')"},
        {accountMoveLineSyncConfig, "AccountMoveLine", "account_move_line.json",
         "INSERT INTO \"AccountMoveLine\" (\"Remote_ID\", \"Account\", \"AccountMove_ID\", "
         "\"Debit\", \"Sold\") VALUES ('77', '411', 500, '1190.50', '-0.05')"},
    };
    AppDatabase& b = deviceB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The returned local id is what wireOf looks up; for the move it is the 500 given in the
        // statement, for the others the database picks it.
        const qint64 id = test::await(db().insert(c.insert));
        const QString wire = wireOf(db(), c.config(), id);
        // The move gets its own path because its expected file holds a local time. Building 14:05
        // in the zone of the machine running the test keeps the file valid in whatever zone that
        // is; the inserted 13:05 UTC would match it just where local time is one hour ahead.
        if (QString(c.sqlTable) == "AccountMove") {
            // Stored in UTC, a local wall-clock time travels without a zone designator.
            test::await(
                db().execute("UPDATE \"AccountMove\" SET \"creationTime\" = ? WHERE \"ID\" = ?",
                             QDateTime(QDate(2024, 3, 1), QTime(14, 5), Qt::LocalTime), id));
            EXPECT_EQ(wireOf(db(), c.config(), id), expectedWire(c.file));
        } else {
            EXPECT_EQ(wire, expectedWire(c.file));
        }
        // B receives the expected file and not the record computed above, so a mistake in writing
        // on A cannot be cancelled out by the same mistake in reading on B.
        apply(b, c.config(), expectedWire(c.file));
        // The record carries its id as a JSON number while Remote_ID is matched as text, hence the
        // way through a variant: the number 4 becomes "4".
        const QString remote = QJsonDocument::fromJson(expectedWire(c.file).toUtf8())
                                   .object()
                                   .value("id")
                                   .toVariant()
                                   .toString();
        const std::optional<qint64> onB = localIdOn(b, c.sqlTable, remote);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(onB.has_value());
        // Local ids on B may differ from those on A, so equal records mean that references were
        // translated to B's ids on the way in and back to server ids on the way out.
        EXPECT_EQ(wireOf(b, c.config(), *onB), expectedWire(c.file));
    }
    // Reads the stored time itself, because the record comparison alone would also pass if reading
    // and writing shifted the time by opposite amounts. B holds the single move applied above.
    const SqlRows moves = test::await(b.select("SELECT \"creationTime\" FROM \"AccountMove\""));
    EXPECT_EQ(sql::parseDateTime(moves.first()["creationTime"].toString()).toLocalTime().time(),
              QTime(14, 5));
}

// A NULL Remote_ID leaves the "id" key out, while a Remote_ID that is no integer, such as "abc",
// keeps the key with a null value. Comparing the start of the record is enough, as the id comes
// first and address1 follows it.
TEST_F(CoreSyncConfigsTest, ARowNeverPushedTravelsWithoutIdAndAnOddIdAsNull) {
    const qint64 fresh = addAddress("Rue A", std::nullopt);
    const qint64 odd = addAddress("Rue B", "abc");
    EXPECT_TRUE(wireOf(db(), addressSyncConfig(), fresh).startsWith("{\"address1\":\"Rue A\""));
    EXPECT_TRUE(wireOf(db(), addressSyncConfig(), odd).startsWith("{\"id\":null,\"address1\""));
}

// A pulled record replaces the whole row: keys it lacks are reset instead of being left as they
// were. Here the record has just an id and a latitude, so Address1 goes from "Rue A" to the empty
// text and City from "Blida" to NULL.
TEST_F(CoreSyncConfigsTest, APulledAddressFillsMissingKeysWithTheColumnDefaults) {
    const qint64 id = addAddress("Rue A", "3");
    test::await(db().execute("UPDATE \"Address\" SET \"City\" = 'Blida' WHERE \"ID\" = ?", id));
    apply(db(), addressSyncConfig(), R"({"id": 3, "latitude": 36})");
    const SqlRow row =
        test::await(db().select("SELECT * FROM \"Address\" WHERE \"ID\" = ?", id)).first();
    EXPECT_EQ(row["Address1"].toString(), "");
    EXPECT_TRUE(row["City"].isNull());  // a pulled write keeps no local value
    // The JSON integer 36 is accepted for a real column; the text "36" is refused below.
    EXPECT_EQ(row["Latitude"].toDouble(), 36.0);
    // Server id 3 was already held by the local row, so the pull updated it and added none.
    EXPECT_EQ(count(db(), "Address"), 1);

    // Kinds are not converted: a text for a number, a number for a text and a text for the
    // record's own id each raise an error.
    EXPECT_THROW(apply(db(), addressSyncConfig(), R"({"id": 3, "latitude": "36"})"),
                 SyncRecordError);
    EXPECT_THROW(apply(db(), addressSyncConfig(), R"({"id": 3, "city": 16})"), SyncRecordError);
    EXPECT_THROW(apply(db(), addressSyncConfig(), R"({"id": "3"})"), SyncRecordError);
}

// A local tax created before the first contact with the server should not appear twice. When its
// content equals the pulled tax and it has no server id, it takes over the pulled id; otherwise
// the pulled tax becomes a second row. The cases vary type, data and existing link, while name and
// calculator class stay equal.
TEST_F(CoreSyncConfigsTest, APulledTaxAdoptsOnlyAnEqualLocalTaxWithoutServerId) {
    struct Case {
        const char* name;
        const char* localType;
        const char* localData;  // nullptr: NULL
        const char* localRemote;
        const char* record;
        // True when the local row ends up holding server id 9, false when a new row does.
        bool adopted;
    };
    // The type is compared after it has been read: "vat" and a missing type both become others, so
    // they match a local others tax. NULL data equals NULL data and nothing else, so "{}" against
    // null is a difference.
    const Case cases[] = {
        {"equal content, never pushed", "selling", "{}", nullptr,
         R"({"id": 9, "name": "T", "tax_type": "selling", "calculator_class": "c", "data": "{}"})",
         true},
        {"an unknown type reads as others", "others", "{}", nullptr,
         R"({"id": 9, "name": "T", "tax_type": "vat", "calculator_class": "c", "data": "{}"})",
         true},
        {"a missing type reads as others", "others", "{}", nullptr,
         R"({"id": 9, "name": "T", "calculator_class": "c", "data": "{}"})", true},
        {"null data adopts only null data", "selling", "{}", nullptr,
         R"({"id": 9, "name": "T", "tax_type": "selling", "calculator_class": "c", "data": null})",
         false},
        {"null data, null local data", "selling", nullptr, nullptr,
         R"({"id": 9, "name": "T", "tax_type": "selling", "calculator_class": "c"})", true},
        {"another type", "others", "{}", nullptr,
         R"({"id": 9, "name": "T", "tax_type": "selling", "calculator_class": "c", "data": "{}"})",
         false},
        {"already linked to server tax 5", "selling", "{}", "5",
         R"({"id": 9, "name": "T", "tax_type": "selling", "calculator_class": "c", "data": "{}"})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database already contains seeded taxes, and the previous case leaves a row with
        // server id 9. Either would spoil the lookup and the row count below.
        test::await(db().execute("DELETE FROM \"Tax\""));
        // A nullptr in the case becomes an empty optional, which is bound as SQL NULL and not as
        // an empty text.
        const qint64 local = test::await(db().insert(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Calculator_class\", \"Data\", "
            "\"Remote_ID\") VALUES ('T', ?, 'c', ?, ?)",
            QString(c.localType), c.localData ? std::optional<QString>(c.localData) : std::nullopt,
            c.localRemote ? std::optional<QString>(c.localRemote) : std::nullopt));
        apply(db(), taxSyncConfig(), c.record);
        // Compares an optional with a plain id, so the result is false both when another row holds
        // id 9 and when none does. The count that follows tells these apart: 2 rows mean the
        // pulled tax was inserted.
        EXPECT_EQ(localIdOn(db(), "Tax", "9") == local, c.adopted);
        EXPECT_EQ(count(db(), "Tax"), c.adopted ? 1 : 2);
        // Refusing the adoption must also leave the old link alone: the local row still answers to
        // server id 5.
        if (c.localRemote) {
            EXPECT_EQ(localIdOn(db(), "Tax", c.localRemote), local);
        }
    }
    // Looks at the row the last case inserted beside the linked one, so this check depends on that
    // case staying last and carrying the type selling.
    const SqlRows stored =
        test::await(db().select("SELECT \"TaxType\" FROM \"Tax\" WHERE \"Remote_ID\" = '9'"));
    EXPECT_EQ(stored.first()["TaxType"].toString(), "selling");
    EXPECT_THROW(apply(db(), taxSyncConfig(), R"({"id": 10, "name": 5})"), SyncRecordError);
}

// The fileId identifies a file across devices. When it is already held locally, the pull writes
// the server id into that row and ignores the title and content sent along, so local bytes are not
// overwritten.
TEST_F(CoreSyncConfigsTest, APulledFileHeldUnderItsFileIdOnlyRecordsTheServerId) {
    test::await(
        db().execute("INSERT INTO \"File\" (\"fileId\", \"title\", \"content\") VALUES "
                     "('f-1', 'mine', X'0102')"));
    apply(db(), fileSyncConfig(),
          R"({"id": 40, "file_id": "f-1", "title": "theirs", "content": "AwQ="})");
    const SqlRow kept =
        test::await(db().select("SELECT * FROM \"File\" WHERE \"fileId\" = 'f-1'")).first();
    EXPECT_EQ(kept["Remote_ID"].toString(), "40");
    EXPECT_EQ(kept["title"].toString(), "mine");
    EXPECT_EQ(kept["content"].toByteArray(), QByteArray("\x01\x02", 2));

    // An unknown fileId inserts a row, and null content is accepted and stored as NULL.
    apply(db(), fileSyncConfig(), R"({"id": 41, "file_id": "f-2", "content": null})");
    const SqlRow added =
        test::await(db().select("SELECT * FROM \"File\" WHERE \"fileId\" = 'f-2'")).first();
    EXPECT_EQ(added["Remote_ID"].toString(), "41");
    EXPECT_TRUE(added["content"].isNull());

    // A file without a usable file_id cannot be matched, so missing, null and numeric values are
    // refused. Content has to be strict base64: "AwQ" fails for want of the padding that "AwQ="
    // has above.
    for (const char* bad : {R"({"id": 42, "title": "x"})", R"({"id": 42, "file_id": null})",
                            R"({"id": 42, "file_id": 7})",
                            R"({"id": 42, "file_id": "f-3", "content": "not base64!"})",
                            R"({"id": 42, "file_id": "f-3", "content": "AwQ"})"}) {
        EXPECT_THROW(apply(db(), fileSyncConfig(), bad), SyncRecordError) << bad;
    }
    // Just f-1 and f-2 remain: none of the refused records left a row behind.
    EXPECT_EQ(count(db(), "File"), 2);
}

// Separates two lines without a parent id to send. One has a move that the server does not know
// yet and is held back; the other has no move and travels with an explicit null.
TEST_F(CoreSyncConfigsTest, AMoveLineWaitsForItsMoveAndNeverTravelsUnlinked) {
    const qint64 move = test::await(db().insert(
        "INSERT INTO \"AccountMove\" (\"Journal\", \"Reference\") VALUES ('VTE', 'x')"));
    const qint64 line = test::await(db().insert(
        "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\") VALUES "
        "('411', ?, '10')",
        move));
    const qint64 orphan = test::await(db().insert(
        "INSERT INTO \"AccountMoveLine\" (\"Account\", \"Debit\") VALUES ('411', '10')"));
    // The move's Remote_ID is still NULL. Sending the line now would lose its link, so toWire
    // returns no record and wireOf reports "held".
    EXPECT_EQ(wireOf(db(), accountMoveLineSyncConfig(), line), "held");
    EXPECT_EQ(wireOf(db(), accountMoveLineSyncConfig(), orphan),
              R"({"account":"411","account_move_id":null,"debit":"10","credit":null,"sold":null})");
    test::await(
        db().execute("UPDATE \"AccountMove\" SET \"Remote_ID\" = '61' WHERE \"ID\" = ?", move));
    // The line itself did not change; giving its move server id 61 was enough to release it. The
    // record still has no "id" key because the line has not been pushed.
    EXPECT_EQ(wireOf(db(), accountMoveLineSyncConfig(), line),
              R"({"account":"411","account_move_id":61,"debit":"10","credit":null,"sold":null})");
}

// A line that arrives before its move raises SyncParentMissingError and stores nothing. The very
// same record succeeds once move 99 has been applied, so a caller can keep it and try again.
TEST_F(CoreSyncConfigsTest, APulledLineWhoseMoveIsNotHereYetIsKeptForLater) {
    EXPECT_THROW(apply(db(), accountMoveLineSyncConfig(),
                       R"({"id": 7, "account": "411", "account_move_id": 99, "debit": 1500})"),
                 SyncParentMissingError);
    EXPECT_EQ(count(db(), "AccountMoveLine"), 0);
    apply(db(), accountMoveSyncConfig(), R"({"id": 99, "journal": "VTE"})");
    apply(db(), accountMoveLineSyncConfig(),
          R"({"id": 7, "account": "411", "account_move_id": 99, "debit": 1500})");
    const SqlRow row = test::await(db().select("SELECT * FROM \"AccountMoveLine\"")).first();
    // The column holds this device's local id of the move, not the 99 from the record.
    EXPECT_EQ(row["AccountMove_ID"].toLongLong(), *localIdOn(db(), "AccountMove", "99"));
    // An amount sent as a JSON number is stored as decimal text, and the missing credit becomes
    // NULL rather than zero.
    EXPECT_EQ(row["Debit"].toString(), "1500");
    EXPECT_TRUE(row["Credit"].isNull());

    // Malformed values are a different matter from a missing parent: "m99" can be no server id,
    // and "1,5" uses a comma, so both raise a record error.
    for (const char* bad : {R"({"id": 7, "account_move_id": "m99"})",
                            R"({"id": 7, "account_move_id": 99, "debit": "1,5"})"}) {
        EXPECT_THROW(apply(db(), accountMoveLineSyncConfig(), bad), SyncRecordError) << bad;
    }
}

// Source_id points to a row of a table chosen by Source_type, so it needs translating like a
// foreign key. Ticket sources are translated in both directions; for cash movements the local
// number is sent as it is and is not taken over when pulled.
TEST_F(CoreSyncConfigsTest, AMoveNamesItsSourceDocumentByItsServerId) {
    const qint64 ticket =
        test::await(db().insert("INSERT INTO \"Ticket\" (\"Payment_mode\", \"Ticket_state\") "
                                "VALUES ('cash', 'confirmed')"));
    const qint64 move = test::await(db().insert(
        "INSERT INTO \"AccountMove\" (\"Journal\", \"Source_type\", \"Source_id\") VALUES ('VTE', "
        "'TICKET_SALE', ?)",
        ticket));
    const qint64 cash = test::await(db().insert(
        "INSERT INTO \"AccountMove\" (\"Journal\", \"Source_type\", \"Source_id\") VALUES ('ESP', "
        "'CASH_MOVEMENT', 17)"));
    // As with a line and its move, the entry waits until the ticket has a server id.
    EXPECT_EQ(wireOf(db(), accountMoveSyncConfig(), move), "held");
    test::await(
        db().execute("UPDATE \"Ticket\" SET \"Remote_ID\" = '900' WHERE \"ID\" = ?", ticket));
    EXPECT_TRUE(wireOf(db(), accountMoveSyncConfig(), move)
                    .endsWith(R"("source_type":"TICKET_SALE","source_id":900})"));
    // No row 17 exists here and the number still travels, so a cash movement source neither holds
    // the move back nor is looked up.
    EXPECT_TRUE(wireOf(db(), accountMoveSyncConfig(), cash).endsWith(R"("source_id":17})"));

    // On another device the server id finds that device's copy of the ticket; a number it cannot
    // translate is never stored, so the journal's check of posted sources cannot match it against
    // a document of this device.
    AppDatabase& b = deviceB();
    const qint64 ticketOnB = test::await(b.insert(
        "INSERT INTO \"Ticket\" (\"Remote_ID\", \"Payment_mode\", \"Ticket_state\") VALUES "
        "('900', 'cash', 'confirmed')"));
    struct Case {
        const char* record;
        // The expected Source_id on B: B's own ticket id, or empty where NULL has to be stored.
        std::optional<qint64> stored;
    };
    // Sale and cancellation both resolve 900 to B's ticket. Server ticket 901 is unknown on B, yet
    // the move is stored with a NULL source instead of being refused, unlike a move line whose
    // parent is missing.
    const Case cases[] = {
        {R"({"id": 1, "journal": "VTE", "source_type": "TICKET_SALE", "source_id": 900})",
         ticketOnB},
        {R"({"id": 2, "journal": "VTE", "source_type": "TICKET_SALE_CANCEL", "source_id": 900})",
         ticketOnB},
        {R"({"id": 3, "journal": "VTE", "source_type": "TICKET_SALE", "source_id": 901})",
         std::nullopt},
        {R"({"id": 4, "journal": "ESP", "source_type": "CASH_MOVEMENT", "source_id": 17})",
         std::nullopt},
        {R"({"id": 5, "journal": "ESP", "source_type": "CASH_GAP", "source_id": null})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        apply(b, accountMoveSyncConfig(), c.record);
        const QString remote =
            QString::number(QJsonDocument::fromJson(c.record).object().value("id").toInteger());
        const SqlRow row =
            test::await(
                b.select("SELECT \"Source_id\" FROM \"AccountMove\" WHERE \"Remote_ID\" = ?",
                         remote))
                .first();
        // NULL has to be tested first, since toLongLong would turn it into 0 and make it look like
        // a stored id.
        EXPECT_EQ(row["Source_id"].isNull() ? std::nullopt
                                            : std::optional<qint64>(row["Source_id"].toLongLong()),
                  c.stored);
    }

    // This device's own entry coming back keeps its link even where the number cannot be read.
    test::await(
        db().execute("UPDATE \"AccountMove\" SET \"Remote_ID\" = '70' WHERE \"ID\" = ?", cash));
    // Record 70 finds the existing cash entry by its server id, and 17 survives. The same kind of
    // record with id 4 above had no row to find, so it was stored with NULL.
    apply(db(), accountMoveSyncConfig(),
          R"({"id": 70, "journal": "ESP", "source_type": "CASH_MOVEMENT", "source_id": 17})");
    EXPECT_EQ(
        test::await(db().select("SELECT \"Source_id\" FROM \"AccountMove\" WHERE \"ID\" = ?", cash))
            .first()["Source_id"]
            .toLongLong(),
        17);

    // A source id given as text is refused here, although the reading of foreign keys accepts
    // digits in a text.
    for (const char* bad :
         {R"({"id": 8, "journal": "XYZ"})", R"({"id": 8, "source_id": "17"})",
          R"({"id": 8, "creation_time": 5})", R"({"id": 8, "creation_time": "01/03/2024"})"}) {
        EXPECT_THROW(apply(b, accountMoveSyncConfig(), bad), SyncRecordError) << bad;
    }
    // The refused records share id 8, and none of them left a move on B.
    EXPECT_FALSE(localIdOn(b, "AccountMove", "8").has_value());
}

// Taxes seeded with a new database are not queued at once, because the server may already know
// them. The first pull links those it recognises; queueUnlinkedTaxes then queues the rest.
TEST_F(CoreSyncConfigsTest, SeededTaxesWaitForTheFirstPullInsteadOfTheOutbox) {
    EXPECT_GT(count(db(), "Tax"), 0);
    EXPECT_EQ(count(db(), "SyncOutbox"), 0);
    const SqlRow seeded =
        test::await(db().select("SELECT * FROM \"Tax\" ORDER BY \"ID\" LIMIT 1")).first();
    // The server knows the first seeded tax: the pull links it, and only the others are queued.
    QJsonObject record{{"id", 300},
                       {"name", seeded["Name"].toJsonValue()},
                       {"tax_type", seeded["TaxType"].toJsonValue()},
                       {"calculator_class", seeded["Calculator_class"].toJsonValue()},
                       {"data", seeded["Data"].toJsonValue()},
                       {"description", seeded["Description"].toJsonValue()}};
    const qint64 seededCount = count(db(), "Tax");
    // The SyncSuppress row exists just around the pulled write, and the whole sequence is one unit
    // of work. The outbox count at the end expects no entry for the tax linked here.
    session([&](SqlSession& s) {
        s.execute("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)");
        taxSyncConfig().applyPulled(s, record);
        s.execute("DELETE FROM \"SyncSuppress\"");
        return 0;
    });
    EXPECT_EQ(count(db(), "Tax"), seededCount);
    EXPECT_EQ(localIdOn(db(), "Tax", "300"), seeded["ID"].toLongLong());
    // With N seeded taxes, one is now linked and N - 1 are queued. The second call returns 0
    // because taxes already waiting in the outbox are not queued again.
    EXPECT_EQ(session([](SqlSession& s) { return queueUnlinkedTaxes(s); }), seededCount - 1);
    EXPECT_EQ(session([](SqlSession& s) { return queueUnlinkedTaxes(s); }), 0);
    EXPECT_EQ(count(db(), "SyncOutbox"), seededCount - 1);
}

}  // namespace
}  // namespace kordavel
