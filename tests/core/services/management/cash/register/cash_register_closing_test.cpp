/*
 * Checks how a register's session ends: closed by its cashier, closed by force by an
 * administrator, and explained afterwards when the count left a gap. SetUp opens one session with
 * 10000, so a gap is the counted amount less 10000. The two tests that close a session in each
 * round open a new one on the same register before the next. Results are read back from the
 * database: the closing, the counts, the account move, the audit log and the states of session and
 * register.
 */
#include "tests/core/services/management/cash/register/cash_register_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace cash_register_closing_tests {

class CashRegisterClosingTest : public kordavel::test::CashRegisterFixture {
  protected:
    void SetUp() override {
        CashRegisterFixture::SetUp();
        cashRegister = newRegister();
        session = openedBy(cashRegister, 10000, cashier);
    }

    // A hand-over of the session as its declaration leaves it.
    CashTransfer pendingTransfer(TransferStatus status) {
        // Inserted straight into the table, so a test can have a take-over under way without the
        // steps that lead to it. The last three values agree: 10000 against 10000 leaves a gap of
        // 0.
        CashTransfersCompanion row = CashTransfersCompanion::insert(
            "T-C01-000001", cashRegister.uuid, session.uuid, cashier.uuid, other.uuid, status,
            clock.now(), 10000, 10000, 0);
        // Chosen here and not left to the insert, because the session has to point to the row by
        // this uuid.
        const QString uuid = newCashUuid();
        row.uuid = uuid;
        await(db().insertInto(db().cashTransfers(), row));
        // nextTransferId links the session to its hand-over. The forced-closing test follows it to
        // find the cancelled row.
        setSession(session, {.status = SessionStatus::transferPending,
                             .nextTransferId = std::optional<QString>(uuid)});
        // The register's status goes with the hand-over's: awaitingConfirmation while it is in
        // review, transferPending otherwise.
        setRegister(cashRegister, {.status = status == TransferStatus::inReview
                                                 ? RegisterStatus::awaitingConfirmation
                                                 : RegisterStatus::transferPending});
        return await(store.transfer(uuid));
    }

    // The register and its current session. Tests that close the session and go on assign a new
    // one to this field.
    CashRegister cashRegister;
    CashSession session;
};

// Amounts are whole hundredths while posted lines are in units: 10250 counted gives a gap of 250
// and lines of 2.5. A shortage debits 658 and credits 53, a surplus debits 53 and credits 758, and
// without a gap there is no account move.
TEST_F(CashRegisterClosingTest, ANormalClosingPostsItsGapAndEndsSessionAndRegister) {
    struct Case {
        QString label;
        bool commentRequired;
        qint64 counted;
        QString comment;
        qint64 gap;
        QStringList lines;  // empty: nothing posted
        AuditSeverity severity;
    };
    // The first case turns the comment setting on and gives no comment: the setting matters only
    // when there is a gap.
    const QList<Case> cases = {
        {"counted as expected", true, 10000, "", 0, {}, AuditSeverity::info},
        {"short with a comment",
         true,
         9999,
         " Coin lost ",
         -1,
         {"658 0.01/0", "53 0/0.01"},
         AuditSeverity::warning},
        {"short without the setting",
         false,
         9999,
         "",
         -1,
         {"658 0.01/0", "53 0/0.01"},
         AuditSeverity::warning},
        {"over", false, 10250, "", 250, {"53 2.5/0", "758 0/2.5"}, AuditSeverity::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        setGapCommentRequired(c.commentRequired);
        const CashSession open = session;
        // The breakdown is a single kind of piece worth 1, taken as often as was counted, so it
        // adds up to the count in each case.
        const CashClosing closing =
            await(registers.closeSession(cashierActor(), cashRegister.uuid, c.counted, c.comment,
                                         CashBreakdown{{1, c.counted}}));

        EXPECT_EQ(closing.kind, ClosingKind::normal);
        EXPECT_EQ(closing.sessionId, open.uuid);
        EXPECT_EQ(closing.userId, cashier.uuid);
        EXPECT_EQ(closing.theoreticalAmount, 10000);
        EXPECT_EQ(closing.countedAmount, c.counted);
        EXPECT_EQ(closing.gap, c.gap);
        // A blank comment is stored as no value, while the audit details below hold it as an empty
        // text. Surrounding spaces are cut in both places.
        EXPECT_EQ(closing.comment, c.comment.trimmed().isEmpty()
                                       ? std::nullopt
                                       : std::optional<QString>(c.comment.trimmed()));
        EXPECT_EQ(closing.closedAt, clock.now());
        // The closing points to an account move exactly when its gap was posted.
        EXPECT_EQ(closing.accountMoveId.has_value(), !c.lines.isEmpty());
        if (closing.accountMoveId) {
            EXPECT_EQ(moveLines(*closing.accountMoveId), c.lines);
            EXPECT_EQ(moveSource(*closing.accountMoveId), CashAccounting::kGap);
        }

        const QList<CashCount> counts = countsOf(open.uuid);
        // An assertion, because last() below needs a list that is not empty.
        ASSERT_EQ(counts.size(), 2);  // the opening and the closing
        EXPECT_EQ(counts.last().purpose, CountPurpose::closing);
        EXPECT_EQ(counts.last().closingId, closing.uuid);
        EXPECT_EQ(counts.last().total, c.counted);

        const CashSession ended = reread(open);
        EXPECT_EQ(ended.status, SessionStatus::closed);
        EXPECT_EQ(ended.endedAt, clock.now());
        // The session keeps the expected amount, not the counted one, so it stays 10000 even when
        // the count differs.
        EXPECT_EQ(ended.finalTheoretical, 10000);
        const CashRegister closed = reread(cashRegister);
        EXPECT_EQ(closed.status, RegisterStatus::closed);
        EXPECT_FALSE(closed.currentSessionId.has_value());
        EXPECT_TRUE(closed.deviceId.has_value());  // still bound to this station

        // The closing's own row is the newest one, so nothing may be audited after it in the same
        // operation.
        const CashAuditLog row = auditRows().last();
        EXPECT_EQ(row.auditAction, "session_closed");
        EXPECT_EQ(row.entity, "closing");
        EXPECT_EQ(row.entityId, closing.uuid);
        EXPECT_EQ(row.severity, c.severity);
        EXPECT_EQ(detailsOf(row), QJsonObject({{"theoretical", 10000},
                                               {"counted", c.counted},
                                               {"gap", c.gap},
                                               {"comment", c.comment.trimmed()}}));
        // A closed session does not come back. Opening the next one with 10000 again keeps the
        // table's gaps valid for the next case.
        session = openedBy(cashRegister, 10000, cashier);
    }
}

TEST_F(CashRegisterClosingTest, ClosingRefusalsLeaveTheSessionOpen) {
    setGapCommentRequired(true);
    struct Case {
        QString label;
        CashActor actor;
        qint64 counted;
        QString comment;
        std::optional<CashBreakdown> breakdown;
        QString code;
    };
    // Each case breaks one rule and keeps the others: the negative count comes with a comment, and
    // the other cashier counts exactly 10000. In the last case one piece of 5000 stands against a
    // count of 10000.
    const QList<Case> cases = {
        {"negative count", cashierActor(), -1, "x", std::nullopt, "amount_invalid"},
        {"gap without a comment", cashierActor(), 9999, "  ", std::nullopt, "gap_comment_required"},
        {"another cashier's session", otherActor(), 10000, "", std::nullopt, "not_session_owner"},
        {"a breakdown that does not add up", cashierActor(), 10000, "", CashBreakdown{{5000, 1}},
         "breakdown_mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // The counts include the audit log, so a refused closing may not leave an audit row
        // either.
        const QList<qint64> before = writtenRows();
        EXPECT_EQ(refusalOf(registers.closeSession(c.actor, cashRegister.uuid, c.counted, c.comment,
                                                   c.breakdown))
                      .code(),
                  c.code);
        EXPECT_EQ(writtenRows(), before);
    }
    // Comes after the loop, because a pending hand-over freezes the session and would change the
    // reason for the refusals above.
    pendingTransfer(TransferStatus::pending);
    EXPECT_EQ(
        refusalOf(registers.closeSession(cashierActor(), cashRegister.uuid, 10000, "")).code(),
        "session_frozen");
    EXPECT_EQ(reread(session).status, SessionStatus::transferPending);
}

// Without a count, a forced closing has no gap, posts nothing and adds no count row. With 9000 the
// gap is 9000 - 10000 = -1000, which posts one account move. Neither a hand-over in review nor an
// anomaly nor another device stands in the way.
TEST_F(CashRegisterClosingTest, AForcedClosingEndsWhateverSessionIsActive) {
    struct Case {
        QString label;
        std::function<void()> arrange;
        std::optional<qint64> counted;
        bool cancelsTransfer;
    };
    // The arrangements run inside the loop and use the session member as it is then, not as it was
    // when the table was built.
    const QList<Case> cases = {
        {"without a count", [] {}, std::nullopt, false},
        {"with a count", [] {}, 9000, false},
        {"during a take-over", [&] { pendingTransfer(TransferStatus::inReview); }, std::nullopt,
         true},
        {"in anomaly, from another device",
         [&] {
             setRegister(cashRegister,
                         {.status = RegisterStatus::anomaly,
                          .anomalyReason = std::optional<QString>("inconsistent_state"),
                          .deviceId = std::optional<QString>("another-device")});
         },
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        c.arrange();
        // Read after the arrangement, so that the difference checked below comes from the closing
        // alone.
        const qint64 entries = countOf("AccountMove");
        const CashClosing closing = await(
            registers.forceClose(adminActor(), cashRegister.uuid, " Cashier left ", c.counted));
        EXPECT_EQ(closing.kind, ClosingKind::forced);
        EXPECT_EQ(closing.userId, admin.uuid);
        EXPECT_EQ(closing.comment, "Cashier left");
        EXPECT_EQ(closing.countedAmount, c.counted);
        EXPECT_EQ(closing.theoreticalAmount, 10000);
        // The optional is tested for presence, not for its value: a count of 0 would still be a
        // count, with a gap of -10000.
        EXPECT_EQ(closing.gap,
                  c.counted ? std::optional<qint64>(*c.counted - 10000) : std::nullopt);
        EXPECT_EQ(countOf("AccountMove"), entries + (c.counted ? 1 : 0));
        EXPECT_EQ(countsOf(session.uuid).size(), c.counted ? 2 : 1);

        const CashSession ended = reread(session);
        EXPECT_EQ(ended.status, SessionStatus::forceClosed);
        EXPECT_EQ(ended.finalTheoretical, 10000);
        const CashRegister closed = reread(cashRegister);
        EXPECT_EQ(closed.status, RegisterStatus::closed);
        EXPECT_FALSE(closed.currentSessionId.has_value());
        // Closing by force lifts the anomaly too, so no old reason stays on the closed register.
        EXPECT_FALSE(closed.anomalyReason.has_value());
        if (c.cancelsTransfer) {
            // The hand-over is cancelled together with its session, in the administrator's name.
            // Its reason is the trimmed text given for the closing, behind the prefix force_close.
            const CashTransfer transfer = await(store.transfer(*ended.nextTransferId));
            EXPECT_EQ(transfer.status, TransferStatus::cancelled);
            EXPECT_EQ(transfer.decisionReason, "force_close: Cashier left");
            EXPECT_EQ(transfer.decidedBy, admin.uuid);
            EXPECT_EQ(transfer.decidedAt, clock.now());
        }
        const CashAuditLog row = auditRows().last();
        EXPECT_EQ(row.auditAction, "session_force_closed");
        EXPECT_EQ(row.severity, AuditSeverity::warning);
        EXPECT_EQ(row.userId, admin.uuid);
        // The anomaly case leaves the register bound to another device. The binding is removed
        // here so that this station can open the register again.
        setRegister(cashRegister, {.deviceId = std::optional<QString>()});
        session = openedBy(cashRegister, 10000, cashier);
    }
}

// The first four refusals come while the session is active, so its absence explains none of them.
// They also leave it untouched, since the normal closing after them still succeeds.
TEST_F(CashRegisterClosingTest, AForcedClosingNeedsAnAdministratorAReasonAndASession) {
    EXPECT_EQ(refusalOf(registers.forceClose(cashierActor(), cashRegister.uuid, "x")).code(),
              "forbidden");
    EXPECT_EQ(refusalOf(registers.forceClose(adminActor(), cashRegister.uuid, "  ")).code(),
              "reason_required");
    EXPECT_EQ(refusalOf(registers.forceClose(adminActor(), cashRegister.uuid, "x", -1)).code(),
              "amount_invalid");
    EXPECT_EQ(refusalOf(registers.forceClose(adminActor(), "missing", "x")).code(),
              "register_not_found");
    // Now the register has no session, which is what a forced closing acts on.
    await(registers.closeSession(cashierActor(), cashRegister.uuid, 10000, ""));
    EXPECT_EQ(refusalOf(registers.forceClose(adminActor(), cashRegister.uuid, "x")).code(),
              "register_closed");
}

// A note may be replaced, but the amounts stay as they were at the closing. The row holds only the
// latest note, and the audit log holds each one.
TEST_F(CashRegisterClosingTest, GapNotesReplaceEachOtherAndAreEachAudited) {
    // 9000 counted against 10000 leaves the gap of -1000 checked below.
    const CashClosing closing =
        await(registers.closeSession(cashierActor(), cashRegister.uuid, 9000, "Short"));
    // Inserted as already accepted, without going through a hand-over. 90 against 100 gives the
    // -10, and the 90 counted on arrival equals the 90 declared, so handoverGap is 0.
    const CashTransfer transfer = [&] {
        CashTransfersCompanion row = CashTransfersCompanion::insert(
            "T-C01-000009", cashRegister.uuid, session.uuid, cashier.uuid, other.uuid,
            TransferStatus::accepted, clock.now(), 100, 90, -10);
        const QString uuid = newCashUuid();
        row.uuid = uuid;
        row.countedAmount = std::optional<qint64>(90);
        row.handoverGap = std::optional<qint64>(0);
        await(db().insertInto(db().cashTransfers(), row));
        return await(store.transfer(uuid));
    }();

    await(registers.resolveClosingGap(adminActor(), closing.uuid, "Counted twice"));
    // The clock moves between the notes, so resolvedAt matches the present time only if the second
    // note wrote it anew.
    clock.advanceSeconds(60);
    await(registers.resolveClosingGap(adminActor(), closing.uuid, " Coin under the drawer "));
    const CashClosing noted = await(store.closing(closing.uuid));
    EXPECT_EQ(noted.gapResolution, "Coin under the drawer");
    EXPECT_EQ(noted.resolvedBy, admin.uuid);
    EXPECT_EQ(noted.resolvedAt, clock.now());
    EXPECT_EQ(noted.gap, -1000);  // the values themselves never change

    // An accepted hand-over takes a note too: its frozen values are not touched.
    await(registers.resolveTransferGap(adminActor(), transfer.uuid, "Explained"));
    EXPECT_EQ(await(store.transfer(transfer.uuid)).gapResolution, "Explained");

    QList<CashAuditLog> notes;
    // The log also holds rows of other actions, so only the notes are kept, oldest first: two for
    // the closing at 0 and 1, one for the hand-over at 2.
    for (const CashAuditLog& row : auditRows())
        if (row.auditAction == "gap_documented") notes.append(row);
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes.at(1).entityId, closing.uuid);
    EXPECT_EQ(notes.at(1).registerId, cashRegister.uuid);
    EXPECT_EQ(detailsOf(notes.at(1)), QJsonObject({{"note", "Coin under the drawer"}}));
    EXPECT_EQ(notes.at(2).entity, "transfer");

    // Notes need an existing row, a reason that is not blank, and an administrator. These calls
    // leave the notes counted above as they are.
    EXPECT_EQ(refusalOf(registers.resolveClosingGap(adminActor(), "missing", "x")).code(),
              "closing_not_found");
    EXPECT_EQ(refusalOf(registers.resolveTransferGap(adminActor(), "missing", "x")).code(),
              "transfer_not_found");
    EXPECT_EQ(refusalOf(registers.resolveClosingGap(adminActor(), closing.uuid, " ")).code(),
              "reason_required");
    EXPECT_EQ(refusalOf(registers.resolveClosingGap(cashierActor(), closing.uuid, "x")).code(),
              "forbidden");
}

}  // namespace cash_register_closing_tests
