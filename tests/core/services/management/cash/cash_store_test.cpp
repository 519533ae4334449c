/*
 * Tests the store that the cash services share: authorization, audit rows, reference numbers,
 * register status changes and lookups by uuid. The tests call it directly, without a service in
 * between, and compare stored rows and exception codes afterwards. Authorization is tied to the
 * audit log, since some refusals add a row and others must not, so several checks count rows
 * before and after a call. Calls that take a database as their last argument get the fixture's
 * own, which lets the results be read back at once.
 */
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"

#include <QRegularExpression>

using namespace kordavel;
using kordavel::test::await;

namespace cash_store_tests {

using CashStoreTest = kordavel::test::CashServicesFixture;

// Unlike the fixture's users, these rows take their time from the system clock, not from the
// test's clock. Compare them with the row returned here and not with clock.now(). The result is
// dereferenced unchecked because the row was inserted just before under the same uuid.
CashRegister addRegister(AppDatabase& db, const QString& code, RegisterStatus status,
                         CashRegistersCompanion others = {}) {
    const QString uuid = newCashUuid();
    CashRegistersCompanion row = CashRegistersCompanion::insert(
        code, "Caisse " + code, status, QDateTime::currentDateTimeUtc(), std::move(others));
    row.uuid = uuid;
    kordavel::test::await(db.insertInto(db.cashRegisters(), row));
    return *kordavel::test::await(CashQueries(db).cashRegister(uuid));
}

// authorize() decides on the user's row as stored at that moment; the role carried by the actor
// must agree with it.
TEST_F(CashStoreTest, AuthorizeChecksTheStoredRowAndRecordsEachRefusal) {
    enum class Outcome { granted, forbidden, inactive };
    struct Case {
        const char* name;
        CashRole stored;
        std::optional<CashRole> actorRole;  // none: the stored role
        bool active;
        bool deleted;
        CashPermission permission;
        Outcome outcome;
    };
    // "demoted admin" asks for operateTill, which the second case grants to a plain cashier. Its
    // refusal therefore comes from the actor claiming admin while the row says cashier, not from
    // the permission itself.
    const QList<Case> cases = {
        {"admin manages users",
         CashRole::admin,
         {},
         true,
         false,
         CashPermission::manageUsers,
         Outcome::granted},
        {"cashier operates the till",
         CashRole::cashier,
         {},
         true,
         false,
         CashPermission::operateTill,
         Outcome::granted},
        {"cashier manages users",
         CashRole::cashier,
         {},
         true,
         false,
         CashPermission::manageUsers,
         Outcome::forbidden},
        {"cashier reads reports",
         CashRole::cashier,
         {},
         true,
         false,
         CashPermission::viewAccounting,
         Outcome::forbidden},
        {"demoted admin", CashRole::cashier, CashRole::admin, true, false,
         CashPermission::operateTill, Outcome::forbidden},
        {"deactivated",
         CashRole::admin,
         {},
         false,
         false,
         CashPermission::operateTill,
         Outcome::inactive},
        {"deleted",
         CashRole::admin,
         {},
         true,
         true,
         CashPermission::operateTill,
         Outcome::inactive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CashUser user = addUser("Amel", c.stored, "2580", {.active = c.active});
        const CashActor actor = actorOf(user, c.actorRole);
        // Deleted after the actor was built, as when a user disappears during a session. The
        // answer is user_inactive, the same as for a deactivated user, and not the user_not_found
        // that store.user() gives.
        if (c.deleted) await(db().execute("DELETE FROM cash_users WHERE uuid = ?", user.uuid));
        // The journal grows from case to case and its rows cannot be deleted, so each case
        // measures from its own starting count.
        const qsizetype before = auditRows().size();
        if (c.outcome == Outcome::granted) {
            EXPECT_EQ(await(store.authorize(actor, c.permission)).uuid, user.uuid);
            EXPECT_EQ(auditRows().size(), before);
            continue;
        }
        const CashException refusal = refusalOf(store.authorize(actor, c.permission));
        // An inactive or deleted user is turned away without an audit row, unlike a refused
        // permission.
        if (c.outcome == Outcome::inactive) {
            EXPECT_EQ(refusal.code(), "user_inactive");
            EXPECT_EQ(auditRows().size(), before);
            continue;
        }
        EXPECT_EQ(refusal.code(), "forbidden");
        const QList<CashAuditLog> rows = auditRows();
        // An ASSERT, because the checks below use the last row and would describe an earlier case
        // if none had been added.
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.last().auditAction, "permission_denied");
        EXPECT_EQ(rows.last().severity, AuditSeverity::security);
        EXPECT_EQ(rows.last().userId, user.uuid);
        EXPECT_EQ(rows.last().userName, "Amel Saidi");
        EXPECT_EQ(detailsOf(rows.last()), QJsonObject({{"permission", enumName(c.permission)}}));
    }
}

TEST_F(CashStoreTest, ReadOnlyActorsComeFromTheAccountsRightToViewAccounting) {
    // Caught by hand because readOnlyActor() returns an actor directly, while refusalOf() takes a
    // task to await.
    try {
        store.readOnlyActor("Nadia");
        ADD_FAILURE() << "a read-only actor without the right to view accounting";
    } catch (const CashException& refusal) {
        EXPECT_EQ(refusal.code(), "forbidden");
    }
    permissions.granted = {"view_accounting"};
    const CashActor reader = store.readOnlyActor("Nadia");
    EXPECT_TRUE(reader.readOnly());
    EXPECT_TRUE(reader.userId().isEmpty());
    // The cashier role gives no right to read by itself: a signed-in cashier is refused further
    // down. This actor's right rests on the account permission.
    EXPECT_EQ(reader.role(), CashRole::cashier);
    // With the log emptied, the check below shows that authorizing a read-only actor runs no
    // statement at all.
    log.clear();
    await(store.authorizeRead(reader));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    EXPECT_EQ(refusalOf(store.authorize(reader, CashPermission::operateTill)).code(), "forbidden");

    // The actor was made while the permission was granted. Refusing it now shows that
    // authorizeRead() asks again on each call and does not rely on the earlier check.
    permissions.granted.clear();
    EXPECT_EQ(refusalOf(store.authorizeRead(reader)).code(), "forbidden");

    const CashUser cashier = addUser("Karim", CashRole::cashier, "1357");
    EXPECT_EQ(refusalOf(store.authorizeRead(actorOf(cashier))).code(), "forbidden");
    // Three refusals came after the actor was made, but only the signed-in cashier's is recorded;
    // the two of the read-only actor, which has no user id, leave no row.
    EXPECT_EQ(auditActions(), QStringList{"permission_denied"});
    const CashUser admin = addUser("Amel", CashRole::admin, "2580");
    await(store.authorizeRead(actorOf(admin)));
    EXPECT_EQ(auditActions().size(), 1);
}

TEST_F(CashStoreTest, AuditRowsNameTheirWriterAndTheJournalIsAppendOnly) {
    const CashUser admin = addUser("Amel", CashRole::admin, "2580");
    // When a user is given, its uuid and full name are written and a separate userId is ignored,
    // hence the "ignored" that must not appear in the row.
    await(store.audit({.action = "settings_saved",
                       .user = admin,
                       .userId = QString("ignored"),
                       .details = QJsonObject{{"n", 3}, {"text", "x"}, {"none", QJsonValue()}}}));
    // Without a user, the id and name are stored as given; "u-9" belongs to no user added here, so
    // they are not looked up.
    await(store.audit({.action = "mode_admin",
                       .userId = QString("u-9"),
                       .userName = QString("Someone Else"),
                       .registerId = QString("r1"),
                       .entity = QString("register"),
                       .entityId = QString("r1"),
                       .severity = AuditSeverity::warning}));
    // Only the action is given: user, name and details must be stored as NULL and not as empty
    // text.
    await(store.audit({.action = "consistency_anomaly"}));
    const QList<CashAuditLog> rows = auditRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].userId, admin.uuid);
    EXPECT_EQ(rows[0].userName, "Amel Saidi");
    EXPECT_EQ(rows[0].at, clock.now());
    EXPECT_EQ(rows[0].severity, AuditSeverity::info);
    // Qt keeps the keys of a JSON object sorted, so "none" comes before "text" whatever the order
    // above, and a null value is kept as a key.
    EXPECT_EQ(rows[0].details, R"({"n":3,"none":null,"text":"x"})");
    EXPECT_EQ(rows[1].userId, "u-9");
    EXPECT_EQ(rows[1].userName, "Someone Else");
    EXPECT_EQ(rows[1].entity, "register");
    EXPECT_EQ(rows[1].severity, AuditSeverity::warning);
    EXPECT_FALSE(rows[2].userId.has_value());
    EXPECT_FALSE(rows[2].userName.has_value());
    EXPECT_FALSE(rows[2].details.has_value());
    static const QRegularExpression hex32("^[0-9a-f]{32}$");
    EXPECT_TRUE(hex32.match(rows[2].uuid).hasMatch());

    // Plain SQL that bypasses the store must fail too, so the database itself enforces the rule.
    // Code that corrects or prunes audit rows this way would throw.
    EXPECT_THROW(await(db().execute("UPDATE cash_audit_logs SET audit_action = 'x'")),
                 SqliteException);
    EXPECT_THROW(await(db().execute("DELETE FROM cash_audit_logs")), SqliteException);
    EXPECT_EQ(auditRows(), rows);
}

TEST_F(CashStoreTest, ReferencesCountEveryRowOfTheirRegister) {
    const CashRegister c02 = addRegister(db(), "C02", RegisterStatus::open);
    const CashRegister c01 = addRegister(db(), "C01", RegisterStatus::open);
    EXPECT_EQ(await(store.nextReference("S", db().cashSessions(), c01, db())), "S-C01-000001");
    // The first movement is reversed and still counts. If only valid rows did, the next number
    // would be 000003, already used up by the third movement.
    for (int i = 0; i < 3; ++i) {
        CashMovementsCompanion row = CashMovementsCompanion::insert(
            "M", c02.uuid, "s1", "u1", MovementKind::manualIn, MovementDirection::inflow, 100,
            CashPaymentMode::cash, i == 0 ? MovementStatus::reversed : MovementStatus::valid,
            clock.now());
        await(db().insertInto(db().cashMovements(), row));
    }
    // Three rows for C02 give number 4. C01 has none in the same table and starts at 1, as does
    // C02 in the closings: the count is per table and per register.
    EXPECT_EQ(await(store.nextReference("M", db().cashMovements(), c02, db())), "M-C02-000004");
    EXPECT_EQ(await(store.nextReference("M", db().cashMovements(), c01, db())), "M-C01-000001");
    EXPECT_EQ(await(store.nextReference("CL", db().cashClosings(), c02, db())), "CL-C02-000001");
}

TEST_F(CashStoreTest, RegisterStatusChangesFollowTheTransitionsAndTouchOnlyWhatIsGiven) {
    struct Case {
        const char* name;
        RegisterStatus from;
        RegisterStatus to;
        bool allowed;
    };
    // An unchanged status is accepted as a transition, so other fields can be updated without
    // moving the register.
    const QList<Case> cases = {
        {"closed to hand-over", RegisterStatus::closed, RegisterStatus::transferPending, false},
        {"open to awaiting", RegisterStatus::open, RegisterStatus::awaitingConfirmation, false},
        {"anomaly to open", RegisterStatus::anomaly, RegisterStatus::open, true},
        {"open to open", RegisterStatus::open, RegisterStatus::open, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reason and the device are filled in beforehand, so that a status change that wiped
        // fields it was not given would be noticed.
        const CashRegister reg = addRegister(
            db(), "C9", c.from, {.anomalyReason = QString("drawer"), .deviceId = QString("dev")});
        if (!c.allowed) {
            const CashException refusal = refusalOf(
                store.setRegisterStatus(reg, c.to, {.currentSessionId = QString("s1")}, db()));
            EXPECT_EQ(refusal.code(), "bad_transition");
            EXPECT_EQ(refusal.args(),
                      (TranslationArgs{{"from", enumName(c.from)}, {"to", enumName(c.to)}}));
            // The session id passed with the refused change must not be written either.
            EXPECT_EQ(await(store.cashRegister(reg.uuid)), reg);
            continue;
        }
        await(store.setRegisterStatus(reg, c.to, {.currentSessionId = QString("s-new")}, db()));
        // Built from the row before the change plus the two values given. The reason "drawer" must
        // survive even the move from anomaly to open, so a caller that wants it gone has to clear
        // it.
        CashRegister expected = reg;
        expected.status = c.to;
        expected.currentSessionId = "s-new";
        EXPECT_EQ(await(store.cashRegister(reg.uuid)), expected);
        // Naming a field with nullopt sets it to NULL, while leaving it out keeps the stored
        // value, as the call before showed for the same field.
        await(store.setRegisterStatus(expected, c.to, {.anomalyReason = std::nullopt}, db()));
        expected.anomalyReason = std::nullopt;
        EXPECT_EQ(await(store.cashRegister(reg.uuid)), expected);
    }
    // Only the copy in memory gets the unknown uuid. An update that matches no row must be
    // reported as an error and not pass silently.
    CashRegister gone = addRegister(db(), "C8", RegisterStatus::closed);
    gone.uuid = "missing";
    EXPECT_EQ(refusalOf(store.setRegisterStatus(gone, RegisterStatus::open, {}, db())).code(),
              "register_not_found");
}

TEST_F(CashStoreTest, RowsByUuidAndTheStationMadeOnce) {
    // Each kind of row has its own code, so a caller can tell from the exception which lookup
    // failed.
    EXPECT_EQ(refusalOf(store.user("nobody")).code(), "user_not_found");
    EXPECT_EQ(refusalOf(store.cashRegister("nobody")).code(), "register_not_found");
    EXPECT_EQ(refusalOf(store.session("nobody")).code(), "session_not_found");
    EXPECT_EQ(refusalOf(store.transfer("nobody")).code(), "transfer_not_found");
    EXPECT_EQ(refusalOf(store.closing("nobody")).code(), "closing_not_found");
    EXPECT_EQ(refusalOf(store.movement("nobody")).code(), "movement_not_found");

    // No station was set up by this test: the store supplies one with a device id of 32
    // hexadecimal digits, in administration mode and without a register.
    const CashStation first = await(store.station());
    static const QRegularExpression hex32("^[0-9a-f]{32}$");
    EXPECT_TRUE(hex32.match(first.deviceId).hasMatch());
    EXPECT_EQ(first.mode, StationMode::admin);
    EXPECT_FALSE(first.tillRegisterId.has_value());
    // The id must be the same on the next read. Registers are bound by it, so a fresh id would
    // make this station's own registers look like another device's.
    EXPECT_EQ(await(store.station()).deviceId, first.deviceId);
    EXPECT_EQ(fullName(addUser("Amel", CashRole::admin, "2580")), "Amel Saidi");
}

}  // namespace cash_store_tests
