/*
 * Checks the typed side of the cash tables: the generated columns, the companions used for
 * inserting, the row classes read back, and the CashQueries methods that search them. Small
 * builders supply the required columns with fixed values, so a test states what matters to it.
 * Each test starts with empty cash tables, stores rows through the typed inserts or plain SQL, and
 * then reads them through the queries. Much of the later part concerns time: periods and
 * newest-first order must follow the instant, even when stored texts carry different offsets.
 */
#include "core/services/database/cash/cash_queries.h"
#include "tests/core/services/database/cash/cash_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

#include <sqlite3.h>

using namespace kordavel;
using kordavel::test::await;

namespace {

// 10:00 UTC with no fraction of a second. Other times are offsets from it, which keeps the
// expected order and the millisecond values exact.
const QDateTime kAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
// The tests on text output search for the leading "pbkdf2", so a replacement value has to keep
// that part.
const QString kPinHash = QStringLiteral("pbkdf2-sha256$120000$c2FsdHNhbHQ=$a2V5a2V5");

// Matches what the column default lower(hex(randomblob(16))) yields: 16 bytes written as 32
// lower-case hex digits, without hyphens.
bool isUuid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

// Names, hash and times are the same for each user, so rows are told apart by code and role.
// Optional columns such as linkedUserId come in through the last argument.
CashUsersCompanion user(QString code, CashRole role, CashUsersCompanion others = {}) {
    return CashUsersCompanion::insert(code, "Amel", "Saidi", role, kPinHash, kAt, kAt,
                                      std::move(others));
}

// The cashier is fixed at u1 and the reference is the same for each session, which the table
// accepts. Register, status and opening time are what the queries have to tell apart.
CashSessionsCompanion session(QString registerId, SessionStatus status, QDateTime openedAt,
                              CashSessionsCompanion others = {}) {
    return CashSessionsCompanion::insert("S-C01-000001", registerId, "u1", "Amel Saidi", status,
                                         OpeningKind::floatAmount, 0, openedAt, std::move(others));
}

// Direction and amount stay inflow and 100 whatever the kind, so even a manualOut movement is
// stored as an inflow. That is enough for the searches here, which do not look at the direction.
CashMovementsCompanion movement(QString sessionId, MovementKind kind, QDateTime createdAt,
                                CashMovementsCompanion others = {}) {
    return CashMovementsCompanion::insert("M-C01-000001", "r1", sessionId, "u1", kind,
                                          MovementDirection::inflow, 100, CashPaymentMode::cash,
                                          MovementStatus::valid, createdAt, std::move(others));
}

using CashTablesTest = kordavel::test::CashFixture;

TEST_F(CashTablesTest, TablesHaveTheirColumnsInOrderWithTheCommonIdentity) {
    // One width per table, in the order of cashTables(); a table added there needs an entry at the
    // same position. The last expression gives 5, for cash_settings.
    const QList<qsizetype> widths = {4, 17, 11, 16, 22, 27, 11, 17, 12, 10 - 5};
    const QList<TableInfo*> tables = kordavel::test::cashTables(db());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(tables[i]->actualTableName().toStdString());
        EXPECT_EQ(tables[i]->columns().size(), widths[i]);
        // The station table has neither Remote_ID nor uuid, and its ID column carries a CHECK
        // instead of AUTOINCREMENT. Its full statement is compared after the loop.
        if (i == 0) continue;
        EXPECT_EQ(tables[i]->columns()[0].definition(),
                  "\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
        EXPECT_EQ(tables[i]->columns()[1].definition(), "\"Remote_ID\" TEXT");
        EXPECT_EQ(tables[i]->columns()[2].definition(),
                  "\"uuid\" TEXT NOT NULL UNIQUE DEFAULT (lower(hex(randomblob(16))))");
    }
    EXPECT_EQ(db().cashStation().createTableStatement(),
              "CREATE TABLE IF NOT EXISTS \"cash_station\" (\"ID\" INTEGER NOT NULL PRIMARY KEY "
              "CHECK (ID = 1), \"device_id\" TEXT NOT NULL, \"mode\" TEXT NOT NULL, "
              "\"till_register_id\" TEXT);");
}

// station() just looks and finds nothing in a new file, while readOrCreateStation() stores a row
// in admin mode with a random device id.
TEST_F(CashTablesTest, TheFirstReadOfTheStationCreatesItOnce) {
    CashQueries queries(db());
    EXPECT_FALSE(await(queries.station()));
    const CashStation created = await(queries.readOrCreateStation());
    EXPECT_EQ(created.id, 1);
    EXPECT_EQ(created.mode, StationMode::admin);
    EXPECT_TRUE(isUuid(created.deviceId));
    // Equality includes the random device id, so a second row or a new id would show here.
    EXPECT_EQ(await(queries.readOrCreateStation()), created);
    EXPECT_EQ(countOf("cash_station"), 1);
}

// Writes the station twice through the upsert and then tries a second row under another id.
TEST_F(CashTablesTest, TheStationIsOneRowWithIdOne) {
    const CashStationCompanion row =
        CashStationCompanion::insert("0123456789abcdef0123456789abcdef", StationMode::admin);
    // No id is given, and SQLite assigns 1 in the empty table, which satisfies CHECK (ID = 1).
    await(db().insertOnConflictUpdate(db().cashStation(), row));
    // The explicit id 1 collides with the stored row, so the upsert changes its mode from admin to
    // till and adds no row.
    await(db().insertOnConflictUpdate(db().cashStation(),
                                      row.copyWith({.id = 1, .mode = StationMode::till})));
    CashQueries queries(db());
    const std::optional<CashStation> station = await(queries.station());
    ASSERT_TRUE(station);
    EXPECT_EQ(station->id, 1);
    EXPECT_EQ(station->mode, StationMode::till);
    EXPECT_EQ(countOf("cash_station"), 1);
    try {
        // A plain insert, so there is no conflict handling to fall back on: id 2 breaks CHECK (ID
        // = 1).
        await(db().insertInto(db().cashStation(), row.copyWith({.id = 2})));
        FAIL() << "a second station row";
    } catch (const SqliteException& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_CHECK);
    }
}

// Missing values are caught at two levels. The companion check runs before any SQL and throws
// InvalidDataException naming the fields; a missing enumeration passes it and is refused by the
// NOT NULL constraint instead.
TEST_F(CashTablesTest, TheInsertCheckNamesWhatIsMissingAndLeavesEnumerationsToTheDatabase) {
    CashUsersCompanion noFirstName = user("CAI-ABCDEF", CashRole::cashier);
    noFirstName.firstName = Value<QString>::absent();
    try {
        await(db().insertInto(db().cashUsers(), noFirstName));
        FAIL() << "inserted";
    } catch (const InvalidDataException& error) {
        EXPECT_TRUE(error.message().contains(
            " cannot be used for that because: \n• firstName: This value was required, but "
            "isn't present\n"));
        // The error text describes the whole companion, which does hold the hash, so its absence
        // from the message is checked as well.
        EXPECT_FALSE(error.message().contains(kPinHash));
    }
    CashUsersCompanion noRole = user("CAI-ABCDEF", CashRole::cashier);
    // The role is an enumeration column, hence the different exception type below.
    noRole.role = Value<CashRole>::absent();
    try {
        await(db().insertInto(db().cashUsers(), noRole));
        FAIL() << "inserted";
    } catch (const SqliteException& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
    }
    const CashTransfersCompanion noGap{.reference = QString("T-C01-000001")};
    try {
        await(db().insertInto(db().cashTransfers(), noGap));
        FAIL() << "inserted";
    } catch (const InvalidDataException& error) {
        EXPECT_TRUE(
            error.message().contains("• declaredGap: This value was required, but isn't "
                                     "present\n"));
        // The status is missing too, but as an enumeration it does not appear in the list of
        // problems.
        EXPECT_FALSE(error.message().contains("• status:"));
    }
    // Without the second argument, absent columns are not reported: reference and session are
    // missing here and the result is still empty. The explicit null is accepted because comment is
    // nullable.
    const CashClosingsCompanion nullAmount{.theoreticalAmount = 0, .comment = std::nullopt};
    EXPECT_TRUE(db().cashClosings().validateIntegrity(nullAmount).isEmpty());
    const CashCountsCompanion noTotal{.sessionId = QString("s1")};
    // Passing true asks for the check used when inserting, which does report an absent required
    // column.
    EXPECT_TRUE(db().cashCounts()
                    .validateIntegrity(noTotal, true)
                    .contains(IntegrityFailure{"total", kRequiredMessage}));
    // Neither count can be negative, so a sum of 0 means that both tables are still empty.
    EXPECT_EQ(countOf("cash_users") + countOf("cash_transfers"), 0);
}

// Inserts a user and a session with just the required columns and compares the defaults filled in
// by the database. For the user it also follows the hash through the text form, the JSON and the
// log.
TEST_F(CashTablesTest, RowsReadBackWithDefaultsAndThePinHashNeverShows) {
    const CashUser stored =
        await(db().insertReturning(db().cashUsers(), user("ADM-ABCDEF", CashRole::admin)));
    EXPECT_TRUE(isUuid(stored.uuid));
    EXPECT_TRUE(stored.active);
    EXPECT_EQ(stored.failedAttempts, 0);
    // The field itself keeps the full hash; the checks below concern what is printed or exported.
    EXPECT_EQ(stored.pinHash, kPinHash);
    EXPECT_EQ(stored.pinChangedAt, kAt);
    EXPECT_FALSE(stored.lockedUntil.has_value());

    EXPECT_FALSE(stored.toString().contains("pbkdf2"));
    EXPECT_TRUE(stored.toString().startsWith("CashUser(id: 1, remoteID: null, uuid: "));
    EXPECT_FALSE(user("X", CashRole::admin).toString().contains("pbkdf2"));
    const OrderedJson json = stored.toJson();
    // The same number as the columns of cash_users, so leaving the hash text out does not cost a
    // key.
    EXPECT_EQ(json.keys().size(), 17);
    EXPECT_FALSE(json.toJson().contains("pbkdf2"));
    EXPECT_EQ(json.value("role").toString(), "admin");
    // Times leave as milliseconds since the epoch, not as the stored text.
    EXPECT_EQ(json.value("created_at").toInteger(), kAt.toMSecsSinceEpoch());
    EXPECT_TRUE(json.value("locked_until").isNull());
    // The insert above bound the hash as a value, so this shows that the logged statement does not
    // spell it out.
    for (const QString& line : log) EXPECT_FALSE(line.contains("pbkdf2")) << line.toStdString();

    const CashSession opened =
        await(db().insertReturning(db().cashSessions(), session("r1", SessionStatus::open, kAt)));
    EXPECT_TRUE(isUuid(opened.uuid));
    EXPECT_FALSE(opened.fromSync);
    EXPECT_EQ(opened.openingKind, OpeningKind::floatAmount);
    // The enumerator floatAmount is stored as "float", so the name in the code and the text in the
    // file differ for this value.
    EXPECT_EQ(await(db().select("SELECT opening_kind FROM cash_sessions")).first().at(0), "float");
    EXPECT_EQ(opened, await(CashQueries(db()).session(opened.uuid)));
}

// The tables accept any text for a status or a kind, and it is the reading that refuses an unknown
// one. 'Open' and 'cashsale' differ from real values by case alone, which shows that the match is
// case-sensitive.
TEST_F(CashTablesTest, AStoredNameThatIsNoValueMakesTheRowUnreadable) {
    await(
        db().insert("INSERT INTO cash_registers (code, name, status, created_at) VALUES "
                    "('C01', 'Main', 'Open', '2024-05-02T10:00:00.000Z')"));
    EXPECT_THROW(await(db().selectFrom(db().cashRegisters())), AppException);
    await(
        db().insert("INSERT INTO cash_movements (reference, register_id, session_id, user_id, "
                    "kind, direction, amount, payment_mode, status, created_at) VALUES ('M', "
                    "'r1', 's1', 'u1', 'cashsale', 'inflow', 1, 'cash', 'valid', "
                    "'2024-05-02T10:00:00.000Z')"));
    EXPECT_THROW(await(CashQueries(db()).sessionMovements("s1")), AppException);
}

// The first two cases break a CHECK on their own. The other two need the rows stored before the
// loop, which hold the same setting key and the same session.
TEST_F(CashTablesTest, MoneyColumnsRefuseNegativeAmountsAndKeysStayUnique) {
    const struct {
        const char* sql;
        int code;
    } cases[] = {
        {"INSERT INTO cash_counts (session_id, user_id, purpose, total, created_at) VALUES "
         "('s1', 'u1', 'opening', -1, 'x')",
         SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO cash_movements (reference, register_id, session_id, user_id, kind, "
         "direction, amount, payment_mode, status, created_at) VALUES ('M', 'r1', 's1', 'u1', "
         "'openingFloat', 'none', -1, 'cash', 'valid', 'x')",
         SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO cash_settings (setting_key, value) VALUES ('pin.max_attempts', '6')",
         SQLITE_CONSTRAINT_UNIQUE},
        {"INSERT INTO cash_closings (reference, session_id, register_id, user_id, kind, "
         "theoretical_amount, closed_at) VALUES ('CL', 's1', 'r1', 'u1', 'normal', 0, 'x')",
         SQLITE_CONSTRAINT_UNIQUE},
    };
    await(
        db().insert("INSERT INTO cash_settings (setting_key, value) VALUES ('pin.max_attempts', "
                    "'5')"));
    // The theoretical amount of a closing may be negative: -50 passes, unlike the -1 in a count's
    // total or a movement's amount. The row also sets up the duplicate session for the last case.
    await(
        db().insert("INSERT INTO cash_closings (reference, session_id, register_id, user_id, "
                    "kind, theoretical_amount, closed_at) VALUES ('CL', 's1', 'r1', 'u1', "
                    "'normal', -50, 'x')"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            await(db().insert(QString::fromLatin1(c.sql)));
            ADD_FAILURE() << "inserted";
        } catch (const SqliteException& error) {
            EXPECT_EQ(error.extendedCode(), c.code);
        }
    }
    // Opening floats of 0 are fine; request keys are unique only when given.
    await(db().insertAll(db().cashMovements(), {movement("s1", MovementKind::openingFloat, kAt),
                                                movement("s1", MovementKind::manualIn, kAt),
                                                movement("s1", MovementKind::manualIn, kAt,
                                                         {.requestKey = QString("k")})}));
    // Key "k" is already stored, so its second use fails. The two movements without a key passed
    // because SQLite treats NULLs in a unique index as distinct.
    EXPECT_THROW(
        await(db().insertInto(db().cashMovements(), movement("s1", MovementKind::manualIn, kAt,
                                                             {.requestKey = QString("k")}))),
        SqliteException);
}

// Settings are stored as text, one row per key. Reading fills in defaults for what is missing, and
// writing returns the number of rows it had to touch.
TEST_F(CashTablesTest, SettingsReadWithDefaultsAndWriteOnlyWhatChanged) {
    CashQueries queries(db());
    // The table is still empty, so this result consists of defaults alone.
    EXPECT_EQ(await(queries.settingsData()), CashSettingsData{});
    const CashSettingsData defaults;
    EXPECT_EQ(defaults.toMap().value("pin.max_attempts"), "5");
    EXPECT_EQ(defaults.toMap().value("sale.delivery"), "false");
    EXPECT_EQ(await(queries.writeSettings(defaults.toMap())), 6);
    // The same map again finds equal values and writes nothing, where the first call wrote 6.
    EXPECT_EQ(await(queries.writeSettings(defaults.toMap())), 0);
    const QList<CashSetting> before = await(queries.settings());
    EXPECT_TRUE(isUuid(before.first().uuid));

    CashSettingsData changed = defaults;
    changed.pinLockMinutes = 10;
    EXPECT_EQ(await(queries.writeSettings(changed.toMap())), 1);
    EXPECT_EQ(await(queries.settingsData()), changed);
    const QList<CashSetting> after = await(queries.settings());
    // The changed setting keeps its uuid too, so it was updated in place and not deleted and
    // inserted again.
    for (qsizetype i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].uuid, before[i].uuid);

    // Text that is no number falls back to the default, which is 5 for this key.
    await(db().update("UPDATE cash_settings SET value = 'abc' WHERE setting_key = "
                      "'pin.max_attempts'"))
        .ignored();
    // The capitalised 'TRUE' is not taken as true and reads as false.
    await(db().update("UPDATE cash_settings SET value = 'TRUE' WHERE setting_key = "
                      "'gap.comment_required'"))
        .ignored();
    const CashSettingsData read = await(queries.settingsData());
    EXPECT_EQ(read.pinMaxAttempts, 5);
    EXPECT_FALSE(read.gapCommentRequired);
}

// Fills the journal beyond its limit to check the cap, the order and the filter, and then that the
// stored rows stay as they are.
TEST_F(CashTablesTest, TheAuditJournalIsAppendedAndReadNewestFirst) {
    QList<CashAuditLogsCompanion> rows;
    // Indexes 0 to 501 lie one second apart, and the odd ones, 1 to 501, are the 251 security
    // rows.
    for (int i = 0; i < 502; ++i)
        rows.append(CashAuditLogsCompanion::insert(
            kAt.addSecs(i), "auth_success", i % 2 ? AuditSeverity::security : AuditSeverity::info,
            {.userId = QString("u1"), .details = QString(R"({"attempt":1})")}));
    await(db().insertAll(db().cashAuditLogs(), rows));
    CashQueries queries(db());
    const QList<CashAuditLog> newest = await(queries.auditJournal());
    // The two oldest of the 502 rows are cut off, leaving indexes 2 to 501.
    ASSERT_EQ(newest.size(), 500);
    EXPECT_EQ(newest.first().at, kAt.addSecs(501));
    const QList<CashAuditLog> security = await(queries.auditJournal(AuditSeverity::security));
    EXPECT_EQ(security.size(), 251);
    // Index 1 is not among the newest 500 rows overall, so the severity filter must be applied
    // before the limit.
    EXPECT_EQ(security.last().at, kAt.addSecs(1));
    EXPECT_TRUE(isUuid(security.last().uuid));
    // Appending goes on; rewriting the substance does not.
    EXPECT_FALSE(failureOf("UPDATE cash_audit_logs SET Remote_ID = '1' WHERE ID = 1"));
    // The stored details are {"attempt":1}, so writing NULL is a real change, unlike the Remote_ID
    // update before it.
    EXPECT_EQ(failureOf("UPDATE cash_audit_logs SET details = NULL WHERE ID = 1"),
              triggerRefusal("the cash audit log is append-only"));
    try {
        await(db().insertInto(db().cashAuditLogs(), CashAuditLogsCompanion{}));
        FAIL() << "inserted";
    } catch (const InvalidDataException& error) {
        EXPECT_TRUE(error.message().contains("• at: This value was required"));
        EXPECT_TRUE(error.message().contains("• auditAction: This value was required"));
    }
    EXPECT_EQ(countOf("cash_audit_logs"), 502);
}

// Covers the searches one group at a time: sessions, movements, users and registers. Each group
// stores rows that differ in one respect, so a wrong filter changes a count or the first row.
TEST_F(CashTablesTest, QueriesFindTheLiveRowsAndFilterPeriodsAsInstants) {
    CashQueries queries(db());
    const QDateTime morning = kAt;
    const QDateTime noon = kAt.addSecs(2 * 3600);
    // A closed session from 09:00 and a transferPending one from 10:00 share r1, so the search for
    // the live one has to go by status. The open session on r2 starts at 12:00 and is the newest.
    await(db().insertAll(db().cashSessions(),
                         {session("r1", SessionStatus::closed, morning.addSecs(-3600)),
                          session("r1", SessionStatus::transferPending, morning),
                          session("r2", SessionStatus::open, noon)}));
    const std::optional<CashSession> live = await(queries.activeSession("r1"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->status, SessionStatus::transferPending);
    EXPECT_FALSE(await(queries.activeSession("r9")));
    EXPECT_EQ(await(queries.activeSessionsOfCashier("u1")).size(), 2);
    EXPECT_EQ(await(queries.sessionsOfCashier("u1")).first().registerId, "r2");

    // A bound given in another offset still names the same instant.
    const QDateTime morningElsewhere = morning.toOffsetFromUtc(3600);
    // The lower bound is inclusive: the session opened exactly at that instant is found, and the
    // one from 09:00 is not.
    const QList<CashSession> fromMorning =
        await(queries.sessionHistory({.registerId = QString("r1"), .from = morningElsewhere}));
    ASSERT_EQ(fromMorning.size(), 1);
    EXPECT_EQ(fromMorning.first().openedAt, morning);
    // The upper bound is exclusive. With 10:00 UTC as the end, the session from 09:00 remains and
    // the one opened at 10:00 falls out; an inclusive bound would give 2.
    EXPECT_EQ(await(queries.sessionHistory({.to = morningElsewhere})).size(), 1);
    EXPECT_EQ(await(queries.sessionHistory({})).size(), 3);

    await(db().insertAll(
        db().cashMovements(),
        {movement("s1", MovementKind::openingFloat, morning),
         movement("s1", MovementKind::cashSale, noon,
                  {.sourceType = QString("ticket"), .sourceLocalId = 12}),
         movement("s2", MovementKind::manualIn, noon, {.requestKey = QString("req-1")})}));
    // The sale at noon comes before the opening float of 10:00, although it was inserted after it.
    const CashMovement sale = await(queries.sessionMovements("s1")).first();
    EXPECT_EQ(sale.kind, MovementKind::cashSale);
    EXPECT_FALSE(sale.counterpart.has_value());
    EXPECT_TRUE(sale.toJson().value("counterpart").isNull());
    EXPECT_EQ(await(queries.movementBySource("ticket", 12))->sessionId, "s1");
    EXPECT_FALSE(await(queries.movementBySource("ticket", 13)));
    EXPECT_EQ(await(queries.movementByRequestKey("req-1"))->sessionId, "s2");
    // Two movements were made at noon, and the kind leaves the one of session s2.
    EXPECT_EQ(await(queries.journal({.from = noon, .kind = MovementKind::manualIn})).size(), 1);
    EXPECT_EQ(await(queries.journal({.status = MovementStatus::reversed})).size(), 0);
    // The builder puts each movement on r1, whichever session it belongs to.
    EXPECT_EQ(await(queries.rowsOfRegister(db().cashMovements(), "r1")), 3);
    EXPECT_EQ(await(queries.rowsOfRegister(db().cashSessions(), "r2")), 1);

    await(db().insertAll(
        db().cashUsers(),
        {user("ADM-1", CashRole::admin, {.linkedUserId = QString("acc-1")}),
         user("ADM-2", CashRole::admin, {.active = false, .linkedUserId = QString("acc-2")}),
         user("CAI-1", CashRole::cashier)}));
    EXPECT_EQ(await(queries.adminProfile("acc-1"))->code, "ADM-1");
    // The profile linked to acc-2 exists but is inactive, and that is enough to hide it.
    EXPECT_FALSE(await(queries.adminProfile("acc-2")));
    EXPECT_EQ(await(queries.activeUsers()).size(), 2);
    EXPECT_EQ(await(queries.activeUsers(CashRole::cashier)).first().code, "CAI-1");

    await(
        db().insertAll(db().cashRegisters(),
                       {CashRegistersCompanion::insert("C01", "Main", RegisterStatus::closed, kAt),
                        CashRegistersCompanion::insert("C02", "Old", RegisterStatus::closed, kAt,
                                                       {.archived = true})}));
    // The argument decides whether the archived register C02 is listed too.
    EXPECT_EQ(await(queries.registers(true)).size(), 2);
    EXPECT_EQ(await(queries.registers(false)).size(), 1);
}

// Rows arrive from other devices with other offsets: the older row below has the larger text
// ("10:30 +01:00" is 09:30 UTC) and the larger id, so neither text nor id order can pass.
TEST_F(CashTablesTest, NewestFirstMeansTheLatestInstantWhateverTheOffset) {
    const QDateTime newer = kAt;
    const QDateTime older = kAt.addSecs(-1800).toOffsetFromUtc(3600);
    CashQueries queries(db());

    // The second open session on r1 has to be marked as synchronised, because the index on live
    // sessions would refuse it otherwise.
    await(db().insertAll(db().cashSessions(),
                         {session("r1", SessionStatus::open, newer),
                          session("r1", SessionStatus::open, older, {.fromSync = true})}));
    await(db().insertAll(db().cashMovements(), {movement("s1", MovementKind::manualIn, newer),
                                                movement("s1", MovementKind::manualOut, older)}));
    auto transfer = [](QString sessionId, TransferStatus status, QDateTime at) {
        return CashTransfersCompanion::insert("T", "r1", sessionId, "u1", "u2", status, at, 10, 10,
                                              0);
    };
    // Each transfer has its own session, since a session may have one live or accepted transfer at
    // a time. Each of the two pairs holds a newer and an older row, one for openTransfer() and one
    // for acceptedTransfers().
    await(db().insertAll(db().cashTransfers(), {transfer("s1", TransferStatus::pending, newer),
                                                transfer("s2", TransferStatus::inReview, older),
                                                transfer("s3", TransferStatus::accepted, newer),
                                                transfer("s4", TransferStatus::accepted, older)}));
    auto closing = [](QString sessionId, QDateTime at) {
        return CashClosingsCompanion::insert("CL", sessionId, "r1", "u1", ClosingKind::normal, 100,
                                             at, {.countedAmount = 100, .gap = 0});
    };
    await(db().insertAll(db().cashClosings(), {closing("s1", newer), closing("s2", older)}));
    // The older rows as a file written before holds them: the local time, a blank and the
    // offset, a text larger than the newer rows' UTC one.
    const QString olderText =
        older.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral(" +01:00");
    // Makes sure the data can tell the two orders apart: "10:30" with an offset sorts after
    // "10:00" in UTC, although it is half an hour earlier.
    ASSERT_GT(olderText, SqlRunner::toSqlValue(newer).toString());
    // created_at is a frozen column, so the trigger would refuse the rewrite below. It is put back
    // right after the loop from the schema's own text.
    await(db().execute("DROP TRIGGER cash_movement_frozen"));
    // julianday() turns both texts into an instant, so the older rows are found in whatever form
    // they were stored. The newer rows lie half an hour later and keep their text.
    for (const auto& [table, column] :
         {std::pair{"cash_sessions", "opened_at"}, std::pair{"cash_movements", "created_at"},
          std::pair{"cash_transfers", "requested_at"}, std::pair{"cash_closings", "closed_at"}})
        await(db().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE julianday(%2) = julianday(?)")
                               .arg(QLatin1String(table), QLatin1String(column)),
                           olderText, older));
    await(db().execute(cash_schema::cashMovementFrozen().sql));

    // The queries return different row types, so each case reduces its result to the time of the
    // first row. The name tells which query failed.
    struct Case {
        const char* query;
        std::function<QDateTime()> firstAt;
    };
    const QList<Case> cases{
        {"activeSession", [&] { return await(queries.activeSession("r1"))->openedAt; }},
        {"activeSessionsOfCashier",
         [&] { return await(queries.activeSessionsOfCashier("u1")).first().openedAt; }},
        {"sessionsOfCashier",
         [&] { return await(queries.sessionsOfCashier("u1")).first().openedAt; }},
        {"sessionHistory", [&] { return await(queries.sessionHistory({})).first().openedAt; }},
        {"sessionMovements",
         [&] { return await(queries.sessionMovements("s1")).first().createdAt; }},
        {"journal", [&] { return await(queries.journal({})).first().createdAt; }},
        {"openTransfer", [&] { return await(queries.openTransfer("r1"))->requestedAt; }},
        {"acceptedTransfers",
         [&] { return await(queries.acceptedTransfers()).first().requestedAt; }},
        {"transferReport", [&] { return await(queries.transferReport({})).first().requestedAt; }},
        {"closings", [&] { return await(queries.closings("r1")).first().closedAt; }},
        {"gapClosings", [&] { return await(queries.gapClosings()).first().closedAt; }},
    };
    // QDateTime compares instants, so the check holds whichever offset the value was read with.
    for (const Case& c : cases) EXPECT_EQ(c.firstAt(), newer) << c.query;

    // The cap keeps the newest rows. The newest is written "09:30:00.000Z"; the others, one a
    // second from 09:00 UTC back, in the "+01:00" form, whose texts are all larger.
    await(db().execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO cash_audit_logs (at, audit_action, severity) SELECT "
            "strftime('%Y-%m-%dT%H:%M:%f +01:00', '2024-05-02 10:00:00', '-' || i || ' seconds'), "
            "'a', 'info' FROM n"),
        CashQueries::kJournalLimit - 1));
    // This is 09:30 UTC. The statement above has added as many rows as the limit allows, from
    // 09:00 UTC backwards, so with this one there is a row too many and the oldest must go.
    await(db().insertInto(
        db().cashAuditLogs(),
        CashAuditLogsCompanion::insert(kAt.addSecs(-1800), "latest", AuditSeverity::info)));
    const QList<CashAuditLog> journal = await(queries.auditJournal());
    ASSERT_EQ(journal.size(), CashQueries::kJournalLimit);
    EXPECT_EQ(journal.first().auditAction, "latest");
    // The newest row takes one place, which leaves room for indexes 0 to kJournalLimit - 2 of the
    // others. With a limit of 500, the last row kept lies 498 seconds before 09:00 UTC.
    EXPECT_EQ(journal.last().at, kAt.addSecs(-3600 - (CashQueries::kJournalLimit - 2)));
}

TEST_F(CashTablesTest, TransfersAndClosingsAreFoundByTheirReports) {
    // The session id is built from the status name, so transfers of different status belong to
    // different sessions and do not collide in the index on live transfers.
    auto transfer = [](QString register_, TransferStatus status, QDateTime at,
                       CashTransfersCompanion others = {}) {
        return CashTransfersCompanion::insert("T", register_, "s-" + enumName(status), "u1", "u2",
                                              status, at, 10500, 10000, -500, std::move(others));
    };
    await(db().insertAll(db().cashTransfers(),
                         {transfer("r1", TransferStatus::refused, kAt),
                          transfer("r1", TransferStatus::pending, kAt.addSecs(60)),
                          transfer("r1", TransferStatus::inReview, kAt.addSecs(30)),
                          transfer("r2", TransferStatus::accepted, kAt,
                                   {.countedAmount = 9800, .handoverGap = -200})}));
    CashQueries queries(db());
    // Both the pending and the inReview transfer count as open, and the pending one is 30 seconds
    // newer. The refused one does not count.
    EXPECT_EQ(await(queries.openTransfer("r1"))->status, TransferStatus::pending);
    EXPECT_EQ(await(queries.transfersInReview("r1")).size(), 1);
    EXPECT_EQ(await(queries.acceptedTransfers()).first().handoverGap, -200);
    EXPECT_EQ(await(queries.transferReport({.registerId = QString("r1")})).size(), 3);
    // One second after kAt leaves out the refused and the accepted transfer and keeps those at 30
    // and 60 seconds.
    EXPECT_EQ(await(queries.transferReport({.from = kAt.addSecs(1)})).size(), 2);
    // The refused and the accepted transfer share the oldest time, so either may come last. The
    // checks below use what both have in common.
    const CashTransfer first = await(queries.transferReport({})).last();
    EXPECT_FALSE(first.fromSync);
    EXPECT_EQ(first.toJson().value("from_sync"), QJsonValue(false));
    EXPECT_EQ(first.toJson().value("requested_at").toInteger(), kAt.toMSecsSinceEpoch());

    // The counted amount follows from the gap: -5 gives 100 - 5 = 95. Without a gap the count is
    // stored as 0 and the gap stays NULL.
    auto closing = [](QString sessionId, std::optional<qint64> gap, QDateTime at) {
        return CashClosingsCompanion::insert("CL", sessionId, "r1", "u1", ClosingKind::normal, 100,
                                             at,
                                             {.countedAmount = gap ? 100 + *gap : 0, .gap = gap});
    };
    await(db().insertAll(db().cashClosings(),
                         {closing("s1", 0, kAt), closing("s2", -5, kAt.addSecs(9)),
                          closing("s3", std::nullopt, kAt.addSecs(5))}));
    EXPECT_EQ(await(queries.closingOfSession("s2"))->gap, -5);
    EXPECT_EQ(await(queries.closings("r1")).first().sessionId, "s2");
    // A gap of 0 is listed like the one of -5; the closing whose gap is NULL is left out.
    EXPECT_EQ(await(queries.gapClosings()).size(), 2);
    // No count was stored in this test, so u1 has none despite the closings and transfers.
    EXPECT_EQ(await(queries.countsByUser("u1")), 0);
    // Three closings and four transfers name u1; u2 receives the four transfers.
    EXPECT_EQ(await(queries.userHistoryRows("u1")), 7);
    EXPECT_EQ(await(queries.userHistoryRows("u2")), 4);
    EXPECT_EQ(await(queries.userHistoryRows("u3")), 0);
}

}  // namespace
