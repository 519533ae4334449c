/*
 * Exercises the life of a register and its sessions: creating, renaming and archiving registers,
 * opening sessions, the check before selling, session totals, and the watches that report changes.
 * Many tests first bring a register or session into an unusual state by writing its row directly,
 * then check which refusal the service gives. Where several rules are broken at once, the expected
 * code fixes the order of the checks. The drawer arithmetic is also tested without a database,
 * through CashMath and totalsOf.
 */
#include "tests/core/services/management/cash/register/cash_register_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace cash_register_sessions_tests {

// Adds register rows that bypass createRegister, so tests can store codes and archived states that
// the service's own numbering would not produce in that order.
class CashRegisterSessionsTest : public kordavel::test::CashRegisterFixture {
  protected:
    // Register rows as another device would have synchronised them; "!" marks an archived one.
    void insertRegisterRows(const QStringList& codes) {
        QList<CashRegistersCompanion> rows;
        // The mark is only a notation of the tests: "!C02" is stored as code C02 with archived
        // set, and "C01" is stored as it stands.
        for (const QString& mark : codes) {
            const bool archived = mark.startsWith('!');
            const QString code = archived ? mark.mid(1) : mark;
            CashRegistersCompanion row = CashRegistersCompanion::insert(
                code, QStringLiteral("Synced ") + code, RegisterStatus::closed, clock.now());
            row.uuid = newCashUuid();
            row.archived = archived;
            rows.append(row);
        }
        // The insert is skipped for an empty list, which the case of the very first register uses.
        if (!rows.isEmpty()) await(db().insertAll(db().cashRegisters(), rows));
    }
};

// The expected codes fit a search that starts at the number of stored rows plus one and moves up
// past codes already taken. Gaps below that start are not filled.
TEST_F(CashRegisterSessionsTest, RegisterCodesTakeTheNextNumberNoRegisterHolds) {
    struct Case {
        QString label;
        QStringList existing;  // codes already stored; "!" marks an archived one
        QString expected;
    };
    QStringList ninetyNine;
    // Pads to two digits: C01 to C99. With all of them stored the next code simply grows to C100,
    // so two digits are a minimum width and not a limit.
    for (int n = 1; n <= 99; ++n)
        ninetyNine.append(QStringLiteral("C%1").arg(n, 2, 10, QChar('0')));
    // With C01 and C03 stored, two rows suggest C03, which is taken, so C04 results. With C02, C03
    // and C04, three rows suggest C04, also taken, so C05 results and the free C01 stays unused.
    // X1 and C1A count as rows but block no number, which gives C03.
    const QList<Case> cases = {
        {"first", {}, "C01"},
        {"tenth", {"C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08", "C09"}, "C10"},
        {"hundredth", ninetyNine, "C100"},
        {"archived ones count", {"C01", "!C02"}, "C03"},
        // Synchronised codes that the row count would reuse.
        {"taken by a synchronised row", {"C01", "C03"}, "C04"},
        {"several taken in a row", {"C02", "C03", "C04"}, "C05"},
        {"other code forms are no numbers", {"X1", "C1A"}, "C03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Also removes the register created by the previous case, which would otherwise raise the
        // row count and shift the expected code.
        await(db().execute("DELETE FROM cash_registers"));
        insertRegisterRows(c.existing);
        const CashRegister created = newRegister("  Front desk  ");
        EXPECT_EQ(created.code, c.expected);
        EXPECT_EQ(created.name, "Front desk");
        EXPECT_EQ(created.status, RegisterStatus::closed);
        EXPECT_FALSE(created.archived);
        // A new register belongs to no device. The binding comes with the first opening.
        EXPECT_FALSE(created.deviceId.has_value());
        EXPECT_EQ(created.createdAt, clock.now());
    }
    const CashAuditLog last = auditRows().last();
    EXPECT_EQ(last.auditAction, "register_created");
    EXPECT_EQ(last.entity, "register");
    EXPECT_EQ(last.userId, admin.uuid);
    EXPECT_EQ(detailsOf(last), QJsonObject({{"name", "Front desk"}}));
}

// Follows one register through refusals, archiving and renaming, and checks that the accepted
// changes reach the audit in the order they were made.
TEST_F(CashRegisterSessionsTest, RegisterChangesAreRefusedOrAuditedByTheirRules) {
    const CashRegister cashRegister = newRegister("Front");
    // A cashier holds no register rights; a blank name is refused before anything is read.
    EXPECT_EQ(refusalOf(registers.createRegister(cashierActor(), "Back")).code(), "forbidden");
    EXPECT_EQ(refusalOf(registers.createRegister(adminActor(), "  ")).code(), "name_required");
    EXPECT_EQ(refusalOf(registers.renameRegister(adminActor(), "nope", "Back")).code(),
              "register_not_found");
    EXPECT_EQ(refusalOf(registers.renameRegister(adminActor(), cashRegister.uuid, "")).code(),
              "name_required");

    openedBy(cashRegister, 0, cashier);
    // An open register cannot be archived. After the session is closed the same call succeeds.
    EXPECT_EQ(refusalOf(registers.setArchived(adminActor(), cashRegister.uuid)).code(),
              "register_not_closed");
    await(registers.closeSession(cashierActor(), cashRegister.uuid, 0, QString()));
    await(registers.setArchived(adminActor(), cashRegister.uuid));
    // An archived register is still renamed.
    await(registers.renameRegister(adminActor(), cashRegister.uuid, " Back "));
    const CashRegister after = reread(cashRegister);
    EXPECT_TRUE(after.archived);
    EXPECT_EQ(after.name, "Back");
    const QList<CashAuditLog> rows = auditRows();
    EXPECT_EQ(rows.at(rows.size() - 2).auditAction, "register_archived");
    EXPECT_EQ(rows.last().auditAction, "register_renamed");
    // A rename keeps both names, in trimmed form, so the audit row can be read without looking at
    // earlier ones.
    EXPECT_EQ(detailsOf(rows.last()), QJsonObject({{"before", "Front"}, {"after", "Back"}}));
    EXPECT_EQ(refusalOf(registers.openSession(cashierActor(), cashRegister.uuid, 0)).code(),
              "register_archived");
}

TEST_F(CashRegisterSessionsTest, RegistersComeByCodeAndWithoutArchivedOnesUnlessAsked) {
    // The rows go in out of order, so the ascending codes checked below must come from the query
    // and not from the order of insertion.
    insertRegisterRows({"C10", "!C02", "C100", "C01"});
    QStringList codes;
    for (const CashRegister& r : await(registers.registers(false))) codes.append(r.code);
    EXPECT_EQ(codes, QStringList({"C01", "C10", "C100"}));
    codes.clear();
    for (const CashRegister& r : await(registers.registers(true))) codes.append(r.code);
    EXPECT_EQ(codes, QStringList({"C01", "C02", "C10", "C100"}));
}

// One opening writes several things that must agree: the session, the opening count, the float
// movement, the audit row, and the register's status, current session and device.
TEST_F(CashRegisterSessionsTest, OpeningWritesSessionCountFloatAndBindsTheRegister) {
    const CashRegister cashRegister = newRegister();
    const CashStation station = await(stations.station());
    // The pieces add up to the float: 1 x 10000 + 5 x 500 + 0 x 200 = 12500. The entry with zero
    // pieces is accepted and adds nothing.
    const CashSession session = await(registers.openSession(
        cashierActor(), cashRegister.uuid, 12500, CashBreakdown{{10000, 1}, {500, 5}, {200, 0}}));

    EXPECT_EQ(session.reference, "S-C01-000001");
    EXPECT_EQ(session.status, SessionStatus::open);
    EXPECT_EQ(session.openingKind, OpeningKind::floatAmount);
    EXPECT_EQ(session.openingAmount, 12500);
    EXPECT_EQ(session.cashierId, cashier.uuid);
    EXPECT_EQ(session.cashierName, "Karim Saidi");
    EXPECT_EQ(session.openedAt, clock.now());

    const CashRegister opened = reread(cashRegister);
    EXPECT_EQ(opened.status, RegisterStatus::open);
    EXPECT_EQ(opened.currentSessionId, session.uuid);
    // Opening ties the register to the station that did it. Other devices are refused from then
    // on, as the refusal tests show.
    EXPECT_EQ(opened.deviceId, station.deviceId);
    EXPECT_EQ(await(registers.activeSession(cashRegister.uuid)), session);

    const QList<CashCount> counts = countsOf(session.uuid);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().purpose, CountPurpose::opening);
    EXPECT_EQ(counts.first().total, 12500);
    // Only pieces that were counted are stored.
    EXPECT_EQ(counts.first().breakdown, "{\"10000\":1,\"500\":5}");

    const QList<CashMovement> movements = movementsOf(session);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements.first().kind, MovementKind::openingFloat);
    // The float has no direction, which keeps it from being added to the drawer a second time on
    // top of the opening amount.
    EXPECT_EQ(movements.first().direction, MovementDirection::none);
    EXPECT_EQ(movements.first().amount, 12500);
    EXPECT_EQ(movements.first().reference, "M-C01-000001");
    // The float is the opening, not a movement of the drawer.
    const SessionTotals totals = await(registers.totals(session.uuid));
    // All other fields must keep their defaults, including the number of movements: the float is
    // stored as a movement but not counted as one.
    EXPECT_EQ(totals, SessionTotals{.opening = 12500});

    const CashAuditLog last = auditRows().last();
    EXPECT_EQ(last.auditAction, "session_opened");
    EXPECT_EQ(last.userId, cashier.uuid);
    EXPECT_EQ(last.registerId, cashRegister.uuid);
    EXPECT_EQ(last.entityId, session.uuid);
    EXPECT_EQ(detailsOf(last), QJsonObject({{"opening_float", 12500}}));

    // A zero float opens too, with a movement of 0.
    const CashRegister second = newRegister("Back");
    const CashSession empty = openedBy(second, 0, other);
    EXPECT_EQ(movementsOf(empty).first().amount, 0);
    // Without a breakdown none is stored, which differs from an empty one. The count itself is
    // still written, even for a float of 0.
    EXPECT_EQ(countsOf(empty.uuid).first().breakdown, std::nullopt);
}

// Prepares one register for each obstacle, so a case fails for its own reason and does not depend
// on the others.
TEST_F(CashRegisterSessionsTest, OpeningRefusalsLeaveNothingWritten) {
    const CashRegister cashRegister = newRegister();
    const CashRegister otherDevice = newRegister("Other device");
    setRegister(otherDevice, {.deviceId = std::optional<QString>("another-device")});
    const CashRegister anomalous = newRegister("Anomaly");
    setRegister(anomalous, {.status = RegisterStatus::anomaly});
    // A closed register whose session was left active, as a broken start may leave it.
    const CashRegister stale = newRegister("Stale");
    // Opened normally first, then only the status is put back to closed. The session stays active,
    // so a check of the register's status alone would let a second session start.
    openedBy(stale, 0, other);
    setRegister(stale, {.status = RegisterStatus::closed});

    struct Case {
        QString label;
        std::function<QCoro::Task<CashSession>()> open;
        QString code;
    };
    // The first case breaks two rules, a negative float and an unknown register, and expects the
    // amount to be named. The breakdown cases give 2 x 500 + 1 = 1001 against 1000, and 1000 - 500
    // = 500, which matches the float but is refused because a number of pieces cannot be negative.
    const QList<Case> cases = {
        {"negative float, before the register is read",
         [&] { return registers.openSession(cashierActor(), "missing", -1); }, "amount_invalid"},
        {"missing register", [&] { return registers.openSession(cashierActor(), "missing", 0); },
         "register_not_found"},
        {"breakdown one unit above the float",
         [&] {
             return registers.openSession(cashierActor(), cashRegister.uuid, 1000,
                                          CashBreakdown{{500, 2}, {1, 1}});
         },
         "breakdown_mismatch"},
        {"negative pieces never add up",
         [&] {
             return registers.openSession(cashierActor(), cashRegister.uuid, 500,
                                          CashBreakdown{{1000, 1}, {500, -1}});
         },
         "breakdown_mismatch"},
        {"bound to another device",
         [&] { return registers.openSession(cashierActor(), otherDevice.uuid, 0); },
         "register_other_device"},
        {"not closed", [&] { return registers.openSession(cashierActor(), anomalous.uuid, 0); },
         "register_not_closed"},
        {"an active session left",
         [&] { return registers.openSession(cashierActor(), stale.uuid, 0); },
         "register_has_session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QList<qint64> before = writtenRows();
        EXPECT_EQ(refusalOf(c.open()).code(), c.code);
        EXPECT_EQ(writtenRows(), before);
    }
    // The register used in the breakdown cases is still closed and bound to no device: a failed
    // opening must not leave it tied to this station.
    EXPECT_EQ(reread(cashRegister).status, RegisterStatus::closed);
    EXPECT_FALSE(reread(cashRegister).deviceId.has_value());
}

// The check before selling looks at the register, the session and the cashier together. Statuses
// that do not match each other are set on purpose, to see which of them decides.
TEST_F(CashRegisterSessionsTest, OnlyTheOwnerOfAnOpenSessionOnAnOpenRegisterMaySell) {
    const CashRegister cashRegister = newRegister();
    const CashRegister never = newRegister("Never opened");
    const CashSession session = openedBy(cashRegister, 1000, cashier);
    const SellingSession selling =
        await(registers.sellingSession(cashierActor(), cashRegister.uuid));
    EXPECT_EQ(selling.session, session);
    EXPECT_EQ(selling.cashRegister, reread(cashRegister));

    struct Case {
        QString label;
        RegisterStatus registerStatus;
        SessionStatus sessionStatus;
        bool asOther;
        QString code;
    };
    // The first row breaks two rules and expects the owner to be checked before the anomaly, so
    // another cashier learns nothing of the register's state. A closed register also wins over a
    // session still marked as open.
    const QList<Case> cases = {
        {"another cashier, even in anomaly", RegisterStatus::anomaly, SessionStatus::open, true,
         "not_session_owner"},
        {"register in anomaly", RegisterStatus::anomaly, SessionStatus::open, false,
         "register_anomaly"},
        {"hand-over pending", RegisterStatus::transferPending, SessionStatus::transferPending,
         false, "session_frozen"},
        {"take-over under way", RegisterStatus::awaitingConfirmation,
         SessionStatus::transferPending, false, "session_frozen"},
        {"register closed over a stale session", RegisterStatus::closed, SessionStatus::open, false,
         "register_closed"},
        {"session already ended", RegisterStatus::open, SessionStatus::closed, false,
         "session_frozen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Both statuses are written for every case, so nothing carries over from the row before.
        setRegister(cashRegister, {.status = c.registerStatus});
        setSession(session, {.status = c.sessionStatus});
        EXPECT_EQ(refusalOf(registers.sellingSession(c.asOther ? otherActor() : cashierActor(),
                                                     cashRegister.uuid))
                      .code(),
                  c.code);
    }
    EXPECT_EQ(refusalOf(registers.sellingSession(cashierActor(), never.uuid)).code(),
              "register_closed");
    // The register points at a session that does not exist. This gets its own code, apart from a
    // register that has no session at all.
    setRegister(cashRegister, {.status = RegisterStatus::open,
                               .currentSessionId = std::optional<QString>("gone")});
    EXPECT_EQ(refusalOf(registers.sellingSession(cashierActor(), cashRegister.uuid)).code(),
              "session_not_found");
    // The missing session from the step before is still in place, so this also shows that the
    // device is checked before the session is looked up.
    setRegister(cashRegister, {.deviceId = std::optional<QString>("another-device")});
    EXPECT_EQ(refusalOf(registers.sellingSession(cashierActor(), cashRegister.uuid)).code(),
              "register_other_device");
}

// An amount changes the drawer only if it is paid in cash, has a direction, and is of a kind that
// moves cash. The cases take these conditions away one at a time.
TEST(CashMathTest, OnlyCashMovementsOfTheDrawerHaveAnEffect) {
    using K = MovementKind;
    using D = MovementDirection;
    using P = CashPaymentMode;
    struct Case {
        K kind;
        D direction;
        P mode;
        qint64 effect;
    };
    // The float and the responsibility transfer have no effect even as cash inflows: the first is
    // already in the opening amount, and the second hands over cash that is in the drawer.
    const QList<Case> cases = {
        {K::manualIn, D::inflow, P::cash, 700},
        {K::withdrawal, D::outflow, P::cash, -700},
        {K::adjustment, D::none, P::cash, 0},
        {K::cashSale, D::inflow, P::card, 0},
        {K::cashRefund, D::outflow, P::cheque, 0},
        {K::correction, D::outflow, P::transfer, 0},
        {K::openingFloat, D::inflow, P::cash, 0},
        {K::responsibilityTransfer, D::inflow, P::cash, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.kind).toStdString() + " " + enumName(c.mode).toStdString());
        EXPECT_EQ(CashMath::effect(700, c.direction, c.kind, c.mode), c.effect);
    }
}

// A reversed movement keeps counting, and its correction offsets it. Dropping the reversed one
// while keeping the correction would take the amount out twice.
TEST_F(CashRegisterSessionsTest, TotalsKeepReversedMovementsWithTheirCorrections) {
    const CashRegister cashRegister = newRegister();
    const CashSession session = openedBy(cashRegister, 10000, cashier);
    await(registers.recordMovement(cashierActor(), cashRegister.uuid, MovementKind::manualIn, 5000,
                                   CashCounterpart::owner, "Change"));
    await(registers.recordMovement(cashierActor(), cashRegister.uuid, MovementKind::withdrawal,
                                   2000, CashCounterpart::bank, "Deposit"));
    const CashMovement mistaken =
        await(registers.recordMovement(cashierActor(), cashRegister.uuid, MovementKind::manualIn,
                                       1000, CashCounterpart::safe, "Wrong drawer"));
    await(registers.reverseMovement(adminActor(), mistaken.uuid, "Typed twice"));
    await(registers.recordTicketSale(cashierActor(), cashRegister.uuid, 3000, CashPaymentMode::card,
                                     41, "TK/41/2024"));

    const SessionTotals totals = await(registers.totals(session.uuid));
    // Cash in is 5000 + 1000 reversed, cash out is 2000 + 1000 correction, and the card sale of
    // 3000 stays apart. The five movements include both the reversed one and its correction, but
    // not the float.
    EXPECT_EQ(totals, (SessionTotals{.opening = 10000,
                                     .cashIn = 6000,
                                     .cashOut = 3000,
                                     .nonCash = 3000,
                                     .count = 5,
                                     .reversedCount = 1}));
    // 10000 + 6000 - 3000. Without the reversed 1000 in cash in, the result would be 12000.
    EXPECT_EQ(totals.theoretical(), 13000);
    EXPECT_EQ(refusalOf(registers.totals("missing")).code(), "session_not_found");

    // A card refund counts against the non-cash figure.
    CashSession row = session;
    // Built in memory and never stored: totalsOf works on the rows it is given, so this part needs
    // no service call.
    CashMovement refund;
    refund.kind = MovementKind::cashRefund;
    refund.direction = MovementDirection::outflow;
    refund.paymentMode = CashPaymentMode::card;
    refund.amount = 400;
    EXPECT_EQ(CashRegisterService::totalsOf(row, {refund}).nonCash, -400);
}

// Each watch sends the current state on listening and a new result after a commit. The session
// watch sends an empty value when no session is active.
TEST_F(CashRegisterSessionsTest, WatchesFollowTheRegisterAndItsActiveSession) {
    const CashRegister cashRegister = newRegister();
    QList<std::optional<CashRegister>> registerRows;
    QList<std::optional<CashSession>> sessionRows;
    TableSubscription registerWatch =
        registers.watchRegister(cashRegister.uuid).listen([&](const auto& row) {
            registerRows.append(row);
        });
    TableSubscription sessionWatch =
        registers.watchActiveSession(cashRegister.uuid).listen([&](const auto& row) {
            sessionRows.append(row);
        });
    // Both first results are awaited before the opening, so that the counts of 2 below stand for
    // the opening alone.
    ASSERT_TRUE(processUntil([&] { return registerRows.size() == 1 && sessionRows.size() == 1; }));
    EXPECT_EQ(registerRows.first()->status, RegisterStatus::closed);
    EXPECT_FALSE(sessionRows.first().has_value());

    const CashSession session = openedBy(cashRegister, 500, cashier);
    // One committed transaction, one new result each.
    ASSERT_TRUE(processUntil([&] { return registerRows.size() == 2 && sessionRows.size() == 2; }));
    EXPECT_EQ(registerRows.last()->status, RegisterStatus::open);
    EXPECT_EQ(sessionRows.last(), session);

    await(registers.closeSession(cashierActor(), cashRegister.uuid, 500, QString()));
    ASSERT_TRUE(processUntil([&] { return sessionRows.size() == 3; }));
    EXPECT_FALSE(sessionRows.last().has_value());

    // A cancelled watch hears nothing more.
    const qsizetype before = registerRows.size();
    registerWatch.cancel();
    await(registers.renameRegister(adminActor(), cashRegister.uuid, "Renamed"));
    // Silence can only be checked once the background work has finished. Comparing at once would
    // pass even if a late result were still on its way.
    ASSERT_TRUE(processUntil([&] { return detachedTasksRunning() == 0; }));
    EXPECT_EQ(registerRows.size(), before);
    // A refused operation commits nothing and so is not heard either.
    const qsizetype sessionsBefore = sessionRows.size();
    // One piece of 2 does not make a float of 1, so the opening is refused. The refusal code is
    // covered elsewhere; here only the missing notification counts.
    refusalOf(registers.openSession(cashierActor(), cashRegister.uuid, 1, CashBreakdown{{2, 1}}));
    ASSERT_TRUE(processUntil([&] { return detachedTasksRunning() == 0; }));
    EXPECT_EQ(sessionRows.size(), sessionsBefore);
}

// Both tasks are started before either is awaited. Checking that the register is closed and
// marking it open must act as one step, or each cashier would get a session.
TEST_F(CashRegisterSessionsTest, OverlappingOpeningsOfOneRegisterLeaveOneSession) {
    const CashRegister cashRegister = newRegister();
    QCoro::Task<Outcome<CashSession>> first =
        capture(registers.openSession(cashierActor(), cashRegister.uuid, 100));
    QCoro::Task<Outcome<CashSession>> second =
        capture(registers.openSession(otherActor(), cashRegister.uuid, 200));
    Outcome<CashSession> a = await(std::move(first));
    Outcome<CashSession> b = await(std::move(second));
    // One call wins and the other is refused, in whichever order they run. Capture turns the
    // exception into a value, so both tasks can finish before they are compared.
    ASSERT_NE(a.ok(), b.ok());
    try {
        (a.ok() ? b : a).rethrow();
    } catch (const CashException& error) {
        // The second call finds the register already open, so it stops at the status check before
        // the check for an active session.
        EXPECT_EQ(error.code(), "register_not_closed");
    }
    // Counts the stored rows as well, since a refused call could still have left a session behind.
    EXPECT_EQ(countOf("cash_sessions"), 1);
}

}  // namespace cash_register_sessions_tests
