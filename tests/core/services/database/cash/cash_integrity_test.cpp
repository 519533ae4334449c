/*
 * Exercises the integrity rules the cash tables keep inside the database itself: triggers that
 * refuse changes and deletions, and unique indexes that cover part of the rows. One fixture seeds
 * rows with known ids before each test, and lists of SQL assignments are run against them and
 * compared with the expected refusal or row count. A second fixture starts from empty tables and
 * adds sessions and hand-overs step by step, because there the outcome depends on the rows already
 * stored. The closing tests compare the created indexes and triggers with the schema's own text
 * and open a file that lacks the cash tables.
 */
#include "core/services/database/platform/platform_app.h"
#include "tests/core/services/database/cash/cash_fixture.h"

#include <sqlite3.h>

using namespace kordavel;
using kordavel::test::await;

namespace {

// These four texts are compared for equality with what the database reports, after
// triggerRefusal() has put the code prefix in front. Rewording a trigger's message therefore means
// rewording it here as well.
const char* const kClosingFrozen = "cash closing values are frozen";
const char* const kTransferFrozen = "cash hand-over declarations are frozen";
const char* const kMovementFrozen = "cash movement values are frozen";
const char* const kAuditOnly = "the cash audit log is append-only";

// Seeds one closing, two transfers, two movements and one audit row. The tests address them by ID,
// which follows the insertion order within each table, so a new seed row belongs after the
// existing ones of its table.
class CashIntegrityTest : public kordavel::test::CashFixture {
  protected:
    void SetUp() override {
        // The tables and triggers come from the base class, so this has to run before the first
        // insert.
        CashFixture::SetUp();
        // Closing 1: a forced closing without a count.
        insert(
            "INSERT INTO cash_closings (reference, session_id, register_id, user_id, kind, "
            "theoretical_amount, closed_at) VALUES ('CL-C01-000001', 's1', 'r1', 'u1', "
            "'forced', 1000, '2024-05-02T10:00:00.000Z')");
        // Transfer 1 pending, transfer 2 accepted.
        insert(
            "INSERT INTO cash_transfers (reference, register_id, from_session_id, from_user_id, "
            "to_user_id, status, requested_at, theoretical_amount, declared_amount, "
            "declared_gap) VALUES ('T-C01-000001', 'r1', 's1', 'u1', 'u2', 'pending', "
            "'2024-05-02T10:00:00.000Z', 10500, 10000, -500)");
        // Both gaps follow from the amounts: 10000 declared against 10500 theoretical gives -500,
        // and 9800 counted against 10000 declared gives -200. The session is s2 because s1 already
        // has a pending transfer, and the index on live transfers would refuse a second one.
        insert(
            "INSERT INTO cash_transfers (reference, register_id, from_session_id, from_user_id, "
            "to_user_id, status, requested_at, theoretical_amount, declared_amount, "
            "declared_gap, counted_amount, handover_gap) VALUES ('T-C01-000002', 'r1', 's2', "
            "'u1', 'u2', 'accepted', '2024-05-02T10:00:00.000Z', 10500, 10000, -500, 9800, "
            "-200)");
        // Movement 1 valid, movement 2 reversed.
        insert(
            "INSERT INTO cash_movements (reference, register_id, session_id, user_id, kind, "
            "direction, amount, payment_mode, status, created_at) VALUES ('M-C01-000001', "
            "'r1', 's1', 'u1', 'manualIn', 'inflow', 500, 'cash', 'valid', "
            "'2024-05-02T10:00:00.000Z')");
        // Stored as reversed from the start, so the refused step back to valid can be tried
        // without reversing movement 1 first.
        insert(
            "INSERT INTO cash_movements (reference, register_id, session_id, user_id, kind, "
            "direction, amount, payment_mode, status, created_at) VALUES ('M-C01-000002', "
            "'r1', 's1', 'u1', 'manualOut', 'outflow', 300, 'cash', 'reversed', "
            "'2024-05-02T10:00:00.000Z')");
        // The details column is left out and stays NULL. The lists below rely on that: writing
        // '{}' counts as a change, writing NULL does not.
        insert(
            "INSERT INTO cash_audit_logs (at, user_id, audit_action, severity) VALUES "
            "('2024-05-02T10:00:00.000Z', 'u1', 'auth_success', 'info')");
        log.clear();
    }

    void insert(const char* sql) { await(db().insert(QString::fromLatin1(sql))); }
};

// One update that a trigger must abort. The message is the bare trigger text, without the code
// prefix.
struct Refused {
    const char* table;
    qint64 id;
    // Pasted into the statement after SET, so it is SQL with its own quotes and not a bound value.
    const char* assignment;
    const char* message;
};

// Every frozen column of every guarded table, each changed alone.
const Refused kRefusedUpdates[] = {
    {"cash_closings", 1, "counted_amount = 900", kClosingFrozen},
    {"cash_closings", 1, "theoretical_amount = 1001", kClosingFrozen},
    {"cash_closings", 1, "gap = 0", kClosingFrozen},  // from NULL to 0 is a change
    {"cash_transfers", 1, "declared_amount = 10001", kTransferFrozen},
    {"cash_transfers", 1, "theoretical_amount = 0", kTransferFrozen},
    {"cash_transfers", 2, "declared_amount = 0", kTransferFrozen},
    {"cash_transfers", 2, "counted_amount = 9801", kTransferFrozen},
    {"cash_transfers", 2, "handover_gap = NULL", kTransferFrozen},
    {"cash_transfers", 2, "status = 'cancelled'", kTransferFrozen},
    {"cash_movements", 1, "amount = 501", kMovementFrozen},
    {"cash_movements", 1, "direction = 'outflow'", kMovementFrozen},
    {"cash_movements", 1, "kind = 'manualOut'", kMovementFrozen},
    {"cash_movements", 1, "session_id = 's9'", kMovementFrozen},
    {"cash_movements", 1, "payment_mode = 'card'", kMovementFrozen},
    // The same instant in another text form is still a change of the stored value.
    {"cash_movements", 1, "created_at = '2024-05-02 10:00:00.000 +00:00'", kMovementFrozen},
    {"cash_movements", 1, "user_id = 'u9'", kMovementFrozen},
    {"cash_movements", 1, "uuid = 'ffffffffffffffffffffffffffffffff'", kMovementFrozen},
    {"cash_movements", 2, "status = 'valid'", kMovementFrozen},
    {"cash_audit_logs", 1, "at = '2024-05-02T10:00:01.000Z'", kAuditOnly},
    {"cash_audit_logs", 1, "audit_action = 'auth_failure'", kAuditOnly},
    {"cash_audit_logs", 1, "details = '{}'", kAuditOnly},
    {"cash_audit_logs", 1, "user_id = NULL", kAuditOnly},
    {"cash_audit_logs", 1, "uuid = 'ffffffffffffffffffffffffffffffff'", kAuditOnly},
};

// The cases share the seeded rows, which works because a refused update leaves its row as it was.
// Each case reads the row, tries the update, checks the error and reads the row again.
TEST_F(CashIntegrityTest, EveryFrozenColumnRefusesAChangeAndKeepsTheRow) {
    for (const Refused& c : kRefusedUpdates) {
        SCOPED_TRACE(std::string(c.table) + " SET " + c.assignment);
        const QString table = QString::fromLatin1(c.table);
        const QList<SqlValue> before = rowValues(table, c.id);
        // The id goes in through a second arg() call because the overload taking several values
        // accepts text only. That call fills the lowest marker left, here %3, so an assignment
        // must not itself contain a marker such as %1.
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE ID = %3")
                                .arg(table, QString::fromLatin1(c.assignment))
                                .arg(c.id);
        try {
            await(db().update(sql)).ignored();
            // Reports without leaving the loop, so the remaining cases still run and the row
            // comparison below shows what the update did.
            ADD_FAILURE() << "the update passed";
        } catch (const SqliteException& error) {
            // The extended code tells a trigger's abort from other constraint failures. It is 19 +
            // 7 * 256 = 1811, the number that triggerRefusal() writes into the expected text.
            EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_TRIGGER);
            EXPECT_EQ(error.message(), triggerRefusal(c.message));
        }
        EXPECT_EQ(rowValues(table, c.id), before);
    }
}

// One update that must pass. It may set several columns at once, and a frozen column may appear as
// long as it gets the value it already holds.
struct Allowed {
    const char* table;
    qint64 id;
    const char* assignment;
};

// The columns the triggers leave free, and rewrites of frozen values with what they hold.
const Allowed kAllowedUpdates[] = {
    {"cash_closings", 1, "comment = 'late count'"},
    {"cash_closings", 1,
     "gap_resolution = 'coins found', resolved_by = 'a1', resolved_at = "
     "'2024-05-03T09:00:00.000Z'"},
    {"cash_closings", 1, "account_move_id = 7, Remote_ID = '41'"},
    {"cash_closings", 1, "counted_amount = NULL, theoretical_amount = 1000, gap = NULL"},
    {"cash_transfers", 1, "declared_gap = -1"},
    {"cash_transfers", 1, "outgoing_comment = 'short'"},
    {"cash_transfers", 1, "status = 'inReview', review_started_at = '2024-05-02T10:05:00.000Z'"},
    {"cash_transfers", 1, "declared_amount = 10000, theoretical_amount = 10500"},
    {"cash_transfers", 2,
     "gap_resolution = 'ok', resolved_by = 'a1', resolved_at = "
     "'2024-05-03T09:00:00.000Z'"},
    {"cash_transfers", 2, "status = 'accepted', counted_amount = 9800, handover_gap = -200"},
    {"cash_transfers", 2, "account_move_id = 3, Remote_ID = '9', from_sync = 1"},
    {"cash_movements", 1, "reference = 'M-C01-000009', register_id = 'r2', counterpart = 'bank'"},
    {"cash_movements", 1, "reason = 'float', external_ref = 'X', origin_movement_id = 'm0'"},
    {"cash_movements", 1, "source_type = 'ticket', source_ref = 'TCK/1/2024', source_local_id = 1"},
    {"cash_movements", 1, "account_move_id = 4, request_key = 'k', Remote_ID = '5'"},
    {"cash_movements", 1,
     "amount = 500, direction = 'inflow', kind = 'manualIn', status = 'valid'"},
    {"cash_movements", 1, "status = 'reversed'"},
    {"cash_movements", 2, "status = 'reversed', account_move_id = 8"},
    {"cash_audit_logs", 1, "Remote_ID = '77'"},
    {"cash_audit_logs", 1, "user_name = 'Amel Saidi', severity = 'security', register_id = 'r1'"},
    {"cash_audit_logs", 1, "entity = 'user', entity_id = 'u1'"},
    {"cash_audit_logs", 1, "details = NULL, at = '2024-05-02T10:00:00.000Z', user_id = 'u1'"},
};

// The cases run in order on the same rows and their changes add up. Movement 1, for example, has
// its status rewritten as 'valid' before a later case sets it to 'reversed'; in the opposite order
// the rewrite would be a refused change.
TEST_F(CashIntegrityTest, FreeColumnsAndUnchangedValuesCanBeWritten) {
    for (const Allowed& c : kAllowedUpdates) {
        SCOPED_TRACE(std::string(c.table) + " SET " + c.assignment);
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE ID = %3")
                .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.assignment))
                .arg(c.id);
        // The count is of rows matched by the WHERE clause, so rewriting a value with itself also
        // gives 1. A 0 would mean that the id is wrong and that the case proved nothing.
        EXPECT_EQ(await(db().update(sql)), 1);
    }
}

// Takes transfer 1 from pending through review to accepted, then shows that the count's gap is
// fixed while the columns about resolving it stay open.
TEST_F(CashIntegrityTest, ATransferIsFrozenFromTheMomentItIsAccepted) {
    // The acceptance itself writes the count and the gap: the test looks at the stored status.
    EXPECT_EQ(await(db().update("UPDATE cash_transfers SET status = 'inReview' WHERE ID = 1")), 1);
    // The stored status is still 'inReview' while this statement runs, so the count and the gap
    // can be filled in together with the new status.
    EXPECT_EQ(await(db().update("UPDATE cash_transfers SET status = 'accepted', counted_amount = "
                                "9800, handover_gap = -200 WHERE ID = 1")),
              1);
    // One unit away from the stored -200 is enough to be refused, now that the row itself says
    // 'accepted'.
    EXPECT_EQ(failureOf("UPDATE cash_transfers SET handover_gap = -201 WHERE ID = 1"),
              triggerRefusal(kTransferFrozen));
    EXPECT_EQ(await(db().update("UPDATE cash_transfers SET resolved_at = "
                                "'2024-05-04T00:00:00.000Z' WHERE ID = 1")),
              1);
}

// Tries each guarded table with a delete of one row, of the whole table and of no row. The row
// count is taken first, so the check does not depend on how many rows were seeded.
TEST_F(CashIntegrityTest, CashHistoryIsNeverDeleted) {
    const struct {
        const char* table;
        const char* message;
    } cases[] = {{"cash_closings", "cash closings are never deleted"},
                 {"cash_transfers", "cash transfers are never deleted"},
                 {"cash_movements", "cash movements are never deleted"},
                 {"cash_audit_logs", kAuditOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const qint64 rows = countOf(table);
        EXPECT_EQ(failureOf(QStringLiteral("DELETE FROM %1 WHERE ID = 1").arg(table)),
                  triggerRefusal(c.message));
        // The form without WHERE is tried separately because SQLite can empty a table without
        // visiting its rows when no trigger is attached. Here the abort on a row has to undo the
        // whole statement.
        EXPECT_EQ(failureOf(QStringLiteral("DELETE FROM %1").arg(table)),
                  triggerRefusal(c.message));
        EXPECT_EQ(countOf(table), rows);
        // A delete that matches nothing fires no trigger.
        EXPECT_EQ(await(db().remove(QStringLiteral("DELETE FROM %1 WHERE ID = 999").arg(table))),
                  0);
    }
}

// The insert succeeds and the update after it is refused, since it would turn amount 500 into 0.
// The exception leaves the callback, and the transaction has to take the insert back with it.
TEST_F(CashIntegrityTest, ARefusalInsideATransactionRollsTheWholeStepBack) {
    EXPECT_THROW(
        await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
            co_await tx.insert(
                "INSERT INTO cash_audit_logs (at, audit_action, severity) VALUES "
                "('2024-05-02T11:00:00.000Z', 'movement_reversed', 'warning')");
            (co_await tx.update("UPDATE cash_movements SET amount = 0 WHERE ID = 1")).ignored();
        })),
        SqliteException);
    // This is the seeded row; a surviving insert would make it 2.
    EXPECT_EQ(countOf("cash_audit_logs"), 1);
}

// ---- the partial unique indexes ----

class CashLiveRowsTest : public kordavel::test::CashFixture {
  protected:
    // Writes a session with plain SQL, so the status text reaches the index exactly as given. The
    // ids count up from 1 in call order, and a refused insert uses none, which the tests below
    // rely on when they name a row by ID.
    void session(const char* registerId, const char* status, int fromSync = 0) {
        await(db().insert(
            "INSERT INTO cash_sessions (reference, register_id, cashier_id, cashier_name, status, "
            "opening_kind, opening_amount, opened_at, from_sync) VALUES ('S', ?, 'u1', 'A B', ?, "
            "'float', 0, '2024-05-02T08:00:00.000Z', ?)",
            QString::fromLatin1(registerId), QString::fromLatin1(status), fromSync));
    }
    // The register is fixed at r1, so that the session and the status decide whether two transfers
    // collide.
    void transfer(const char* fromSession, const char* status, int fromSync = 0) {
        await(db().insert(
            "INSERT INTO cash_transfers (reference, register_id, from_session_id, from_user_id, "
            "to_user_id, status, requested_at, theoretical_amount, declared_amount, declared_gap, "
            "from_sync) VALUES ('T', 'r1', ?, 'u1', 'u2', ?, '2024-05-02T08:00:00.000Z', 0, 0, 0, "
            "?)",
            QString::fromLatin1(fromSession), QString::fromLatin1(status), fromSync));
    }
    // True when the write hit a unique index. A write that passes gives false, and so does another
    // database error, so a mistyped column cannot be taken for a duplicate.
    bool refusedAsDuplicate(std::function<void()> write) {
        try {
            write();
        } catch (const SqliteException& error) {
            return error.extendedCode() == SQLITE_CONSTRAINT_UNIQUE;
        }
        return false;
    }
};

// The three finished sessions come first to show that they do not occupy the register. Then 'open'
// takes the place, and both 'open' and 'transferPending' are refused beside it.
TEST_F(CashLiveRowsTest, ARegisterRunsOneLiveSessionAtATime) {
    session("r1", "closed");
    session("r1", "transferred");
    session("r1", "forceClosed");
    session("r1", "open");
    EXPECT_TRUE(refusedAsDuplicate([&] { session("r1", "open"); }));
    EXPECT_TRUE(refusedAsDuplicate([&] { session("r1", "transferPending"); }));
    // Rows written from the back end's data are outside the rule, other registers too.
    session("r1", "open", 1);
    session("r2", "transferPending");
    session("r1", "closed");
    // A finished session cannot come back to life beside the live one.
    EXPECT_TRUE(refusedAsDuplicate([&] {
        await(db().update("UPDATE cash_sessions SET status = 'open' WHERE ID = 1")).ignored();
    }));
    // Nor can a synchronised row rejoin the covered set by losing its mark.
    EXPECT_TRUE(refusedAsDuplicate([&] {
        await(db().update("UPDATE cash_sessions SET from_sync = 0 WHERE ID = 5")).ignored();
    }));
    // Four rows up to the open session, then the synchronised one, the one on r2 and the last
    // closed one. The refused inserts left nothing behind.
    EXPECT_EQ(countOf("cash_sessions"), 7);
}

// Refused and cancelled transfers leave the session free, while a pending one blocks both a second
// pending one and one in review.
TEST_F(CashLiveRowsTest, ASessionHandsOverOnceAtATime) {
    transfer("s1", "refused");
    transfer("s1", "cancelled");
    transfer("s1", "pending");
    EXPECT_TRUE(refusedAsDuplicate([&] { transfer("s1", "pending"); }));
    EXPECT_TRUE(refusedAsDuplicate([&] { transfer("s1", "inReview"); }));
    // Marked as synchronised and so outside the index. It takes ID 4, which makes the re-issued
    // transfer below ID 5.
    transfer("s1", "pending", 1);
    // A re-issue cancels the old one first, then the new one may be declared.
    await(db().update("UPDATE cash_transfers SET status = 'cancelled' WHERE ID = 3")).ignored();
    transfer("s1", "pending");
    await(db().update("UPDATE cash_transfers SET status = 'accepted' WHERE ID = 5")).ignored();
    // An accepted hand-over blocks every new one of the same session.
    EXPECT_TRUE(refusedAsDuplicate([&] { transfer("s1", "pending"); }));
    // Session s2 uses the same register as the accepted transfer, so the rule goes by session and
    // not by register.
    transfer("s2", "pending");
}

// ---- the schema entities ----

TEST_F(CashIntegrityTest, TheFileHoldsEachIndexAndTriggerAsWritten) {
    const QList<SchemaStatement> entities = cash_schema::cashIndexesAndTriggers();
    ASSERT_EQ(entities.size(), 13);
    QStringList names;
    for (const SchemaStatement& entity : entities) {
        names.append(entity.name);
        const SqlRows rows =
            await(db().select("SELECT type, sql FROM sqlite_master WHERE name = ?", entity.name));
        // Stops the test here when the entity is absent, because the checks below index the first
        // row.
        ASSERT_EQ(rows.size(), 1) << entity.name.toStdString();
        EXPECT_EQ(rows[0].at(0).toString(),
                  entity.kind == SchemaStatement::Kind::Index ? "index" : "trigger");
        // SQLite keeps the text of the CREATE statement in sqlite_master, so equality shows that
        // the file holds the rule as the schema writes it, not just something of the same name.
        EXPECT_EQ(rows[0].at(1).toString(), entity.sql);
    }
    EXPECT_EQ(
        names,
        QStringList({"cash_one_active_session", "cash_one_live_transfer", "cash_movements_session",
                     "cash_sessions_register", "cash_movement_no_delete", "cash_movement_frozen",
                     "cash_audit_no_delete", "cash_audit_no_update", "cash_transfer_no_delete",
                     "cash_transfer_declared_frozen", "cash_closing_no_delete",
                     "cash_closing_frozen", "cash_transfers_from_session"}));
    EXPECT_EQ(cash_schema::cashClosingFrozen().sql.left(60),
              "CREATE TRIGGER cash_closing_frozen BEFORE UPDATE ON cash_clo");
}

// Prepares a file through the SQLite C interface, lets the service open it, and checks that the
// missing cash entities were added while the existing index was left in place.
TEST(CashSchema, AFileWithoutTheCashTablesReceivesThemOnceAtItsNextOpening) {
    kordavel::test::TempAppSupport support;
    {
        // A file of the current version from an older build, holding one entity already under
        // another case.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(PlatformInterface::databasePath().toUtf8().constData(), &raw),
                  SQLITE_OK);
        // SQLite ignores case in the names of indexes, so creating cash_sessions_register beside
        // this one would fail. That is why the names are compared in lower case.
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE \"StockDelta\" (\"ID\" INTEGER);"
                               "CREATE INDEX CASH_SESSIONS_REGISTER ON StockDelta (ID);"
                               "PRAGMA user_version = 11;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    DatabaseServiceImpl service;
    // The opening's repair made them: nothing is missing any more.
    EXPECT_TRUE(await(kordavel::test::createMissingCashEntities(service.database())).isEmpty());
    // LIKE ignores the case of ASCII letters, so the upper-case index is counted too: four new
    // indexes and the older one make 5. Sorting by type puts index, table and trigger at fixed
    // positions.
    const SqlRows counts = await(service.database().select(
        "SELECT type, COUNT(*) FROM sqlite_master WHERE name LIKE 'cash%' GROUP BY type ORDER BY "
        "type"));
    ASSERT_EQ(counts.size(), 3);
    EXPECT_EQ(counts[0].at(1).toInt(), 5);   // index, the older file's one included
    EXPECT_EQ(counts[1].at(1).toInt(), 10);  // table
    EXPECT_EQ(counts[2].at(1).toInt(), 8);   // trigger
    await(service.close());
}

}  // namespace
