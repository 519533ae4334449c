/*
 * Tests how a cash drawer passes from one cashier to the next, with the register service running
 * on a real database file. The sender declares an amount, which freezes the session; the recipient
 * begins a review and confirms it with a count and a PIN, unless the hand-over is refused,
 * cancelled, aborted or reassigned first. Transfer, session, register, counts and journal have to
 * agree, so the tests read the rows again after a call instead of relying on its result alone.
 * Amounts are whole numbers, and the accounting entries show them divided by 100.
 */
#include "tests/core/services/management/cash/handover/cash_handover_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace cash_handover_tests {

// Wraps the two steps that the recipient takes, so that a test names only the transfer and the
// count. Neither helper catches a refusal; a test that expects one calls the service itself and
// hands the task to refusalOf.
class CashHandoverTest : public kordavel::test::CashHandoverFixture {
  protected:
    // Confirms with the recipient's right PIN and without a breakdown. It does not begin a review
    // first: the service also accepts a confirmation while the transfer is still pending.
    CashSession confirm(const CashTransfer& transfer, qint64 counted, const QString& comment = {}) {
        return await(registers.confirmTakeover(actorOf(recipient), transfer.uuid, counted,
                                               kRecipientPin, comment));
    }
    TransferReview begin(const CashTransfer& transfer) {
        return await(registers.beginTakeover(actorOf(recipient), transfer.uuid));
    }
};

// Walks through accepted and refused declarations on a new register per case. An accepted one must
// change the transfer, the session, the register, the count and the journal together; a refused
// one must leave them as they were.
TEST_F(CashHandoverTest, ADeclarationFreezesTheSessionAndKeepsBothAmountsAndTheCount) {
    struct Case {
        const char* name;
        qint64 sales;
        qint64 declared;
        QString comment;
        bool commentRequired;
        // Without a value the declaration has to succeed. The two fields after it matter only in
        // that case, and their defaults let a refused case end its row here.
        std::optional<QString> refusal;
        std::optional<QString> storedComment{};
        AuditSeverity severity = AuditSeverity::info;
    };
    // The gap is the declared amount minus the sales, as the drawers open with 0: 9000 - 10000 =
    // -1000, 10500 - 10000 = 500. A comment is demanded only for a gap, so the empty drawer passes
    // without one although the setting is on. Blanks do not count as a comment, and a stored
    // comment is trimmed, or null when nothing was written. A gap in either direction raises the
    // severity to warning.
    const QList<Case> cases = {
        {"nothing in the drawer", 0, 0, "", true, std::nullopt},
        {"short without a word", 10000, 9000, "  ", true, "gap_comment_required"},
        {"short, comments optional", 10000, 9000, "", false, std::nullopt, std::nullopt,
         AuditSeverity::warning},
        {"over, explained", 10000, 10500, "  found a note ", true, std::nullopt, "found a note",
         AuditSeverity::warning},
        {"negative", 0, -1, "x", true, "amount_invalid"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is written again for each case, because it stays in the database and would
        // otherwise carry over from the case before.
        requireGapComments(c.commentRequired);
        // Pads the number to two digits, so the first case gets C01. A register of its own lets
        // the transfer numbering start at 000001 in each case and keeps one case's frozen session
        // away from the next.
        const QString code = QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0'));
        const kordavel::test::Till till = openTill(code, 0, c.sales);
        // Taken after the till is built, so that the comparisons below see only what the
        // declaration itself adds to the journal.
        const qsizetype audited = auditRows().size();
        if (c.refusal) {
            EXPECT_EQ(refusalOf(registers.declareTransfer(actorOf(sender), till.cashRegister.uuid,
                                                          c.declared, recipient.uuid, c.comment))
                          .code(),
                      *c.refusal);
            // A refusal must come before anything is kept: no transfer, no count, no journal
            // entry, and both statuses still open.
            EXPECT_TRUE(transfersOf(till.cashRegister).isEmpty());
            EXPECT_EQ(reread(till.session).status, SessionStatus::open);
            EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::open);
            EXPECT_TRUE(countsOf(till.session.uuid).isEmpty());
            EXPECT_EQ(auditRows().size(), audited);
            continue;
        }
        const CashTransfer transfer = declare(till, c.declared, c.comment);
        EXPECT_EQ(transfer.reference, "T-" + code + "-000001");
        EXPECT_EQ(transfer.status, TransferStatus::pending);
        EXPECT_EQ(transfer.fromSessionId, till.session.uuid);
        EXPECT_EQ(transfer.fromUserId, sender.uuid);
        EXPECT_EQ(transfer.toUserId, recipient.uuid);
        EXPECT_EQ(transfer.theoreticalAmount, c.sales);
        EXPECT_EQ(transfer.declaredAmount, c.declared);
        EXPECT_EQ(transfer.declaredGap, c.declared - c.sales);
        EXPECT_EQ(transfer.outgoingComment, c.storedComment);
        EXPECT_EQ(transfer.requestedAt, clock.now());

        // The session is read again because `till` holds the copies made before the declaration,
        // which still say open.
        const CashSession frozen = reread(till.session);
        EXPECT_EQ(frozen.status, SessionStatus::transferPending);
        EXPECT_EQ(frozen.nextTransferId, transfer.uuid);
        EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::transferPending);
        const QList<CashCount> counts = countsOf(till.session.uuid);
        // Stops the test here if the count is missing, since the next lines read the first element
        // and must not do so on an empty list.
        ASSERT_EQ(counts.size(), 1);
        EXPECT_EQ(counts[0].purpose, CountPurpose::handoverOut);
        EXPECT_EQ(counts[0].total, c.declared);
        EXPECT_EQ(counts[0].transferId, transfer.uuid);
        EXPECT_EQ(counts[0].userId, sender.uuid);

        const QList<CashAuditLog> added = auditSince(audited);
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].auditAction, "transfer_declared");
        EXPECT_EQ(added[0].severity, c.severity);
        EXPECT_EQ(added[0].userId, sender.uuid);
        EXPECT_EQ(added[0].registerId, till.cashRegister.uuid);
        EXPECT_EQ(added[0].entity, "transfer");
        EXPECT_EQ(added[0].entityId, transfer.uuid);
        // The journal names the recipient by full name, while the transfer keeps the uuid. The
        // parentheses around the object are needed: the preprocessor would take the commas inside
        // bare braces for further macro arguments.
        EXPECT_EQ(detailsOf(added[0]), (QJsonObject{{"to", "Lina Saidi"},
                                                    {"theoretical", c.sales},
                                                    {"declared", c.declared},
                                                    {"gap", c.declared - c.sales}}));
    }
}

// Checks who may declare, to whom, and with which pieces. The first till holds 5000 and 5000 is
// declared on it, so there is no gap that could be refused in place of the cause under test.
TEST_F(CashHandoverTest, ADeclarationIsRefusedForTheWrongPeopleAndLeavesNothing) {
    const CashUser inactive = addUser("Nadia", CashRole::cashier, "9182", {.active = false});
    const kordavel::test::Till till = openTill("C01", 5000);
    const kordavel::test::Till others = openTill("C02", 0);
    // openTill gives its session to the sender, so the row is changed afterwards to make another
    // cashier the owner.
    await(db().execute("UPDATE cash_sessions SET cashier_id = ? WHERE uuid = ?", other.uuid,
                       others.session.uuid));
    struct Case {
        const char* name;
        QString registerUuid;
        QString to;
        std::optional<CashBreakdown> breakdown;
        QString refusal;
    };
    // The pieces map a face value to a number of pieces: 2 x 2000 + 1 x 500 = 4500, which is not
    // the declared 5000. An unknown recipient is refused with a code of its own, different from
    // that of a deactivated one.
    const QList<Case> cases = {
        {"to oneself", till.cashRegister.uuid, sender.uuid, std::nullopt, "transfer_to_self"},
        {"to a deactivated profile", till.cashRegister.uuid, inactive.uuid, std::nullopt,
         "recipient_inactive"},
        {"to nobody", till.cashRegister.uuid, newCashUuid(), std::nullopt, "user_not_found"},
        {"another cashier's drawer", others.cashRegister.uuid, recipient.uuid, std::nullopt,
         "not_session_owner"},
        {"pieces that do not add up", till.cashRegister.uuid, recipient.uuid,
         CashBreakdown{{2000, 2}, {500, 1}}, "breakdown_mismatch"},
    };
    // One baseline serves the whole loop, so a journal row left by any of the refusals would show
    // in the check after it.
    const qsizetype audited = auditRows().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(registers.declareTransfer(actorOf(sender), c.registerUuid, 5000, c.to,
                                                      "", c.breakdown))
                      .code(),
                  c.refusal);
    }
    EXPECT_TRUE(transfersOf(till.cashRegister).isEmpty());
    EXPECT_TRUE(countsOf(till.session.uuid).isEmpty());
    EXPECT_EQ(reread(till.session).status, SessionStatus::open);
    EXPECT_EQ(auditRows().size(), audited);

    // A frozen session takes no second declaration.
    const CashBreakdown pieces{{2000, 2}, {1000, 1}};
    // The same amount with pieces that do add up: 2 x 2000 + 1 x 1000 = 5000.
    const CashTransfer first = declare(till, 5000, "", pieces);
    // The breakdown is compared as stored text, so the order of the keys counts: 1000 comes before
    // 2000 although the pieces were given the other way round.
    EXPECT_EQ(countsOf(till.session.uuid).value(0).breakdown, "{\"1000\":1,\"2000\":2}");
    // Naming a different recipient does not get round the freeze. Changing the recipient of a
    // declared hand-over goes through reassignTransfer.
    EXPECT_EQ(refusalOf(registers.declareTransfer(actorOf(sender), till.cashRegister.uuid, 5000,
                                                  other.uuid, ""))
                  .code(),
              "session_frozen");
    EXPECT_EQ(transfersOf(till.cashRegister), QList<CashTransfer>{reread(first)});
}

// Follows one transfer through a wrong user, the first start of the review, a second start and its
// end, then tries the device check on a second till. The steps build on each other, so their order
// matters.
TEST_F(CashHandoverTest, BeginningATakeOverStartsTheReviewOnceAndOnlyForTheRecipient) {
    const kordavel::test::Till till = openTill("C01", 2000, 8000);
    const CashTransfer transfer = declare(till, 10000);
    qsizetype audited = auditRows().size();

    // Somebody else is refused, and the attempt stays in the journal.
    EXPECT_EQ(refusalOf(registers.beginTakeover(actorOf(other), transfer.uuid)).code(),
              "not_recipient");
    // This refusal does leave a trace, unlike the refused declarations: the journal row has to
    // survive although the call fails and the transfer stays exactly as it was.
    QList<CashAuditLog> added = auditSince(audited);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].auditAction, "takeover_wrong_user");
    EXPECT_EQ(added[0].severity, AuditSeverity::security);
    EXPECT_EQ(added[0].userId, other.uuid);
    EXPECT_EQ(added[0].entityId, transfer.uuid);
    EXPECT_FALSE(added[0].details.has_value());
    EXPECT_EQ(reread(transfer), transfer);
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::transferPending);

    // Moves the clock on so that the start of the review differs from the time of the declaration;
    // with equal times a wrongly copied timestamp would go unnoticed.
    clock.advanceSeconds(60);
    audited = auditRows().size();
    const TransferReview review = begin(transfer);
    EXPECT_EQ(review.transfer.status, TransferStatus::inReview);
    EXPECT_EQ(review.transfer.reviewStartedAt, clock.now());
    EXPECT_EQ(review.sender, sender);
    EXPECT_EQ(review.recipient, recipient);
    EXPECT_EQ(review.cashRegister.uuid, till.cashRegister.uuid);
    EXPECT_EQ(review.cashRegister.status, RegisterStatus::awaitingConfirmation);
    EXPECT_EQ(auditSince(audited).size(), 1);
    EXPECT_EQ(auditSince(audited).value(0).auditAction, "takeover_started");

    // Coming back to an open review writes nothing.
    clock.advanceSeconds(60);
    audited = auditRows().size();
    const TransferReview again = begin(transfer);
    // The whole row is compared, with its reviewStartedAt. The clock has moved another 60 seconds,
    // so a review that started anew would show a later time here.
    EXPECT_EQ(again.transfer, review.transfer);
    EXPECT_EQ(auditRows().size(), audited);

    // A review on another device than the register's is refused.
    const kordavel::test::Till elsewhere = openTill("C02", 0);
    const CashTransfer far = declare(elsewhere, 0);
    // The device is changed only after the declaration, which was made while the register still
    // belonged to this device. The caller is the right recipient, so nothing but the device can be
    // the cause of the refusal.
    await(db().execute("UPDATE cash_registers SET device_id = 'other-device' WHERE uuid = ?",
                       elsewhere.cashRegister.uuid));
    EXPECT_EQ(refusalOf(registers.beginTakeover(actorOf(recipient), far.uuid)).code(),
              "register_other_device");
    EXPECT_EQ(reread(far).status, TransferStatus::pending);

    // A decided hand-over is closed, and an unknown one is not found.
    await(registers.cancelTransfer(actorOf(admin), transfer.uuid, "mistake"));
    EXPECT_EQ(refusalOf(registers.beginTakeover(actorOf(recipient), transfer.uuid)).code(),
              "transfer_closed");
    EXPECT_EQ(refusalOf(registers.beginTakeover(actorOf(recipient), newCashUuid())).code(),
              "transfer_not_found");
}

// Takes over a drawer with different pairs of gaps and checks the closed session, the new one and
// the accounting entry. The entry covers the whole difference between count and theoretical
// amount, so the gap of the declaration and that of the hand-over are posted as one sum.
TEST_F(CashHandoverTest, AConfirmedTakeOverOpensTheNextSessionAndPostsBothGapsTogether) {
    requireGapComments(true);
    struct Case {
        const char* name;
        qint64 theoretical;
        qint64 declared;
        qint64 counted;
        QString comment;
        QStringList posting;  // empty: no entry
        AuditSeverity severity;
    };
    // The posted sum is counted minus theoretical, divided by 100: 9500 - 10000 = -500 gives 5,
    // with account 53 on the credit side; 10200 - 10000 = 200 gives 2, with 53 on the debit side.
    // When the gaps are -1000 and +1000 the sum is 0 and no entry is made, yet the severity stays
    // warning, as it looks at the gaps one by one. A count equal to the declaration needs no
    // comment, even if the declaration itself was short.
    const QList<Case> cases = {
        {"lower",
         10000,
         10000,
         9500,
         "a note is missing",
         {"658 5/0", "53 0/5"},
         AuditSeverity::warning},
        {"equal", 10000, 10000, 10000, "", {}, AuditSeverity::info},
        {"higher", 10000, 10000, 10200, "coins", {"53 2/0", "758 0/2"}, AuditSeverity::warning},
        {"declared short, counted as declared",
         10000,
         9000,
         9000,
         "",
         {"658 10/0", "53 0/10"},
         AuditSeverity::warning},
        {"gaps cancel out", 10000, 9000, 10000, "found it", {}, AuditSeverity::warning},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0'));
        // The theoretical amount is split into an opening of 1000 and sales of 9000, so a final
        // balance that left out the opening would be found.
        const kordavel::test::Till till = openTill(code, 1000, c.theoretical - 1000);
        // A comment is passed in every case, because the setting is on and two of the cases
        // declare 9000 against 10000.
        const CashTransfer transfer = declare(till, c.declared, "declared");
        begin(transfer);
        clock.advanceSeconds(300);
        const qsizetype audited = auditRows().size();
        // Pieces of value 1, as many as were counted, so the breakdown adds up whatever the case
        // counts.
        const CashBreakdown pieces{{1, c.counted}};
        const CashSession opened = await(registers.confirmTakeover(
            actorOf(recipient), transfer.uuid, c.counted, kRecipientPin, c.comment, pieces));

        // The fixture wrote the sender's session with number 000001, and the service has to go on
        // from there for the same register.
        EXPECT_EQ(opened.reference, "S-" + code + "-000002");
        EXPECT_EQ(opened.status, SessionStatus::open);
        EXPECT_EQ(opened.openingKind, OpeningKind::handover);
        EXPECT_EQ(opened.openingAmount, c.counted);
        EXPECT_EQ(opened.cashierId, recipient.uuid);
        EXPECT_EQ(opened.cashierName, "Lina Saidi");
        EXPECT_EQ(opened.previousTransferId, transfer.uuid);
        EXPECT_EQ(opened.openedAt, clock.now());

        const CashSession ended = reread(till.session);
        EXPECT_EQ(ended.status, SessionStatus::transferred);
        EXPECT_EQ(ended.endedAt, clock.now());
        // The ended session keeps what should have been in the drawer, not what was declared or
        // counted; the difference lives in the transfer and in the entry.
        EXPECT_EQ(ended.finalTheoretical, c.theoretical);

        const CashTransfer accepted = reread(transfer);
        EXPECT_EQ(accepted.status, TransferStatus::accepted);
        EXPECT_EQ(accepted.countedAmount, c.counted);
        // Measured against the declaration and not against the theoretical amount: with 9000
        // declared and 10000 counted it is +1000, although the drawer as a whole is right.
        EXPECT_EQ(accepted.handoverGap, c.counted - c.declared);
        EXPECT_EQ(accepted.newSessionId, opened.uuid);
        EXPECT_EQ(accepted.decidedBy, recipient.uuid);
        EXPECT_EQ(accepted.decidedAt, clock.now());
        EXPECT_EQ(accepted.incomingComment,
                  c.comment.isEmpty() ? std::nullopt : std::optional<QString>(c.comment));
        // The link to an entry must exist exactly when something was posted. A failed EXPECT lets
        // the test run on, hence the check before the optional is dereferenced below.
        EXPECT_EQ(accepted.accountMoveId.has_value(), !c.posting.isEmpty());
        if (accepted.accountMoveId) {
            EXPECT_EQ(entryLines(*accepted.accountMoveId), c.posting);
        }

        const CashRegister serving = reread(till.cashRegister);
        EXPECT_EQ(serving.status, RegisterStatus::open);
        EXPECT_EQ(serving.currentSessionId, opened.uuid);

        const QList<CashCount> counts = countsOf(opened.uuid);
        ASSERT_EQ(counts.size(), 1);
        EXPECT_EQ(counts[0].purpose, CountPurpose::handoverIn);
        EXPECT_EQ(counts[0].total, c.counted);
        EXPECT_EQ(counts[0].transferId, transfer.uuid);

        const QList<CashMovement> movements = movementsOf(opened.uuid);
        ASSERT_EQ(movements.size(), 1);
        EXPECT_EQ(movements[0].kind, MovementKind::responsibilityTransfer);
        // The amount is already the opening amount of the new session. The direction none keeps it
        // from being added again: a count of 9500 must give a theoretical amount of 9500, not
        // 19000.
        EXPECT_EQ(movements[0].direction, MovementDirection::none);
        EXPECT_EQ(movements[0].amount, c.counted);
        EXPECT_EQ(movements[0].reason, "Karim Saidi");
        EXPECT_EQ(movements[0].externalRef, transfer.reference);
        // The fixture has written two movements for this register, the opening float and the sale,
        // so the take-over's own movement is the third.
        EXPECT_EQ(movements[0].reference, "M-" + code + "-000003");
        // The new drawer starts from what was counted.
        EXPECT_EQ(await(registers.totals(opened.uuid)).theoretical(), c.counted);

        const QList<CashAuditLog> added = auditSince(audited);
        ASSERT_EQ(added.size(), 2);  // the PIN check, then the take-over
        EXPECT_EQ(added[0].auditAction, "auth_success");
        EXPECT_EQ(detailsOf(added[0]).value("purpose").toString(), "takeover_confirm");
        EXPECT_EQ(added[1].auditAction, "transfer_accepted");
        EXPECT_EQ(added[1].severity, c.severity);
        EXPECT_EQ(detailsOf(added[1]), (QJsonObject{{"counted", c.counted},
                                                    {"handover_gap", c.counted - c.declared},
                                                    {"new_session", opened.uuid}}));
    }
}

// A confirmation sent twice must not open a second session. The repeat returns the session of the
// first one and ignores its own arguments.
TEST_F(CashHandoverTest, ARepeatedConfirmationGivesTheSameSessionWithoutAskingThePinAgain) {
    const kordavel::test::Till till = openTill("C01", 0, 3000);
    const CashTransfer transfer = declare(till, 3000);
    const CashSession opened = confirm(transfer, 3000);
    const qsizetype audited = auditRows().size();
    const qint64 sessions = countOf("cash_sessions");
    // Count, PIN and comment all differ from the first call. Had the PIN been checked, the failed
    // attempt would show in the journal and in the recipient's counter below.
    const CashSession again = await(registers.confirmTakeover(actorOf(recipient), transfer.uuid,
                                                              2000, "0000", "another count"));
    EXPECT_EQ(again, opened);
    EXPECT_EQ(auditRows().size(), audited);
    EXPECT_EQ(countOf("cash_sessions"), sessions);
    EXPECT_EQ(reread(recipient).failedAttempts, 0);
    // Anybody else still has to be the recipient.
    EXPECT_EQ(
        refusalOf(registers.confirmTakeover(actorOf(other), transfer.uuid, 3000, kOtherPin, ""))
            .code(),
        "not_recipient");
}

// Tries confirmations with one fault each on a review that stays open, so each case also proves
// that the ones before it changed nothing.
TEST_F(CashHandoverTest, AConfirmationThatIsRefusedChangesNoHandOver) {
    requireGapComments(true);
    const CashUser fourth = addUser("Samir", CashRole::cashier, "5826");
    const kordavel::test::Till till = openTill("C01", 0, 10000);
    const CashTransfer transfer = declare(till, 10000);
    begin(transfer);
    struct Case {
        const char* name;
        CashUser actor;
        QString pin;
        qint64 counted;
        QString comment;
        QString refusal;
    };
    // Apart from the last case, the PIN is the actor's own, so the refusal comes from the fault
    // named. A count of -1 without a comment is also a gap, so the amount has to be checked before
    // the comment. The count of 9990 is 10 short, and a blank is no explanation.
    const QList<Case> cases = {
        {"negative count", recipient, kRecipientPin, -1, "", "amount_invalid"},
        {"not the recipient", fourth, "5826", 10000, "", "not_recipient"},
        {"a gap without a word", recipient, kRecipientPin, 9990, " ", "gap_comment_required"},
        {"pieces that do not add up", recipient, kRecipientPin, 10000, "", "breakdown_mismatch"},
        {"wrong PIN", recipient, "1111", 10000, "", "wrong_pin"},
    };
    // Adds up to 5000 against a count of 10000. It is passed only in the case that expects the
    // mismatch; the others go without a breakdown.
    const CashBreakdown wrongPieces{{5000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CashBreakdown> pieces;
        if (c.refusal == "breakdown_mismatch") pieces = wrongPieces;
        EXPECT_EQ(refusalOf(registers.confirmTakeover(actorOf(c.actor), transfer.uuid, c.counted,
                                                      c.pin, c.comment, pieces))
                      .code(),
                  c.refusal);
        EXPECT_EQ(reread(transfer).status, TransferStatus::inReview);
        EXPECT_EQ(reread(till.session).status, SessionStatus::transferPending);
        EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::awaitingConfirmation);
        // The one session is the sender's. A second would mean that a refused confirmation had
        // opened the recipient's.
        EXPECT_EQ(countOf("cash_sessions"), 1);
    }
    // The wrong PIN counted toward the lock-out.
    EXPECT_EQ(reread(recipient).failedAttempts, 1);
    EXPECT_TRUE(auditActions().contains("auth_failure"));
}

// The declaration stores the theoretical amount, and the confirmation compares it with the balance
// at that moment. A difference stops the take-over, since the gaps would no longer be measured
// from the same figure.
TEST_F(CashHandoverTest, ABalanceChangedAfterTheDeclarationPutsTheRegisterInAnomaly) {
    const kordavel::test::Till till = openTill("C01", 0, 10000);
    const CashTransfer transfer = declare(till, 10000);
    begin(transfer);
    // A sale of the session arrives late, from another device.
    sell(till, 700);
    EXPECT_EQ(refusalOf(registers.confirmTakeover(actorOf(recipient), transfer.uuid, 10000,
                                                  kRecipientPin, ""))
                  .code(),
              "register_anomaly");
    // The call is refused, yet its mark on the register has to stay. If the flag were undone
    // together with the refused confirmation, nobody would learn of the changed balance.
    const CashRegister flagged = reread(till.cashRegister);
    EXPECT_EQ(flagged.status, RegisterStatus::anomaly);
    EXPECT_EQ(flagged.anomalyReason, "theoretical_changed_after_declaration");
    EXPECT_EQ(flagged.currentSessionId, till.session.uuid);
    EXPECT_EQ(reread(transfer).status, TransferStatus::inReview);
    EXPECT_EQ(reread(till.session).status, SessionStatus::transferPending);
    EXPECT_EQ(countOf("cash_sessions"), 1);
    EXPECT_TRUE(countsOf(till.session.uuid).size() == 1);  // the declaration's only

    // An administrator's cancellation gives the session back to its cashier.
    await(registers.cancelTransfer(actorOf(admin), transfer.uuid, "recount"));
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::open);
    EXPECT_EQ(reread(till.session).status, SessionStatus::open);
}

// A register in anomaly (here as the start-up recovery leaves it) is not taken over, before or
// during the review: a take-over would open it again without an administrator.
TEST_F(CashHandoverTest, ARegisterInAnomalyIsNotTakenOver) {
    // Two flags give the four combinations of a pending or open review with a begin or a confirm.
    struct Case {
        const char* name;
        bool reviewing;
        bool confirm;  // else begin the review
    };
    const Case cases[] = {
        {"beginning the review", false, false},
        {"confirming without a review", false, true},
        {"confirming the review", true, true},
        {"coming back to the review", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kordavel::test::Till till = openTill(QStringLiteral("C0%1").arg(++n), 0, 10000);
        const CashTransfer transfer = declare(till, 10000);
        if (c.reviewing) begin(transfer);
        // Set after the review has begun, because beginning it on a register in anomaly would
        // already be refused.
        await(
            db().execute("UPDATE cash_registers SET status = 'anomaly', anomaly_reason = "
                         "'inconsistent_state' WHERE uuid = ?",
                         till.cashRegister.uuid));
        const TransferStatus before = reread(transfer).status;
        // The tills of earlier cases stay in the database, so the number of sessions is compared
        // with a new baseline and not with a fixed 1.
        const qint64 sessions = countOf("cash_sessions");
        const CashException refusal =
            c.confirm ? refusalOf(registers.confirmTakeover(actorOf(recipient), transfer.uuid,
                                                            10000, kRecipientPin, ""))
                      : refusalOf(registers.beginTakeover(actorOf(recipient), transfer.uuid));
        EXPECT_EQ(refusal.code(), "register_anomaly");
        const CashRegister kept = reread(till.cashRegister);
        EXPECT_EQ(kept.status, RegisterStatus::anomaly);
        // The first reason must survive: a refused attempt may not replace it with one of its own.
        EXPECT_EQ(kept.anomalyReason, "inconsistent_state");
        EXPECT_EQ(kept.currentSessionId, till.session.uuid);
        EXPECT_EQ(reread(transfer).status, before);
        EXPECT_EQ(reread(till.session).status, SessionStatus::transferPending);
        EXPECT_EQ(countOf("cash_sessions"), sessions);
    }
}

// Covers who may end a declared hand-over, at which stage and with what reason. Whichever way it
// ends, the session returns to the sender and can be declared again.
TEST_F(CashHandoverTest, RefusalsAndCancellationsGiveTheSessionBackToItsCashier) {
    struct Case {
        const char* name;
        bool inReview;
        // Takes the service and the transfer as arguments, because the table is built before the
        // case's own till and transfer exist.
        std::function<QCoro::Task<void>(CashRegisterService&, const CashTransfer&)> act;
        std::optional<QString> refusal;
        TransferStatus status = TransferStatus::cancelled;
        std::optional<QString> reason{};
        QString decidedBy{};
    };
    const CashActor senderActor = actorOf(sender);
    const CashActor recipientActor = actorOf(recipient);
    const CashActor adminActor = actorOf(admin);
    const CashActor otherActor = actorOf(other);
    // Builds a step out of an actor and a reason. The inner lambda holds copies, as the parameters
    // are gone once refuse returns. It is no coroutine itself but passes on the service's task,
    // and its copies live in the table of cases until that task is done.
    const auto refuse = [](CashActor a, QString why) {
        return [a, why](CashRegisterService& s, const CashTransfer& t) {
            return s.refuseTransfer(a, t.uuid, why);
        };
    };
    const auto cancel = [](CashActor a, QString why) {
        return [a, why](CashRegisterService& s, const CashTransfer& t) {
            return s.cancelTransfer(a, t.uuid, why);
        };
    };
    // The recipient may refuse before or during the review, but must give a reason. The sender may
    // withdraw without one, though only until the review starts. During the review an
    // administrator can still cancel, with a reason. Reasons are trimmed, so blanks alone count as
    // none.
    const QList<Case> cases = {
        {"recipient refuses", false, refuse(recipientActor, " wrong till "), std::nullopt,
         TransferStatus::refused, "wrong till", recipient.uuid},
        {"recipient refuses while counting", true, refuse(recipientActor, "short"), std::nullopt,
         TransferStatus::refused, "short", recipient.uuid},
        {"refusal without a reason", false, refuse(recipientActor, "  "), "reason_required"},
        {"refusal by somebody else", false, refuse(otherActor, "no"), "not_recipient"},
        {"sender takes it back", false, cancel(senderActor, ""), std::nullopt,
         TransferStatus::cancelled, std::nullopt, sender.uuid},
        {"sender while the recipient counts", true, cancel(senderActor, "x"), "transfer_in_review"},
        {"another cashier cancels", false, cancel(otherActor, "x"), "forbidden"},
        {"administrator without a reason", true, cancel(adminActor, ""), "reason_required"},
        {"administrator while counting", true, cancel(adminActor, "break"), std::nullopt,
         TransferStatus::cancelled, "break", admin.uuid},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0'));
        const kordavel::test::Till till = openTill(code, 500, 1500);
        const CashTransfer transfer = declare(till, 2000);
        if (c.inReview) begin(transfer);
        // Read again after the optional review, which changes the status and the start time;
        // `transfer` still holds the row as declared and would not match.
        const CashTransfer before = reread(transfer);
        const qsizetype audited = auditRows().size();
        clock.advanceSeconds(30);
        if (c.refusal) {
            EXPECT_EQ(refusalOf(c.act(registers, transfer)).code(), *c.refusal);
            EXPECT_EQ(reread(transfer), before);
            EXPECT_EQ(reread(till.session).status, SessionStatus::transferPending);
            // Nothing is journalled here, not even for the wrong user, whereas an attempt to begin
            // somebody else's take-over is.
            EXPECT_EQ(auditRows().size(), audited);
            continue;
        }
        await(c.act(registers, transfer));
        const CashTransfer decided = reread(transfer);
        EXPECT_EQ(decided.status, c.status);
        EXPECT_EQ(decided.decidedAt, clock.now());
        EXPECT_EQ(decided.decidedBy, c.decidedBy);
        EXPECT_EQ(decided.decisionReason, c.reason);
        const CashSession back = reread(till.session);
        EXPECT_EQ(back.status, SessionStatus::open);
        // The link to the transfer has to be cleared along with the status, so that the reopened
        // session no longer points to a decided hand-over.
        EXPECT_FALSE(back.nextTransferId.has_value());
        const CashRegister open = reread(till.cashRegister);
        EXPECT_EQ(open.status, RegisterStatus::open);
        EXPECT_EQ(open.currentSessionId, till.session.uuid);
        EXPECT_EQ(countsOf(till.session.uuid).size(), 1);  // the declaration's count stays
        const QList<CashAuditLog> added = auditSince(audited);
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].auditAction,
                  c.status == TransferStatus::refused ? "transfer_refused" : "transfer_cancelled");
        EXPECT_EQ(added[0].severity, AuditSeverity::warning);
        // A withdrawal without a reason is null in the transfer but an empty text in the journal's
        // details.
        EXPECT_EQ(detailsOf(added[0]), (QJsonObject{{"reason", c.reason.value_or("")}}));

        // The cashier sells again and may declare anew; the decided one stays closed.
        sell(till, 100);
        // The opening 500, the sales of 1500 and the new 100 make 2100, so this declaration has no
        // gap. It gets the next number, as the decided transfer keeps its own.
        const CashTransfer next = declare(till, 2100);
        EXPECT_EQ(next.reference, "T-" + code + "-000002");
        // The new declaration is pending now, so these calls also show that the transfer is judged
        // by its own row and not by the state of the register.
        EXPECT_EQ(refusalOf(registers.cancelTransfer(adminActor, transfer.uuid, "again")).code(),
                  "transfer_closed");
        EXPECT_EQ(refusalOf(registers.cancelTransfer(senderActor, transfer.uuid, "")).code(),
                  "transfer_closed");
        EXPECT_EQ(refusalOf(registers.refuseTransfer(recipientActor, transfer.uuid, "r")).code(),
                  "transfer_closed");
    }
}

// An abort takes effect only when the recipient calls it during the review. Otherwise it returns
// quietly and is no refusal, which is why the calls below are simply awaited.
TEST_F(CashHandoverTest, AnAbortedReviewGoesBackToPendingAndAnythingElseChangesNothing) {
    const kordavel::test::Till till = openTill("C01", 0, 400);
    const CashTransfer transfer = declare(till, 400);

    const qsizetype audited = auditRows().size();
    await(registers.abortTakeover(actorOf(recipient), transfer.uuid));  // still pending
    begin(transfer);
    const CashTransfer counting = reread(transfer);
    await(registers.abortTakeover(actorOf(other), transfer.uuid));
    await(registers.abortTakeover(actorOf(sender), transfer.uuid));
    EXPECT_EQ(reread(transfer), counting);
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::awaitingConfirmation);

    const qsizetype started = auditRows().size();
    await(registers.abortTakeover(actorOf(recipient), transfer.uuid));
    const CashTransfer waiting = reread(transfer);
    EXPECT_EQ(waiting.status, TransferStatus::pending);
    // The start time goes away with the status, so the row again looks like a hand-over that
    // nobody has begun to count.
    EXPECT_FALSE(waiting.reviewStartedAt.has_value());
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::transferPending);
    EXPECT_EQ(auditRows().size(), started);
    EXPECT_EQ(auditRows().size(), audited + 1);  // only the review's start
}

// Reassigning closes the old transfer and creates a new one that takes over its figures. It is
// allowed during a review, and the new recipient then starts from pending.
TEST_F(CashHandoverTest, AReassignedHandOverStartsAgainForTheNewRecipient) {
    const kordavel::test::Till till = openTill("C01", 1000, 6000);
    const CashTransfer transfer = declare(till, 6500, "rounded");
    begin(transfer);
    // Puts two minutes between declaration and reassignment, so that the check of requestedAt
    // below can tell a carried-over time from a new one.
    clock.advanceSeconds(120);

    struct Refusal {
        const char* name;
        CashUser actor;
        QString to;
        QString reason;
        QString code;
    };
    const CashUser inactive = addUser("Nadia", CashRole::cashier, "9182", {.active = false});
    const QList<Refusal> refusals = {
        {"by a cashier", sender, other.uuid, "why", "forbidden"},
        {"without a reason", admin, other.uuid, " ", "reason_required"},
        {"to the sender", admin, sender.uuid, "why", "transfer_to_self"},
        {"to a deactivated profile", admin, inactive.uuid, "why", "recipient_inactive"},
        {"to nobody", admin, newCashUuid(), "why", "user_not_found"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(
            refusalOf(registers.reassignTransfer(actorOf(r.actor), transfer.uuid, r.to, r.reason))
                .code(),
            r.code);
    }
    EXPECT_EQ(transfersOf(till.cashRegister).size(), 1);

    const qsizetype audited = auditRows().size();
    const CashTransfer moved =
        await(registers.reassignTransfer(actorOf(admin), transfer.uuid, other.uuid, " Lina left "));
    const CashTransfer old = reread(transfer);
    EXPECT_EQ(old.status, TransferStatus::cancelled);
    // The old row is cancelled like any other, and only this prefix before the trimmed reason
    // tells that the hand-over went on in another row.
    EXPECT_EQ(old.decisionReason, "reassigned: Lina left");
    EXPECT_EQ(old.decidedBy, admin.uuid);
    EXPECT_EQ(moved.status, TransferStatus::pending);
    EXPECT_EQ(moved.reference, "T-C01-000002");
    EXPECT_EQ(moved.toUserId, other.uuid);
    EXPECT_EQ(moved.fromSessionId, transfer.fromSessionId);
    EXPECT_EQ(moved.fromUserId, sender.uuid);
    EXPECT_EQ(moved.requestedAt, transfer.requestedAt);
    // The figures are those of the declaration: 1000 + 6000 = 7000 expected, 6500 declared, a gap
    // of -500. The sender does not declare a second time.
    EXPECT_EQ(moved.theoreticalAmount, 7000);
    EXPECT_EQ(moved.declaredAmount, 6500);
    EXPECT_EQ(moved.declaredGap, -500);
    EXPECT_EQ(moved.outgoingComment, "rounded");
    EXPECT_FALSE(moved.reviewStartedAt.has_value());
    // The session has to point to the new row, or it would stay frozen behind a transfer that is
    // already cancelled.
    EXPECT_EQ(reread(till.session).nextTransferId, moved.uuid);
    EXPECT_EQ(reread(till.session).status, SessionStatus::transferPending);
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::transferPending);
    EXPECT_EQ(await(registers.openTransfer(till.cashRegister.uuid)), moved);
    const QList<CashAuditLog> added = auditSince(audited);
    // A single entry stands for both rows; the cancellation of the old one is not journalled
    // separately. It belongs to the new transfer and names the old one by its reference.
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].auditAction, "transfer_reassigned");
    EXPECT_EQ(added[0].entityId, moved.uuid);
    EXPECT_EQ(
        detailsOf(added[0]),
        (QJsonObject{{"previous", "T-C01-000001"}, {"to", "Omar Saidi"}, {"reason", "Lina left"}}));
    // The declaration's count stays with the first row.
    EXPECT_EQ(countsOf(till.session.uuid).value(0).transferId, transfer.uuid);

    // The old recipient has nothing left to do; the new one takes over.
    EXPECT_EQ(refusalOf(registers.beginTakeover(actorOf(recipient), transfer.uuid)).code(),
              "transfer_closed");
    // Confirms straight from pending. The count equals the carried-over declaration, so no comment
    // on a gap is due.
    const CashSession opened =
        await(registers.confirmTakeover(actorOf(other), moved.uuid, 6500, kOtherPin, ""));
    EXPECT_EQ(opened.cashierId, other.uuid);
    EXPECT_EQ(reread(till.session).status, SessionStatus::transferred);
    EXPECT_EQ(
        refusalOf(registers.reassignTransfer(actorOf(admin), moved.uuid, recipient.uuid, "late"))
            .code(),
        "transfer_closed");
}

// Follows the live value from no transfer, through a declaration and a reassignment, back to none.
TEST_F(CashHandoverTest, TheOpenTransferIsWatchedThroughItsWholeLife) {
    const kordavel::test::Till till = openTill("C01", 0, 900);
    // Declared before the subscription so that it is destroyed after it; the listener writes to
    // this list through a reference.
    QList<std::optional<QString>> seen;
    const TableSubscription subscription =
        registers.watchOpenTransfer(till.cashRegister.uuid)
            .listen([&seen](const std::optional<CashTransfer>& live) {
                seen.append(live ? std::optional<QString>(live->reference) : std::nullopt);
            });
    // The first delivery comes without any change and brings the present state, here none. Waiting
    // for it also makes sure that last() below is not called on an empty list.
    ASSERT_TRUE(deliveredUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.last(), std::nullopt);

    const CashTransfer transfer = declare(till, 900);
    // Waits for the value and not for a number of deliveries, so it does not matter whether the
    // change arrives in one step or several.
    ASSERT_TRUE(deliveredUntil([&] { return seen.last() == transfer.reference; }));
    await(registers.reassignTransfer(actorOf(admin), transfer.uuid, other.uuid, "shift"));
    ASSERT_TRUE(deliveredUntil([&] { return seen.last() == "T-C01-000002"; }));
    // The reassignment made a new row, so its uuid is asked for first; `transfer` is the cancelled
    // one and would be refused as closed. The new row is still pending, so the sender may withdraw
    // it without a reason.
    await(registers.cancelTransfer(
        actorOf(sender), await(registers.openTransfer(till.cashRegister.uuid))->uuid, ""));
    ASSERT_TRUE(deliveredUntil([&] { return seen.last() == std::nullopt; }));
    EXPECT_FALSE(await(registers.openTransfer(till.cashRegister.uuid)).has_value());
}

}  // namespace cash_handover_tests
