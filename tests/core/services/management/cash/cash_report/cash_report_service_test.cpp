/*
 * Covers what the report service reads: the dashboard with its alerts, gaps, session history, the
 * journals and the audit log, and who may read them. The tests write rows through the fixture,
 * call the service as an admin and compare short texts or references, so one comparison covers
 * both which rows come back and their order. Lists are expected newest first, and periods include
 * their start but not their end. The last test sums a session twice, in SQL and from its
 * movements, and expects the same totals.
 */
#include "core/models/cash/money.h"
#include "core/services/management/cash/cash_session_totals.h"
#include "tests/core/services/management/cash/cash_report/cash_report_fixture.h"

#include <tuple>

using namespace kordavel;
using kordavel::test::await;

namespace cash_report_service_tests {

// The helpers reduce rows to short strings, so that a failed comparison shows at once which row is
// missing or out of place.
class CashReportServiceTest : public kordavel::test::CashReportFixture {
  protected:
    QStringList codesOf(const QList<CashAlert>& alerts) {
        QStringList codes;
        for (const CashAlert& alert : alerts) codes.append(alert.code);
        return codes;
    }
    // Gives for instance "closing CL-C05-000002 250": the kind, the reference and the gap in minor
    // units.
    QStringList gapTexts(const QList<GapRow>& rows) {
        QStringList texts;
        for (const GapRow& row : rows)
            texts.append(QStringLiteral("%1 %2 %3").arg(row.kind, row.reference).arg(row.amount));
        return texts;
    }
    QStringList sessionRefs(const QList<SessionRow>& rows) {
        QStringList refs;
        for (const SessionRow& row : rows) refs.append(row.session.reference);
        return refs;
    }
};

TEST_F(CashReportServiceTest, DashboardRaisesAlertsRegisterByRegisterThenTheOpenGaps) {
    // C01: in anomaly, with a hand-over to a deactivated cashier requested 5 minutes ago.
    const CashUser gone =
        addUser(QStringLiteral("Nadia"), CashRole::cashier, "2468", {.active = false});
    const CashRegister front = addRegister("C01", "Front", RegisterStatus::anomaly);
    // Its theoretical balance is 10000 + 2500 - 700 = 11800, the amount of the hand-over below;
    // the 900 paid by card stay out of it.
    const CashSession s1 =
        addSession(front, cashier, "S-C01-000001", at(9, 0), SessionStatus::transferPending, 10000);
    addMovement(s1, "M-C01-000001", MovementKind::openingFloat, MovementDirection::none, 10000,
                at(9, 0));
    addMovement(s1, "M-C01-000002", MovementKind::cashSale, MovementDirection::inflow, 2500,
                at(9, 10));
    addMovement(s1, "M-C01-000003", MovementKind::manualOut, MovementDirection::outflow, 700,
                at(9, 20));
    addMovement(s1, "M-C01-000004", MovementKind::cashSale, MovementDirection::inflow, 900,
                at(9, 30), {}, CashPaymentMode::card);
    const CashTransfer t1 =
        addTransfer(s1, gone, "T-C01-000001", TransferStatus::pending, at(11, 55), 11800, 11800);
    // C02: a hand-over requested exactly the overdue setting ago (30 minutes), to an unknown
    // cashier; C03: one minute short of it; C04: archived, not shown.
    const CashRegister side = addRegister("C02", "Side", RegisterStatus::transferPending);
    const CashSession s2 =
        addSession(side, cashier, "S-C02-000001", at(8, 0), SessionStatus::transferPending);
    // A user with an id and nothing stored behind it. The hand-over raises the overdue alert
    // alone, so an unknown recipient is not reported as an inactive one.
    CashUser unknown;
    unknown.uuid = newCashUuid();
    addTransfer(s2, unknown, "T-C02-000001", TransferStatus::inReview, at(11, 30), 10000, 10000);
    // The clock stands at 12:00, so a request at 11:31 is 29 minutes old and raises no alert,
    // while the one at 11:30 is exactly 30 and does.
    const CashRegister back = addRegister("C03", "Back", RegisterStatus::awaitingConfirmation);
    const CashSession s3 =
        addSession(back, cashier, "S-C03-000001", at(8, 0), SessionStatus::transferPending);
    addTransfer(s3, admin, "T-C03-000001", TransferStatus::pending, at(11, 31), 10000, 10000);
    addRegister("C04", "Old", RegisterStatus::closed, {.archived = true});
    // Codes sort as numbers: C100 after C20.
    addRegister("C100", "Annex", RegisterStatus::closed);
    // Added after C100, so the expected order cannot come from the order of insertion.
    addRegister("C20", "Kiosk", RegisterStatus::closed);
    const CashRegister open = addRegister("C05", "Open", RegisterStatus::open);
    addSession(open, admin, "S-C05-000001", at(7, 0));
    // Gaps: a documented one does not count; the open ones come newest first.
    const QList<std::tuple<int, qint64, std::optional<QString>>> closings = {
        {7, 9900, std::nullopt}, {8, 10250, std::nullopt}, {9, 9000, QString("Counted")}};
    for (const auto& [hour, counted, note] : closings) {
        // These sessions are closed, so S-C05-000001 stays the one live session of the register.
        const CashSession ended =
            addSession(open, cashier, QStringLiteral("S-C05-00000%1").arg(hour), at(6, 0, 1),
                       SessionStatus::closed);
        // Hours 7, 8 and 9 become the references CL-C05-000001 to CL-C05-000003.
        addClosing(ended, QStringLiteral("CL-C05-00000%1").arg(hour - 6), at(hour, 0, 1), 10000,
                   counted, {.gapResolution = note});
    }

    const CashDashboard dashboard = await(reports.dashboard(*adminActor));

    QStringList codes;
    for (const RegisterOverview& o : dashboard.registers) codes.append(o.cashRegister.code);
    EXPECT_EQ(codes, QStringList({"C01", "C02", "C03", "C05", "C20", "C100"}));
    EXPECT_EQ(dashboard.openCount(), 1);
    // Three hand-overs are waiting but two are counted, which fits the registers' statuses: C02
    // and C03 stand in a hand-over, while C01 is in anomaly.
    EXPECT_EQ(dashboard.transferCount(), 2);
    const RegisterOverview& first = dashboard.registers.first();
    // Stops the test when a part is missing, because the lines below dereference all three.
    ASSERT_TRUE(first.session && first.totals && first.transfer);
    EXPECT_EQ(first.transfer->uuid, t1.uuid);
    EXPECT_EQ(first.totals->opening, 10000);
    // The opening float was also written as a movement of 10000 without direction, and it must not
    // appear as cash taken in. The card sale goes to its own total.
    EXPECT_EQ(first.totals->cashIn, 2500);
    EXPECT_EQ(first.totals->cashOut, 700);
    EXPECT_EQ(first.totals->nonCash, 900);
    // Index 3 is C05, which has an open session but no hand-over.
    EXPECT_FALSE(dashboard.registers.at(3).transfer);

    // Registers come in code order with their own alerts together, so both of C01 precede that of
    // C02; C03 has none. The open gaps follow, the closing of 08:00 before that of 07:00.
    const QList<CashAlert> expected = {
        {.code = "anomaly", .args = {{"register", "Front"}}},
        {.code = "recipient_inactive",
         .ref = "T-C01-000001",
         .args = {{"register", "Front"}, {"name", "Nadia Saidi"}}},
        {.code = "transfer_overdue",
         .ref = "T-C02-000001",
         .args = {{"register", "Side"}, {"minutes", "30"}}},
        {.code = "unresolved_gap",
         .ref = "CL-C05-000002",
         .args = {{"amount", Money::format(250, true)}}},
        {.code = "unresolved_gap",
         .ref = "CL-C05-000001",
         .args = {{"amount", Money::format(-100, true)}}},
    };
    EXPECT_EQ(dashboard.alerts, expected) << codesOf(dashboard.alerts).join(",").toStdString();
    EXPECT_EQ(gapTexts(dashboard.gaps),
              QStringList({"closing CL-C05-000002 250", "closing CL-C05-000001 -100"}));
}

TEST_F(CashReportServiceTest, DashboardListsTheTenNewestTransfersAndMovements) {
    const CashRegister front = addRegister("C01", "Front", RegisterStatus::open);
    const CashSession session = addSession(front, cashier, "S-C01-000001", at(8, 0));
    for (int i = 1; i <= 12; ++i) {
        // Offsets differ from row to row: the order is by instant, then by row id.
        QDateTime when = at(8, i % 6);
        // Odd rows keep their instant but are written with a +03:00 offset. Sorting by the local
        // time as written would put them out of order.
        if (i % 2) when = when.toOffsetFromUtc(3 * 3600);
        addMovement(session, QStringLiteral("M-%1").arg(i), MovementKind::manualIn,
                    MovementDirection::inflow, 100, when);
        addTransfer(session, admin, QStringLiteral("T-%1").arg(i), TransferStatus::refused, when, 0,
                    0);
    }
    const CashDashboard dashboard = await(reports.dashboard(*adminActor));
    QStringList movements, transfers;
    for (const CashMovement& m : dashboard.latestMovements) movements.append(m.reference);
    for (const CashTransfer& t : dashboard.latestTransfers) transfers.append(t.reference);
    // Minutes repeat after six rows: 11 and 5 share 08:05, and the later row comes first. Rows 12
    // and 6 stand at 08:00, the oldest instant, and fall outside the ten.
    const QStringList newest = {"11", "5", "10", "4", "9", "3", "8", "2", "7", "1"};
    QStringList expectedMoves, expectedTransfers;
    for (const QString& n : newest) {
        expectedMoves.append("M-" + n);
        expectedTransfers.append("T-" + n);
    }
    EXPECT_EQ(movements, expectedMoves);
    EXPECT_EQ(transfers, expectedTransfers);
}

TEST_F(CashReportServiceTest, GapsComeFromAcceptedHandOversAndClosingsUnderTheirFilters) {
    const CashRegister front = addRegister("C01", "Front");
    const CashRegister side = addRegister("C02", "Side");
    const CashSession s1 =
        addSession(front, cashier, "S-C01-000001", at(8, 0), SessionStatus::transferred);
    // Declared gap 0, take-over gap 250, decided at 10:00.
    addTransfer(s1, admin, "T-C01-000001", TransferStatus::accepted, at(9, 50), 10000, 10000,
                {.countedAmount = 10250, .handoverGap = 250, .decidedAt = at(10, 0)});
    // Refused hand-overs give no gap rows.
    addTransfer(s1, admin, "T-C01-000002", TransferStatus::refused, at(9, 0), 10000, 9000);
    // Closed sessions of the side register, opened by the admin at 06:01, 06:02 and so on, one for
    // each closing below.
    auto closedSession = [&](int n) {
        return addSession(side, admin, QStringLiteral("S-C02-00000%1").arg(n), at(6, n),
                          SessionStatus::closed);
    };
    // Gaps of -100 at 11:00 and, on the next closing, +300 at 07:00 with documentation.
    addClosing(closedSession(1), "CL-C02-000001", at(11, 0), 5000, 4900);
    addClosing(closedSession(2), "CL-C02-000002", at(7, 0), 5000, 5300,
               {.gapResolution = "Found a note"});
    // A closing without a count has no gap at all.
    addClosing(closedSession(3), "CL-C02-000003", at(11, 30), 5000, std::nullopt);

    struct Case {
        const char* name;
        bool unresolvedOnly;
        GapFilter filter;
        QStringList rows;
    };
    // By time the candidates are the closing at 11:00, the hand-over decided at 10:00 and the
    // closing at 07:00. An accepted hand-over can give two rows, the take-over gap before the
    // declared one; the declared gap is 0 here, so it appears only when the filter takes any sign.
    // The period from 10:00 to 11:00 keeps the hand-over and drops the closing that falls on its
    // end.
    const QList<Case> cases = {
        {"non-zero, default",
         false,
         {},
         {"closing CL-C02-000001 -100", "handover T-C01-000001 250", "closing CL-C02-000002 300"}},
        {"any sign keeps the zero declaration",
         false,
         {.sign = GapSign::any},
         {"closing CL-C02-000001 -100", "handover T-C01-000001 250", "declared T-C01-000001 0",
          "closing CL-C02-000002 300"}},
        {"positive",
         false,
         {.sign = GapSign::positive},
         {"handover T-C01-000001 250", "closing CL-C02-000002 300"}},
        {"negative", false, {.sign = GapSign::negative}, {"closing CL-C02-000001 -100"}},
        {"unresolved only drops the documented gap",
         true,
         {},
         {"closing CL-C02-000001 -100", "handover T-C01-000001 250"}},
        {"register",
         false,
         {.registerId = side.uuid},
         {"closing CL-C02-000001 -100", "closing CL-C02-000002 300"}},
        {"user charged: the incoming cashier for the take-over",
         false,
         {.userId = admin.uuid},
         {"closing CL-C02-000001 -100", "handover T-C01-000001 250", "closing CL-C02-000002 300"}},
        {"user charged: the outgoing one for the declaration",
         false,
         {.userId = cashier.uuid, .sign = GapSign::any},
         {"declared T-C01-000001 0"}},
        {"from is inclusive, to exclusive",
         false,
         {.from = at(10, 0), .to = at(11, 0)},
         {"handover T-C01-000001 250"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gapTexts(await(reports.gaps(*adminActor, c.unresolvedOnly, c.filter))), c.rows)
            << c.name;

    // Both positive gaps come back, and the hand-over of 10:00 is newer than the closing of 07:00,
    // so it is the first row.
    const QList<GapRow> handover =
        await(reports.gaps(*adminActor, false, {.sign = GapSign::positive}));
    EXPECT_EQ(handover.first().userId, admin.uuid);
    // The time of the row is that of the decision, not of the request at 09:50.
    EXPECT_EQ(handover.first().at, at(10, 0));
    EXPECT_EQ(handover.first().registerId, front.uuid);
}

TEST_F(CashReportServiceTest, SessionHistoryTakesTheGapOfTheHandOverOrOfTheClosing) {
    const CashRegister front = addRegister("C01", "Front");
    const CashRegister side = addRegister("C02", "Side");
    // Closed with a gap of -100.
    const CashSession closed =
        addSession(front, cashier, "S-C01-000001", at(8, 0), SessionStatus::closed, 5000);
    addClosing(closed, "CL-C01-000001", at(9, 0), 5000, 4900);
    // Handed over with a declared surplus of 200: the accepted transfer gives the gap.
    const CashSession handed =
        addSession(front, cashier, "S-C01-000002", at(9, 30), SessionStatus::transferred, 5000);
    // Declared 5200 against 5000. No count by the incoming cashier is given, so the declared
    // amount is the one the history can show.
    const CashTransfer accepted =
        addTransfer(handed, admin, "T-C01-000001", TransferStatus::accepted, at(10, 0), 5000, 5200);
    linkTransfers(handed, std::nullopt, accepted.uuid);
    const CashSession next =
        addSession(front, admin, "S-C01-000003", at(10, 1), SessionStatus::open, 5200);
    // The same transfer is now the next one of the session that gave the till and the previous one
    // of the session that took it.
    linkTransfers(next, accepted.uuid, std::nullopt);
    // Still open on the other register.
    addSession(side, cashier, "S-C02-000001", at(9, 45), SessionStatus::open, 0);

    struct Case {
        const char* name;
        kordavel::SessionHistoryFilter filter;
        QStringList sessions;
    };
    // Rows are ordered by opening time: 10:01, 09:45, 09:30, 08:00. The two open sessions have no
    // gap, so the filters on its sign leave them out. The period is tested on the opening time:
    // 09:30 is in, 10:01 is not.
    const QList<Case> cases = {
        {"any", {}, {"S-C01-000003", "S-C02-000001", "S-C01-000002", "S-C01-000001"}},
        {"negative", {.sign = GapSign::negative}, {"S-C01-000001"}},
        {"non-zero", {.sign = GapSign::nonZero}, {"S-C01-000002", "S-C01-000001"}},
        {"positive", {.sign = GapSign::positive}, {"S-C01-000002"}},
        {"register", {.registerId = side.uuid}, {"S-C02-000001"}},
        {"cashier", {.userId = admin.uuid}, {"S-C01-000003"}},
        {"period", {.from = at(9, 30), .to = at(10, 1)}, {"S-C02-000001", "S-C01-000002"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessionRefs(await(reports.sessionHistory(*adminActor, c.filter))), c.sessions)
            << c.name;

    // The indexes below follow the unfiltered order: 0 is the session that took over, 1 the open
    // one on the side register, 2 the one handed over and 3 the closed one.
    const QList<SessionRow> rows = await(reports.sessionHistory(*adminActor, {}));
    EXPECT_EQ(rows.at(0).incoming->uuid, accepted.uuid);
    EXPECT_FALSE(rows.at(0).outgoing);
    EXPECT_EQ(rows.at(2).outgoing->uuid, accepted.uuid);
    EXPECT_EQ(rows.at(2).gap(), 200);
    // The transfer has no separate count, so this is the declared 5200.
    EXPECT_EQ(rows.at(2).counted(), 5200);
    EXPECT_EQ(rows.at(3).closing->reference, "CL-C01-000001");
    EXPECT_EQ(rows.at(3).gap(), -100);
    // An open session has no gap at all, which must stay distinct from a gap of 0.
    EXPECT_FALSE(rows.at(1).gap());
}

// Refusing a hand-over clears the session's link to it: the report still shows it as the next
// one, found by its sender; a newer hand-over of the same session wins, and only an accepted one
// gives the gap.
TEST_F(CashReportServiceTest, SessionHistoryShowsTheNextHandOverWhateverItsStatus) {
    const CashRegister front = addRegister("C01", "Front");
    const CashSession refusedOnly =
        addSession(front, cashier, "S-C01-000001", at(8, 0), SessionStatus::closed, 5000);
    // The refused declaration is 200 short and the closing 50 short. The expected gap is -50, so
    // the refused figure must not be used.
    addTransfer(refusedOnly, admin, "T-C01-000001", TransferStatus::refused, at(8, 30), 5000, 4800);
    addClosing(refusedOnly, "CL-C01-000001", at(9, 0), 5000, 4950);
    // One live session per register: the others stand on registers of their own.
    const CashRegister side = addRegister("C02", "Side");
    const CashRegister back = addRegister("C03", "Back");
    const CashSession refusedThenPending =
        addSession(side, cashier, "S-C02-000001", at(9, 30), SessionStatus::transferPending, 5000);
    addTransfer(refusedThenPending, admin, "T-C01-000002", TransferStatus::refused, at(10, 0), 5000,
                5000);
    // Declares a surplus of 100, but while the hand-over is pending the session shows no gap.
    const CashTransfer pending = addTransfer(refusedThenPending, admin, "T-C01-000003",
                                             TransferStatus::pending, at(10, 30), 5000, 5100);
    linkTransfers(refusedThenPending, std::nullopt, pending.uuid);
    const CashSession twoRefused =
        addSession(back, cashier, "S-C03-000001", at(11, 0), SessionStatus::open, 5000);
    // Neither refused hand-over is linked from the session. The one requested at 12:00 is the
    // newer and is expected as the next.
    addTransfer(twoRefused, admin, "T-C01-000004", TransferStatus::refused, at(11, 30), 5000, 5000);
    addTransfer(twoRefused, admin, "T-C01-000005", TransferStatus::refused, at(12, 0), 5000, 5000);
    // A session without hand-over or closing, where both values stay empty.
    const CashSession none =
        addSession(front, admin, "S-C01-000002", at(12, 30), SessionStatus::open, 0);

    struct Case {
        QString session;
        std::optional<QString> next;
        std::optional<qint64> gap;
    };
    // For each session: the reference of the hand-over shown as the next one, then the gap.
    const Case cases[] = {
        {refusedOnly.uuid, QStringLiteral("T-C01-000001"), -50},
        {refusedThenPending.uuid, QStringLiteral("T-C01-000003"), std::nullopt},
        {twoRefused.uuid, QStringLiteral("T-C01-000005"), std::nullopt},
        {none.uuid, std::nullopt, std::nullopt},
    };
    const QList<SessionRow> rows = await(reports.sessionHistory(*adminActor, {}));
    ASSERT_EQ(rows.size(), 4);
    for (const Case& c : cases) {
        // Rows are found by session id, so this test does not depend on the order of the history.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SessionRow& r) {
            return r.session.uuid == c.session;
        });
        // Has to end the test on failure, because the iterator is dereferenced right after.
        ASSERT_NE(row, rows.end());
        SCOPED_TRACE(row->session.reference.toStdString());
        EXPECT_EQ(row->outgoing ? std::optional<QString>(row->outgoing->reference) : std::nullopt,
                  c.next);
        EXPECT_EQ(row->gap(), c.gap);
    }
}

TEST_F(CashReportServiceTest, SessionHistoryFailsOnATransferThatIsNotStored) {
    const CashRegister front = addRegister("C01", "Front");
    const CashSession session = addSession(front, cashier, "S-C01-000001", at(8, 0));
    // Links the session to an id that no transfer has. The whole history is then refused with a
    // code, instead of showing the session as if it had no hand-over.
    linkTransfers(session, std::nullopt, newCashUuid());
    EXPECT_EQ(refusalOf(reports.sessionHistory(*adminActor, {})).code(), "transfer_not_found");
}

TEST_F(CashReportServiceTest, JournalsFilterAndOrderTheirRows) {
    const CashRegister front = addRegister("C01", "Front", RegisterStatus::open);
    const CashRegister side = addRegister("C02", "Side", RegisterStatus::open);
    const CashSession s1 = addSession(front, cashier, "S-C01-000001", at(8, 0));
    const CashSession s2 = addSession(side, admin, "S-C02-000001", at(8, 0));
    addMovement(s1, "M1", MovementKind::openingFloat, MovementDirection::none, 100, at(8, 0));
    addMovement(s1, "M2", MovementKind::cashSale, MovementDirection::inflow, 100, at(9, 0));
    // Same instant as M2 on the other register. M3 was inserted later and is expected ahead of M2.
    addMovement(s2, "M3", MovementKind::manualOut, MovementDirection::outflow, 100, at(9, 0),
                {.status = MovementStatus::reversed});
    addMovement(s2, "M4", MovementKind::correction, MovementDirection::inflow, 100, at(10, 0));

    struct Case {
        const char* name;
        MovementFilter filter;
        QStringList refs;
    };
    // Each case gives the references newest first. "From" at 09:00 keeps the two movements of that
    // instant, while "to" at 09:00 drops them. The user is the cashier that addMovement copied
    // from the session.
    const QList<Case> cases = {
        {"empty filter: every movement", {}, {"M4", "M3", "M2", "M1"}},
        {"from inclusive", {.from = at(9, 0)}, {"M4", "M3", "M2"}},
        {"to exclusive", {.to = at(9, 0)}, {"M1"}},
        {"register", {.registerId = side.uuid}, {"M4", "M3"}},
        {"user", {.userId = cashier.uuid}, {"M2", "M1"}},
        {"kind", {.kind = MovementKind::cashSale}, {"M2"}},
        {"status", {.status = MovementStatus::reversed}, {"M3"}},
    };
    for (const Case& c : cases) {
        QStringList refs;
        for (const CashMovement& m : await(reports.movements(*adminActor, c.filter)))
            refs.append(m.reference);
        EXPECT_EQ(refs, c.refs) << c.name;
        // The journal as shown: counted over the filter, its newest two read.
        const MovementJournal shown = await(reports.movementJournal(*adminActor, c.filter, 2));
        QStringList newest;
        for (const CashMovement& m : shown.newest) newest.append(m.reference);
        // The count ignores the limit of two: for the empty filter it is 4, while the rows read
        // are M4 and M3.
        EXPECT_EQ(shown.count, c.refs.size()) << c.name;
        // mid() returns what there is, so a case with a single match is expected to give that one
        // row.
        EXPECT_EQ(newest, c.refs.mid(0, 2)) << c.name;
    }

    // copyWith: absent keeps, a value replaces, an empty value clears.
    const MovementFilter base{.registerId = side.uuid, .kind = MovementKind::cashSale};
    // The kind is given as an empty optional and so is cleared, whereas the register is not
    // mentioned and stays.
    const MovementFilter changed = base.copyWith({.userId = cashier.uuid,
                                                  .kind = std::optional<MovementKind>(),
                                                  .status = MovementStatus::valid});
    EXPECT_EQ(changed, (MovementFilter{.registerId = side.uuid,
                                       .userId = cashier.uuid,
                                       .status = MovementStatus::valid}));
    // A change that mentions nothing gives back an equal filter.
    EXPECT_EQ(base.copyWith({}), base);

    addClosing(s1, "CL-1", at(11, 0), 0, 0);
    addClosing(s2, "CL-2", at(12, 0), 0, 0);
    QStringList closings;
    for (const CashClosing& c : await(reports.closings(*adminActor, std::nullopt)))
        closings.append(c.reference);
    EXPECT_EQ(closings, QStringList({"CL-2", "CL-1"}));
    // With a register given, the closing of the other one is left out.
    EXPECT_EQ(await(reports.closings(*adminActor, front.uuid)).size(), 1);

    addTransfer(s1, admin, "T1", TransferStatus::refused, at(9, 0), 0, 0);
    addTransfer(s2, admin, "T2", TransferStatus::refused, at(10, 0), 0, 0);
    QStringList transfers;
    // The arguments are the start, the register and the end. T1 lies exactly on the start and is
    // kept; T2 at 10:00 comes before the end at 10:01.
    for (const CashTransfer& t :
         await(reports.transfers(*adminActor, at(9, 0), std::nullopt, at(10, 1))))
        transfers.append(t.reference);
    EXPECT_EQ(transfers, QStringList({"T2", "T1"}));
    // T1 is on this register but exactly at the end of the period, so nothing is left.
    EXPECT_EQ(await(reports.transfers(*adminActor, std::nullopt, front.uuid, at(9, 0))).size(), 0);
}

TEST_F(CashReportServiceTest, AuditLogNeverGivesMoreThanFiveHundredRows) {
    // Rows one second apart, five more than the limit. Every fifth, from 0 to 500, is a security
    // entry, which makes 101 of them.
    for (int i = 0; i < 505; ++i) {
        CashAuditLogsCompanion row = CashAuditLogsCompanion::insert(
            at(8, 0).addSecs(i), QStringLiteral("entry_%1").arg(i),
            i % 5 == 0 ? AuditSeverity::security : AuditSeverity::info);
        row.uuid = newCashUuid();
        await(db().insertInto(db().cashAuditLogs(), row));
    }
    const QList<CashAuditLog> all = await(reports.auditLog(*adminActor, std::nullopt));
    // The newest 500 are entry_504 down to entry_5. ASSERT guards the call to first() on the list.
    ASSERT_EQ(all.size(), 500);
    EXPECT_EQ(all.first().auditAction, "entry_504");
    const QList<CashAuditLog> security =
        await(reports.auditLog(*adminActor, AuditSeverity::security));
    // The severity is applied before the limit: among the newest 500 entries there are just 100
    // security ones, and the 101st is entry_0.
    EXPECT_EQ(security.size(), 101);
    EXPECT_EQ(security.first().auditAction, "entry_500");
}

TEST_F(CashReportServiceTest, ReadersAreCheckedBeforeAnythingIsRead) {
    // May view the accounting without being a cash user: the dashboard opens, but the sessions of
    // a given user are refused.
    const CashActor owner = readOnly();
    EXPECT_NO_THROW(await(reports.dashboard(owner)));
    EXPECT_EQ(refusalOf(reports.userSessions(owner, cashier.uuid)).code(), "forbidden");

    // Taken before the refusal, to show that being turned away leaves exactly one new audit row.
    const qint64 auditBefore = countOf("cash_audit_logs");
    EXPECT_EQ(refusalOf(reports.dashboard(actorOf(cashier))).code(), "forbidden");
    EXPECT_EQ(auditActions().last(), "permission_denied");
    EXPECT_EQ(countOf("cash_audit_logs"), auditBefore + 1);
    // The exports check the reader just as the dashboard does.
    EXPECT_EQ(refusalOf(reports.movementsCsv(actorOf(cashier), {})).code(), "forbidden");

    // Exists in memory alone and claims the admin role. The refusal shows that the role in the
    // actor is not enough without a stored user behind it.
    CashUser stranger;
    stranger.uuid = newCashUuid();
    stranger.firstName = "No";
    stranger.lastName = "Body";
    stranger.role = CashRole::admin;
    EXPECT_EQ(refusalOf(reports.gaps(actorOf(stranger), false, {})).code(), "user_inactive");

    const CashRegister front = addRegister("C01", "Front");
    // One active session per register: the earlier two are closed.
    addSession(front, cashier, "S-C01-000001", at(8, 0), SessionStatus::closed);
    addSession(front, cashier, "S-C01-000002", at(9, 0), SessionStatus::closed);
    addSession(front, admin, "S-C01-000003", at(10, 0));
    QStringList refs;
    // The admin's session on the same register is left out, and the cashier's two come newest
    // first.
    for (const CashSession& s : await(reports.userSessions(*adminActor, cashier.uuid)))
        refs.append(s.reference);
    EXPECT_EQ(refs, QStringList({"S-C01-000002", "S-C01-000001"}));
    // The admin and the cashier from SetUp; the stranger was not stored.
    EXPECT_EQ(await(reports.usersById()).size(), 2);
}

// The dashboard's totals are summed by SQLite; they match the service's own sums over every kind,
// direction, mode and status, to the minor unit.
TEST_F(CashReportServiceTest, SessionTotalsSummedInSqlMatchTheMovementsRules) {
    const CashRegister front = addRegister(QStringLiteral("C01"), QStringLiteral("Front"));
    const CashSession session =
        addSession(front, cashier, QStringLiteral("S-C01-000001"), at(9, 0));
    // One case per row. The values are chosen so that a row put in the wrong total changes a sum:
    // 301 stands once as a reversed entry and once as the correction that takes it out again.
    struct Row {
        MovementKind kind;
        MovementDirection direction;
        qint64 amount;
        CashPaymentMode mode;
        MovementStatus status;
    } rows[] = {
        {MovementKind::openingFloat, MovementDirection::none, 10000, CashPaymentMode::cash,
         MovementStatus::valid},
        {MovementKind::cashSale, MovementDirection::inflow, 1999, CashPaymentMode::cash,
         MovementStatus::valid},
        {MovementKind::cashSale, MovementDirection::inflow, 2500, CashPaymentMode::card,
         MovementStatus::valid},
        {MovementKind::cashRefund, MovementDirection::outflow, 700, CashPaymentMode::cheque,
         MovementStatus::valid},
        {MovementKind::manualIn, MovementDirection::inflow, 301, CashPaymentMode::cash,
         MovementStatus::reversed},
        {MovementKind::correction, MovementDirection::outflow, 301, CashPaymentMode::cash,
         MovementStatus::valid},
        {MovementKind::withdrawal, MovementDirection::outflow, 4000, CashPaymentMode::cash,
         MovementStatus::valid},
        {MovementKind::responsibilityTransfer, MovementDirection::none, 9000, CashPaymentMode::cash,
         MovementStatus::valid},
        {MovementKind::adjustment, MovementDirection::none, 50, CashPaymentMode::cash,
         MovementStatus::valid},
    };
    // Numbers the references and also the minutes after 10:00, so each row has its own time.
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        (void)addMovement(session, QStringLiteral("M-%1").arg(n), r.kind, r.direction, r.amount,
                          at(10, n), {.status = r.status}, r.mode);
    }
    // The reference result, summed in C++ from the movements that the register service reads.
    const SessionTotals expected =
        CashRegisterService::totalsOf(session, await(registersImpl.sessionMovements(session.uuid)));
    const SessionTotals summed = await(sessionTotalsInSql(db(), session));
    // Comparing the whole struct catches a field that one of the two ways fills differently; the
    // figures below also catch the same mistake made in both.
    EXPECT_EQ(summed, expected);
    // 1999 from the cash sale plus 301 from the reversed entry, which still counts because its
    // correction is booked as an outflow.
    EXPECT_EQ(summed.cashIn, 2300);
    // The correction of 301 plus the withdrawal of 4000.
    EXPECT_EQ(summed.cashOut, 4301);
    // The card sale of 2500 less the cheque refund of 700. Neither touches the cash sums.
    EXPECT_EQ(summed.nonCash, 1800);
    // Two of the nine rows stay out of the count, while the reversed one is marked in a count of
    // its own.
    EXPECT_EQ(summed.count, 7);
    EXPECT_EQ(summed.reversedCount, 1);
    // Amounts past what the till counts are refused, not wrapped.
    (void)addMovement(session, QStringLiteral("M-big"), MovementKind::cashSale,
                      MovementDirection::inflow, Money::kMaxMinor, at(11, 0));
    // The largest amount allowed comes on top of the 2300 already taken in, so the sum passes the
    // limit although the single movement does not.
    EXPECT_EQ(refusalOf(sessionTotalsInSql(db(), session)).code(),
              QStringLiteral("amount_too_large"));
}

}  // namespace cash_report_service_tests
