/*
 * Checks the table classes StockDelta, SampleRows and Integrations from the SQL text they produce
 * through to the rows read back from SQLite. The GeneratedTables suite works without a database,
 * building tables on a null pointer to look at text, validation, JSON and comparison, while
 * GeneratedTablesTest runs statements through the fixture's database. A value travels from
 * companion to column list to statement, then from result row to data object, and the tests pin
 * what happens at those joints. Much of the expected behaviour hangs on a companion slot being
 * absent, present with null, or present with a value. The database tests share the fixture's log,
 * which has to be cleared before entries are read by index.
 */
#include "core/errors/app_exception.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/tables/integrations.g.h"
#include "core/services/database/db_definition/tables/sample_row.g.h"
#include "core/services/database/db_definition/tables/stock_delta.g.h"
#include "tests/core/services/database/database_fixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

using namespace kordavel;
using kordavel::test::await;

namespace {

// The expected texts and the JSON number below are derived from this instant, so changing it means
// changing them too. It has no milliseconds, yet its stored text still ends in .000Z.
const QDateTime kCreated = QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);

Decimal dec(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// The quantity is given as 5.0000 on purpose: later checks expect it to equal 5 and to print as 5.
// Without an argument the row has a null remoteID, the case in which row, companion and JSON treat
// a null differently.
StockDeltaData delta(std::optional<QString> remoteID = std::nullopt) {
    return StockDeltaData{
        7, std::move(remoteID), 3, dec("5.0000"), dec("0.0000"), dec("-2.5"), kCreated};
}

// Keeps the order of the pairs, so comparisons against the result check column order as well as
// presence.
QStringList names(const ColumnValues& values) {
    QStringList result;
    for (const auto& entry : values) result.append(entry.first);
    return result;
}

// Tests that need no database use the separate suite name GeneratedTables, because GoogleTest
// requires the tests of one suite to share one fixture class.
class GeneratedTablesTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        // The base set-up has to come first, since the next line already uses db().
        DatabaseFixture::SetUp();
        await(db().execute(db().stockDelta().createTableStatement()));
        // Drops the entries made during set-up, so that log[0] is the first statement of the test
        // itself and an empty log proves that no SQL ran.
        log.clear();
    }
};

TEST(GeneratedTables, WriteTheCreateTableAndAddColumnTexts) {
    // A null database is enough here because building statement text does not touch a connection.
    StockDelta table(nullptr);
    EXPECT_EQ(
        table.createTableStatement(),
        "CREATE TABLE IF NOT EXISTS \"StockDelta\" (\"ID\" INTEGER NOT NULL PRIMARY KEY "
        "AUTOINCREMENT, \"Remote_ID\" TEXT, \"Product_ID\" INTEGER NOT NULL, \"Quantity_delta\" "
        "TEXT NOT NULL, \"Reserved_delta\" TEXT NOT NULL, \"Preview_delta\" TEXT NOT NULL, "
        "\"Created_at\" TEXT NOT NULL);");
    EXPECT_EQ(table.addColumnStatement(table.remoteID()),
              "ALTER TABLE \"StockDelta\" ADD COLUMN \"Remote_ID\" TEXT;");
    SampleRows sample(nullptr);
    // The foreign key clause is expected exactly as written here, without spaces around REFERENCES
    // or before ON, so tidying the spacing in the generator would break this check.
    EXPECT_TRUE(sample.createTableStatement().endsWith(
        "\"Code\" TEXT DEFAULT ('a)b' || upper('c')), CONSTRAINT fk_sample_parent FOREIGN "
        "KEY(Parent_ID)REFERENCES "
        "sample_rows(ID)ON UPDATE NO ACTION ON DELETE NO ACTION);"));
    EXPECT_EQ(sample.active().definition(), "\"Active\" INTEGER NOT NULL DEFAULT 0");
    EXPECT_EQ(sample.active().defaultExpression, "0");
    // A column that has a default may be left out of an insert even though it is NOT NULL; name
    // has none and must be given, and the id can be left to SQLite.
    EXPECT_FALSE(sample.active().requiredOnInsert);
    EXPECT_TRUE(sample.name().requiredOnInsert);
    EXPECT_FALSE(sample.id().requiredOnInsert);
    // The list holds pointers, so this compares addresses: primaryKey() must return the table's
    // own column object, not an equal copy.
    EXPECT_EQ(table.primaryKey(), QList<const ColumnInfo*>({&table.id()}));
}

TEST(GeneratedTables, RowsWriteNonNullFieldsAndBecomeCompanionsThatClearNothing) {
    const StockDeltaData row = delta();
    // Remote_ID is missing because the row's remoteID is null, and toColumns() leaves null fields
    // out instead of writing NULL.
    EXPECT_EQ(names(row.toColumns()),
              QStringList({"ID", "Product_ID", "Quantity_delta", "Reserved_delta", "Preview_delta",
                           "Created_at"}));
    EXPECT_EQ(row.toColumns().last().second.toString(), "2024-03-01T09:30:00.000Z");
    const StockDeltaCompanion companion = row.toCompanion();
    // The null field becomes an absent slot, not a present null. Using this companion in an update
    // therefore leaves an existing Remote_ID as it is.
    EXPECT_FALSE(companion.remoteID.present());
    EXPECT_TRUE(companion.productID.present());
    EXPECT_EQ(companion.toColumns(), row.toColumns());

    // Only remoteID present: only Remote_ID is written.
    const StockDeltaCompanion mark{.remoteID = QString("42")};
    EXPECT_EQ(names(mark.toColumns()), QStringList({"Remote_ID"}));
    // A present null is written as NULL.
    const StockDeltaCompanion cleared{.remoteID = std::optional<QString>()};
    // The size is asserted first because the next line indexes the list; a fatal failure here ends
    // the test before that access.
    ASSERT_EQ(cleared.toColumns().size(), 1);
    EXPECT_TRUE(cleared.toColumns()[0].second.isNull());

    // copyWith replaces what is given and keeps the rest.
    const StockDeltaCompanion changed =
        companion.copyWith({.remoteID = QString("1"), .productID = 9});
    EXPECT_EQ(changed.productID.value(), 9);
    EXPECT_EQ(changed.remoteID.value(), QString("1"));
    // This slot was not given to copyWith and still holds 5.0000, which compares equal to 5
    // because decimals compare by value, not by number of decimals.
    EXPECT_EQ(changed.quantityDelta.value(), 5);
    EXPECT_EQ(changed.copyWith({}), changed);
    EXPECT_NE(changed, companion);
}

TEST(GeneratedTables, ValidateIntegrityWithTheExactMessages) {
    StockDelta table(nullptr);
    // Product_ID is the one checked required column left out. The id is absent as well but is not
    // reported, since an insert may omit it.
    const StockDeltaCompanion noProduct{.quantityDelta = dec("1"),
                                        .reservedDelta = dec("0"),
                                        .previewDelta = dec("0"),
                                        .createdAt = kCreated};
    const VerificationResult failures = table.validateIntegrity(noProduct, true);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].field, "productID");
    EXPECT_EQ(failures[0].message, "This value was required, but isn't present");
    // The same companion passes as an update, and converted columns are never tested.
    EXPECT_TRUE(table.validateIntegrity(noProduct, false).isEmpty());
    // The three decimal columns are NOT NULL and absent here, yet no failure is reported. A
    // missing decimal is caught by SQLite when the statement runs, as the database test below
    // shows.
    EXPECT_TRUE(
        table.validateIntegrity(StockDeltaCompanion{.productID = 1, .createdAt = kCreated}, true)
            .isEmpty());
    // A present NULL in a NOT NULL column fails on insert and on update alike.
    const ColumnValues nulled{{"Product_ID", SqlValue()}};
    // Absence matters for inserts alone, but an explicit NULL would break the column in an update
    // too, so both modes must give the same first failure.
    for (bool inserting : {true, false}) {
        const VerificationResult result = table.verify(nulled, inserting);
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(result[0],
                  (IntegrityFailure{"productID",
                                    "This column is not nullable and doesn't have a "
                                    "default value. Null fields thus can't be inserted."}));
    }
}

TEST_F(GeneratedTablesTest, RefusesInvalidInsertsBeforeAnySqlAndLeavesConvertedColumnsToSqlite) {
    const StockDeltaCompanion noProduct{.quantityDelta = dec("1"),
                                        .reservedDelta = dec("0"),
                                        .previewDelta = dec("0"),
                                        .createdAt = kCreated};
    try {
        await(db().insertInto(db().stockDelta(), noProduct));
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "inserted";
    } catch (const InvalidDataException& error) {
        EXPECT_TRUE(error.message().startsWith("Sorry, StockDeltaCompanion("));
        EXPECT_TRUE(error.message().endsWith(
            " cannot be used for that because: \n• productID: This value was required, but isn't "
            "present\n"));
    }
    // An empty log shows that the exception came from the check made before the statement was run,
    // not from SQLite.
    EXPECT_TRUE(log.isEmpty());

    // Without quantityDelta the check passes and SQLite refuses the NOT NULL column.
    try {
        await(db().insertInto(db().stockDelta(), StockDeltaCompanion{.productID = 1,
                                                                     .reservedDelta = dec("0"),
                                                                     .previewDelta = dec("0"),
                                                                     .createdAt = kCreated}));
        FAIL() << "inserted";
    } catch (const SqliteException& error) {
        // The extended code carries the detail above the low byte: 19 for a constraint failure
        // plus 5 * 256 for NOT NULL gives 1299. The plain code 19 would not tell this apart from a
        // UNIQUE or foreign key failure.
        EXPECT_EQ(error.extendedCode(), 1299);  // SQLITE_CONSTRAINT_NOTNULL
    }
}

TEST_F(GeneratedTablesTest, InsertsUpdatesAndReadsRowsBack) {
    StockDelta& table = db().stockDelta();
    // insert() takes the columns that must be supplied as positional arguments; optional ones such
    // as remoteID go in a trailing companion, as the batch below does.
    const qint64 id = await(
        db().insertInto(table, StockDeltaCompanion::insert(3, dec("5.0000"), 0, 0, kCreated)));
    EXPECT_EQ(id, 1);
    // ID and Remote_ID are absent slots and so do not appear in the column list. Bound values are
    // logged as ***, so the log shows how many there were but not what they held.
    EXPECT_EQ(log[0],
              "Running INSERT INTO \"StockDelta\" (\"Product_ID\", \"Quantity_delta\", "
              "\"Reserved_delta\", \"Preview_delta\", \"Created_at\") VALUES (?, ?, ?, ?, ?) with "
              "[***, ***, ***, ***, ***]");

    // Marking it pushed changes that one column.
    EXPECT_EQ(await(db().updateWhere(table, {.remoteID = QString("900")}, "\"ID\" = ?", {id})), 1);
    const QList<StockDeltaData> rows = await(db().selectFrom(table));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (StockDeltaData{1, QString("900"), 3, 5, 0, 0, kCreated}));
    // Rows that compare equal must hash equal or they would be lost in hash containers. The
    // quantity was inserted as 5.0000 and is compared here with a row built from 5.
    EXPECT_EQ(qHash(rows[0]), qHash(StockDeltaData{1, QString("900"), 3, 5, 0, 0, kCreated}));
    EXPECT_NE(rows[0], delta());

    // An update with no slot present runs nothing.
    log.clear();
    // The condition 1 would match the stored row, so the result 0 comes from the empty companion.
    // An UPDATE with nothing after SET is not valid SQL, which is why the call has to stop before
    // building one.
    EXPECT_EQ(await(db().updateWhere(table, {}, "1")), 0);
    EXPECT_TRUE(log.isEmpty());

    // Insert returning the stored row, and an insert-or-update through "excluded".
    const StockDeltaData stored =
        await(db().insertReturning(table, StockDeltaCompanion::insert(4, 1, 2, 3, kCreated)));
    // The first insert took ID 1, so AUTOINCREMENT gives 2 here. The returned row must carry that
    // ID for the next step to conflict with it.
    EXPECT_EQ(stored.id, 2);
    EXPECT_EQ(stored.productID, 4);
    // The companion made from the stored row includes ID 2, so the insert collides with the
    // existing row and turns into an update of it, with the quantity changed from 1 to 8.
    await(db().insertOnConflictUpdate(table,
                                      stored.toCompanion().copyWith({.quantityDelta = dec("8")})));
    // The statement is looked up as the second newest log entry, so the check depends on how many
    // entries follow it. Either of two starts of the SET list is accepted.
    EXPECT_TRUE(log.last(2).first().contains("ON CONFLICT(\"ID\") DO UPDATE SET \"Remote_ID\"") ||
                log.last(2).first().contains("ON CONFLICT(\"ID\") DO UPDATE SET \"Product_ID\" = "
                                             "\"excluded\".\"Product_ID\""));
    const QList<StockDeltaData> after =
        await(db().selectFrom(table, "WHERE \"ID\" = ?", {qint64(2)}));
    // value(0) gives a default row when the list is empty, so a missing row fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(after.value(0).quantityDelta, 8);

    // Several inserts in one batch; rows of other columns run their own statement.
    log.clear();
    await(db().insertAll(
        table, {StockDeltaCompanion::insert(5, 1, 1, 1, kCreated),
                StockDeltaCompanion::insert(6, 1, 1, 1, kCreated, {.remoteID = QString("r6")}),
                StockDeltaCompanion::insert(7, 1, 1, 1, kCreated)}));
    ASSERT_FALSE(log.isEmpty());
    // The first and third inserts have the same five columns and share statement 0; the second
    // also has Remote_ID and uses statement 1 with six arguments. The sequence 0, 1, 0 shows that
    // the inserts keep their given order and are not grouped by statement.
    EXPECT_TRUE(
        log[0].contains("ArgumentsForBatchedStatement(0, [***, ***, ***, ***, ***]), "
                        "ArgumentsForBatchedStatement(1, [***, ***, ***, ***, ***, ***]), "
                        "ArgumentsForBatchedStatement(0, [***, ***, ***, ***, ***])"))
        << log[0].toStdString();
    const QList<StockDeltaData> batched =
        await(db().selectFrom(table, "WHERE \"Product_ID\" >= ? ORDER BY \"ID\"", {qint64(5)}));
    ASSERT_EQ(batched.size(), 3);
    EXPECT_EQ(batched[0].remoteID, std::nullopt);
    EXPECT_EQ(batched[1].remoteID, QString("r6"));
    EXPECT_EQ(batched[2].productID, 7);
    EXPECT_EQ(await(db().deleteWhere(table, "\"Product_ID\" >= ?", {qint64(5)})), 3);
}

TEST_F(GeneratedTablesTest, MapsResultRowsStrictlyAndByPrefix) {
    StockDelta& table = db().stockDelta();
    // Raw SQL bypasses the companion's conversions, so the table can hold forms that a normal
    // insert would not write: a date without a zone, one with an offset, and a quantity given as a
    // number.
    await(db().execute(
        "INSERT INTO StockDelta (Product_ID, Quantity_delta, Reserved_delta, Preview_delta, "
        "Created_at) VALUES (1, '1', '0', '0', '2024-03-01T09:30:00.000'), (2, 3, '0', '0', "
        "'2024-03-01T10:30:00.000 +01:00')"));
    const QList<StockDeltaData> rows = await(db().selectFrom(table, "ORDER BY \"ID\""));
    ASSERT_EQ(rows.size(), 2);
    // Text without a zone reads as UTC; text with an offset as the same instant in local time.
    EXPECT_EQ(rows[0].createdAt, kCreated);
    // QDateTime's == compares instants and ignores how the time is expressed, so the time spec
    // needs a check of its own.
    EXPECT_EQ(rows[0].createdAt.timeSpec(), Qt::UTC);
    // 10:30 at +01:00 is 09:30 UTC, the same instant as kCreated.
    EXPECT_EQ(rows[1].createdAt.toUTC(), kCreated);
    EXPECT_EQ(rows[1].createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(rows[1].quantityDelta, 3);  // a stored number reads as its text

    // A join names its columns with the aliased table name.
    const auto other = table.createAlias("other");
    // An alias changes the name used to qualify columns, while the actual table name stays
    // StockDelta so that the statement still refers to the real table.
    EXPECT_EQ(other->aliasedName(), "other");
    EXPECT_EQ(other->actualTableName(), "StockDelta");
    EXPECT_EQ(other->productID().qualifiedName(), "\"other\".\"Product_ID\"");
    // SQLite uses excluded as the name of the row an upsert tried to insert, which is how the
    // conflict clause refers to the new values.
    EXPECT_EQ(table.createAlias("excluded")->aliasedName(), "excluded");
    const SqlRows joined = await(db().select(
        "SELECT s.ID AS \"s.ID\", s.Remote_ID AS \"s.Remote_ID\", s.Product_ID AS "
        "\"s.Product_ID\", "
        "s.Quantity_delta AS \"s.Quantity_delta\", s.Reserved_delta AS \"s.Reserved_delta\", "
        "s.Preview_delta AS \"s.Preview_delta\", s.Created_at AS \"s.Created_at\" FROM StockDelta "
        "s "
        "WHERE s.ID = 1"));
    // With the prefix s, the mapper looks for labels such as s.ID. The select therefore has to
    // name its columns in exactly that form.
    EXPECT_EQ(table.map(joined.value(0), "s"), rows[0]);

    // Rows of results with their columns in other orders, read in turn, each by its own labels.
    const SqlRows reversed =
        await(db().select("SELECT Created_at, Preview_delta, Reserved_delta, Quantity_delta, "
                          "Product_ID, Remote_ID, ID FROM StockDelta ORDER BY ID"));
    // Two column layouts alternate on one table object. If column positions found for one result
    // were reused for the other, a mapping would read the wrong columns; the second turn also
    // covers returning to a layout seen before.
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(table.map(reversed.value(1)), rows[1]);
        EXPECT_EQ(table.map(joined.value(0), "s"), rows[0]);
        EXPECT_EQ(table.map(reversed.value(0)), rows[0]);
    }

    // NULL in a NOT NULL column fails the read instead of giving a default.
    const SqlRows broken = await(db().select(
        "SELECT 1 AS ID, NULL AS Remote_ID, NULL AS Product_ID, '1' AS Quantity_delta, '0' AS "
        "Reserved_delta, '0' AS Preview_delta, '2024-03-01T09:30:00Z' AS Created_at"));
    // Remote_ID is NULL too, but that column is nullable. The other fields are valid, so the NULL
    // Product_ID is what makes the mapping throw.
    EXPECT_THROW(table.map(broken.value(0)), AppException);
}

TEST(GeneratedTables, TextAndJsonFormsMaskSecretsAndGiveMilliseconds) {
    const StockDeltaData row = delta(QString("12"));
    EXPECT_EQ(row.toString(),
              "StockDeltaData(id: 7, remoteID: 12, productID: 3, quantityDelta: 5, "
              "reservedDelta: 0, previewDelta: -2.5, createdAt: 2024-03-01T09:30:00.000Z)");
    const OrderedJson json = row.toJson();
    // JSON carries the date as milliseconds since the epoch, whereas toString() and the database
    // use ISO text.
    EXPECT_EQ(json.value("Created_at").toInteger(), kCreated.toMSecsSinceEpoch());
    // Decimals are written as JSON strings, which avoids passing them through a floating-point
    // number.
    EXPECT_EQ(json.value("Quantity_delta").toString(), "5");
    // JSON keeps a null field as an explicit null, unlike toColumns(), which leaves it out.
    EXPECT_TRUE(delta().toJson().value("Remote_ID").isNull());
    // Members in column order, as written.
    EXPECT_EQ(json.keys(), QStringList({"ID", "Remote_ID", "Product_ID", "Quantity_delta",
                                        "Reserved_delta", "Preview_delta", "Created_at"}));
    // 2024-03-01 begins at 1709251200 seconds; adding 34200 for 09:30 and multiplying by 1000
    // gives 1709285400000.
    EXPECT_EQ(
        json.toJson(),
        R"({"ID":7,"Remote_ID":"12","Product_ID":3,"Quantity_delta":"5","Reserved_delta":"0",)"
        R"("Preview_delta":"-2.5","Created_at":1709285400000})");
    // An absent slot prints differently from a given one, so the text in an error message shows
    // which fields the caller had set.
    EXPECT_EQ(StockDeltaCompanion{.remoteID = QString("5")}.toString(),
              "StockDeltaCompanion(id: Value.absent(), remoteID: Value(5), productID: "
              "Value.absent(), quantityDelta: Value.absent(), reservedDelta: Value.absent(), "
              "previewDelta: Value.absent(), createdAt: Value.absent())");

    // A secret never shows, in the row, the companion or the integrity error.
    const SampleRow sample{1,
                           "Till 1",
                           QString("pbkdf2$secret"),
                           true,
                           1.5,
                           QByteArray("ab"),
                           std::nullopt,
                           Decimal::parse(u"12.5"),
                           std::nullopt};
    EXPECT_FALSE(sample.toString().contains("pbkdf2"));
    EXPECT_TRUE(sample.toString().contains("pinHash: ***"));
    const SampleRowsCompanion companion{.pinHash = QString("pbkdf2$secret")};
    // The masked slot still prints as a Value, so a reader can see that a secret was given without
    // seeing it.
    EXPECT_EQ(companion.toString().count("Value(***)"), 1);
    try {
        // The companion's text is passed in to become part of the exception message, so masking
        // has to happen in toString() already. The companion has no name, which makes the
        // validation fail.
        requireValid(SampleRows(nullptr).validateIntegrity(companion, true), companion.toString());
        FAIL() << "valid";
    } catch (const InvalidDataException& error) {
        EXPECT_FALSE(error.message().contains("pbkdf2"));
        EXPECT_TRUE(
            error.message().endsWith("• name: This value was required, but isn't present\n"));
    }
    // A blob becomes an array of byte values: a is 97 and b is 98.
    EXPECT_EQ(sample.toJson().value("Data").toArray(), QJsonArray({97, 98}));
    // The JSON form is masked as well, so it cannot be used to restore a row together with its
    // secret.
    EXPECT_EQ(sample.toJson().value("Pin_hash").toString(), "***");
    EXPECT_EQ(sample.toJson().value("Active").toBool(), true);
}

TEST(GeneratedTables, RowsCompareFieldsByValueAndBlobsByContent) {
    auto sample = [](QByteArray data) {
        return SampleRow{1,
                         "a",
                         std::nullopt,
                         false,
                         std::nullopt,
                         std::move(data),
                         std::nullopt,
                         std::nullopt,
                         std::nullopt};
    };
    EXPECT_EQ(sample(QByteArray("xy")), sample(QByteArray("xy")));
    EXPECT_EQ(qHash(sample(QByteArray("xy"))), qHash(sample(QByteArray("xy"))));
    EXPECT_NE(sample(QByteArray("xy")), sample(QByteArray("xz")));
    // Different rows may in general share a hash; this pair is expected to differ, which shows
    // that the blob's bytes feed into it.
    EXPECT_NE(qHash(sample(QByteArray("xy"))), qHash(sample(QByteArray("xz"))));
    // Date-times compare by instant and zone mode.
    const QDateTime local = kCreated.toLocalTime();
    EXPECT_EQ(local, kCreated);
    // sql::same is stricter than ==: the instant matches, but one side is local time and the other
    // is UTC.
    EXPECT_FALSE(sql::same(local, kCreated));
    EXPECT_TRUE(sql::same(local.toUTC(), kCreated));
}

TEST(GeneratedTables, ReadsEveryStoredFormOfADateTime) {
    const QDateTime utc(QDate(2024, 3, 31), QTime(2, 30, 5, 120), Qt::UTC);
    const QDateTime whole(QDate(2024, 3, 31), QTime(2, 30, 5), Qt::UTC);
    struct Case {
        const char* text;
        // Holds the expected time spec as well as the instant, since the comparison below checks
        // both.
        QDateTime expected;
    };
    // The stored form and its variants, at an hour that local clocks skip in spring in many
    // zones: a stored instant is UTC whatever the machine's zone.
    const Case cases[] = {
        {"2024-03-31T02:30:05.120Z", utc},
        {"2024-03-31T02:30:05.120", utc},
        {"2024-03-31T02:30:05Z", whole},
        {"2024-03-31T02:30:05", whole},
        {"2024-03-31T02:30:05.1Z", whole.addMSecs(100)},
        {"2024-03-31T03:30:05.120+01:00", utc.toLocalTime()},
    };
    for (const Case& c : cases) {
        // The fraction is read as a decimal part of a second, so .1 means 100 ms, not 1 ms. The
        // text with +01:00 is the same instant as utc but is expected back in local time.
        const QDateTime read = sql::parseDateTime(QString::fromLatin1(c.text));
        EXPECT_TRUE(sql::same(read, c.expected))
            << c.text << " read as " << read.toString(Qt::ISODateWithMs).toStdString();
    }
    // These cover a day that does not exist, an hour out of range and a letter among the digits.
    // The parser has to throw, because an invalid QDateTime returned quietly could end up in a
    // row.
    for (const char* wrong :
         {"2024-02-30T10:00:00Z", "2024-03-31T25:00:00Z", "2024-03-31T02:3x:05Z"})
        EXPECT_THROW(sql::parseDateTime(QString::fromLatin1(wrong)), AppException) << wrong;
}

TEST_F(GeneratedTablesTest, ReadsAndWritesEveryValueKind) {
    SampleRows table(&db());
    // The fixture creates just the StockDelta table, so tests that store sample rows create this
    // one themselves.
    await(db().execute(table.createTableStatement()));
    // The offset is in seconds: 3600 is +01:00, so 10:30 here is 09:30 UTC, the text expected in
    // the database below.
    const QDateTime seen(QDate(2024, 3, 1), QTime(10, 30), QTimeZone(3600));
    const qint64 id = await(db().insertInto(
        table,
        SampleRowsCompanion::insert(
            "a", {.active = true, .score = 2.5, .data = QByteArray("\0\1", 2), .seenAt = seen})));
    const SampleRow row = await(db().selectFrom(table)).value(0);
    EXPECT_EQ(row.id, id);
    EXPECT_TRUE(row.active);
    EXPECT_EQ(row.score, 2.5);
    // The length is passed explicitly because the blob starts with a zero byte; without it, the
    // bytes would be taken as an empty C string.
    EXPECT_EQ(row.data, QByteArray("\0\1", 2));
    EXPECT_EQ(row.seenAt->toUTC(), seen.toUTC());
    EXPECT_FALSE(row.pinHash.has_value());
    // Reading the raw columns skips the mapper and shows the text that was really stored, with the
    // offset converted to UTC.
    const SqlRows stored = await(db().select("SELECT Seen_at, Active FROM sample_rows"));
    EXPECT_EQ(stored[0].value("Seen_at").toString(), "2024-03-01T09:30:00.000Z");

    // A boolean stored as 2 reads as true; an absent defaulted column takes its default.
    await(db().execute("INSERT INTO sample_rows (Name, Active) VALUES ('b', 2)"));
    await(db().insertInto(table, SampleRowsCompanion::insert("c")));
    const QList<SampleRow> rows = await(db().selectFrom(table, "ORDER BY \"ID\""));
    // The mapper has to treat a nonzero number as true; comparing with 1 would turn this 2 into
    // false.
    EXPECT_TRUE(rows[1].active);
    EXPECT_FALSE(rows[2].active);

    // An offset that is not a whole number of minutes cannot be stored.
    const QDateTime odd(QDate(2024, 3, 1), QTime(10, 30), QTimeZone(3630));
    EXPECT_THROW(sql::dateTimeText(odd), AppException);
}

// A default is the whole expression after DEFAULT: nested parentheses, parentheses inside quotes
// and doubled quotes included, whatever follows it.
TEST_F(GeneratedTablesTest, DefaultExpressionsAreKeptWholeAndSqliteAppliesThem) {
    SampleRows sample(&db());
    Integrations integrations(nullptr);
    const struct {
        // A reference into the table objects above, so those have to outlive the array.
        const ColumnInfo& column;
        const char* expression;
    } cases[] = {
        {integrations.uuid(), "(lower(hex(randomblob(16))))"},
        {sample.token(), "(lower(hex(randomblob(16))))"},
        {sample.label(), "'it''s (here)'"},
        {sample.code(), "('a)b' || upper('c'))"},
        {sample.active(), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column.name.toStdString());
        // The expression is kept as SQL source, including outer parentheses and doubled quotes,
        // because it is put back unchanged into CREATE TABLE.
        EXPECT_EQ(c.column.defaultExpression, c.expression);
        EXPECT_FALSE(c.column.requiredOnInsert);
    }
    EXPECT_TRUE(integrations.createTableStatement().contains(
        "\"uuid\" TEXT NOT NULL UNIQUE DEFAULT (lower(hex(randomblob(16)))), \"provider\""));
    // UNIQUE and NOT NULL follow the default here and must not be taken into it. In Code, the
    // parenthesis inside the quoted text must not end the expression early.
    EXPECT_TRUE(sample.createTableStatement().contains(
        "\"Token\" TEXT NOT NULL DEFAULT (lower(hex(randomblob(16)))) UNIQUE, \"Label\" TEXT "
        "DEFAULT 'it''s (here)' NOT NULL, \"Code\" TEXT DEFAULT ('a)b' || upper('c'))"));

    await(db().execute(sample.createTableStatement()));
    await(db().insertInto(sample, SampleRowsCompanion::insert("a")));
    await(db().insertInto(sample, SampleRowsCompanion::insert("b")));
    const QList<SampleRow> rows = await(db().selectFrom(sample, "ORDER BY \"ID\""));
    ASSERT_EQ(rows.size(), 2);
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    for (const SampleRow& row : rows) {
        // randomblob(16) gives 16 bytes, and hex() writes two digits for each, hence 32; lower()
        // explains the lower-case pattern.
        EXPECT_TRUE(hex32.match(row.token).hasMatch()) << row.token.toStdString();
        EXPECT_EQ(row.label, "it's (here)");
        // SQLite evaluates the expression: the quoted a)b joined with the upper-case form of c
        // gives a)bC.
        EXPECT_EQ(row.code, "a)bC");
    }
    // The default is evaluated anew for each inserted row. A value fixed when the table was
    // created would repeat and also violate UNIQUE.
    EXPECT_NE(rows[0].token, rows[1].token);
}

TEST(GeneratedTables, BuildsDefaultValuesForAnEmptyInsert) {
    StockDelta table(nullptr);
    // SQLite has no form with an empty column list and empty VALUES, so an insert without columns
    // needs this separate wording.
    EXPECT_EQ(SqlRunner::insertStatement(table, {}).sql,
              "INSERT INTO \"StockDelta\" DEFAULT VALUES");
}

}  // namespace
