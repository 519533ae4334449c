/*
 * Exercises the rules for money moving in and out of one open cash session: what is recorded,
 * refused, reversed, posted to the accounts and listed. Every test starts from a register the
 * cashier opened with a float of 10000 minor units, so the drawer figures count from that amount.
 * Calls go to the service, and the result is checked on the returned movement, the stored rows,
 * the audit trail or the account entries. Refusals are compared by code, often with writtenRows
 * taken before and after to show that the refused call left no trace.
 */
#include "core/models/cash/money.h"
#include "tests/core/services/management/cash/register/cash_register_fixture.h"

#include <limits>

using namespace kordavel;
using kordavel::test::await;

namespace cash_register_movements_tests {

// Holds the register and session that the tests share. Both members are copies taken at set-up, so
// a later status or total has to be read again through their uuid and is not found in the members
// themselves.
class CashRegisterMovementsTest : public kordavel::test::CashRegisterFixture {
  protected:
    // The base set-up runs first because newRegister and openedBy come from the base fixture. The
    // register must exist before a session can be opened on it. The opening float takes movement
    // number 1, so the first movement a test records is number 2.
    void SetUp() override {
        CashRegisterFixture::SetUp();
        cashRegister = newRegister();
        session = openedBy(cashRegister, 10000, cashier);
    }

    // Acts as the cashier who owns the session, with a valid reason and no request key unless the
    // test gives them, so a call names only what it checks. The task is returned without being
    // awaited: callers can await it, pass it to refusalOf, or start two of them through capture.
    QCoro::Task<CashMovement> manual(MovementKind kind, qint64 amount, CashCounterpart counterpart,
                                     QString reason = QStringLiteral("Reason"),
                                     std::optional<QString> requestKey = {}) {
        return registers.recordMovement(cashierActor(), cashRegister.uuid, kind, amount,
                                        counterpart, reason, std::nullopt, requestKey);
    }
    // Counts recorded movements only. The opening is audited under its own action, so the float
    // does not add to this figure.
    qint64 movementAudits() { return auditActions().count(QStringLiteral("movement_recorded")); }

    CashRegister cashRegister;
    CashSession session;
};

// The key alone identifies the request. The repeat changes amount, counterpart and reason, yet the
// first movement comes back unchanged and the new values are dropped.
TEST_F(CashRegisterMovementsTest, ARequestKeyRecordsOneMovementWhateverTheRepeatCarries) {
    const CashMovement first =
        await(manual(MovementKind::manualIn, 1500, CashCounterpart::owner, "Change", "key-1"));
    // Taken after the first call, so that any row added by the repeat, whether movement, entry or
    // audit, would show as a difference.
    const QList<qint64> before = writtenRows();
    const CashMovement repeat =
        await(manual(MovementKind::manualIn, 9999, CashCounterpart::bank, "Other", "key-1"));
    EXPECT_EQ(repeat, first);
    EXPECT_EQ(writtenRows(), before);
    // Still one audit row: a repeat answered from the stored movement is not audited again.
    EXPECT_EQ(movementAudits(), 1);

    // Without a key (a blank one is none) identical calls are separate movements.
    const CashMovement a =
        await(manual(MovementKind::manualIn, 200, CashCounterpart::safe, "Coins", ""));
    const CashMovement b =
        await(manual(MovementKind::manualIn, 200, CashCounterpart::safe, "Coins", ""));
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_FALSE(a.requestKey.has_value());
    // One for the keyed movement and one for each of the two unkeyed ones. The keyed repeat adds
    // nothing.
    EXPECT_EQ(movementAudits(), 3);
    EXPECT_EQ(b.reference, "M-C01-000004");  // after the float and two movements
}

// Covers the refusals of manual movements, from kind and counterpart through amount and reason to
// the cash available.
TEST_F(CashRegisterMovementsTest, ManualMovementsAreCheckedBeforeAnythingIsWritten) {
    using K = MovementKind;
    using C = CashCounterpart;
    struct Case {
        QString label;
        K kind;
        qint64 amount;
        C counterpart;
        QString reason;
        QString code;
    };
    // Each row spoils one argument and keeps the others acceptable, so the code names the rule
    // that was broken. The limits are tested one unit beyond: kMaxMinor + 1 for the amount, and
    // 10001 against a drawer of 10000.
    const QList<Case> cases = {
        {"a sale is not manual", K::cashSale, 100, C::owner, "x", "kind_not_allowed"},
        {"an adjustment is not manual", K::adjustment, 100, C::owner, "x", "kind_not_allowed"},
        {"an outflow to other income", K::manualOut, 100, C::otherIncome, "x",
         "counterpart_invalid"},
        {"an inflow from an expense", K::manualIn, 100, C::expense, "x", "counterpart_invalid"},
        {"a withdrawal to other income", K::withdrawal, 100, C::otherIncome, "x",
         "counterpart_invalid"},
        {"zero", K::manualIn, 0, C::owner, "x", "amount_invalid"},
        {"negative", K::manualOut, -5, C::safe, "x", "amount_invalid"},
        {"16 whole digits", K::manualIn, Money::kMaxMinor + 1, C::owner, "x", "amount_too_large"},
        {"blank reason", K::withdrawal, 100, C::bank, "   ", "reason_required"},
        {"more than the drawer", K::manualOut, 10001, C::expense, "x", "insufficient_cash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Read again for each case, so a failure points at the case that wrote something and not
        // at an earlier one.
        const QList<qint64> before = writtenRows();
        EXPECT_EQ(refusalOf(manual(c.kind, c.amount, c.counterpart, c.reason)).code(), c.code);
        EXPECT_EQ(writtenRows(), before);
    }
    // A frozen or foreign session takes no movement.
    EXPECT_EQ(refusalOf(registers.recordMovement(otherActor(), cashRegister.uuid,
                                                 MovementKind::manualIn, 100, C::owner, "x"))
                  .code(),
              "not_session_owner");
}

// Movements that came from elsewhere (another device, the back end) with amounts no operation
// here takes: the session's totals refuse to wrap past 64 bits instead of giving a false drawer.
TEST_F(CashRegisterMovementsTest, TotalsRefuseToWrapPastSixtyFourBits) {
    // The largest amount a single movement may carry is accepted, one unit below the refused case
    // of the previous test. The limit applies to the movement and not to the drawer, which goes on
    // to hold kMaxMinor + 10000.
    await(manual(MovementKind::manualIn, Money::kMaxMinor, CashCounterpart::owner, "Largest"));
    EXPECT_EQ(theoretical(session), Money::kMaxMinor + 10000);
    // Inserts the row straight into the table, past the checks of recordMovement, which would
    // refuse such an amount. It belongs to the same session, is valid and is in cash, so the
    // totals have to count it.
    const auto synced = [&](qint64 amount, MovementDirection direction) {
        CashMovementsCompanion row = CashMovementsCompanion::insert(
            "M-X-" + newCashUuid().left(6), session.registerId, session.uuid, session.cashierId,
            MovementKind::manualIn, direction, amount, CashPaymentMode::cash, MovementStatus::valid,
            session.openedAt);
        row.uuid = newCashUuid();
        await(db().insertInto(db().cashMovements(), row));
    };
    // The drawer already holds kMaxMinor + 10000, so adding the largest 64-bit value cannot fit.
    // The sum has to be refused with a code, because signed overflow has no defined result in C++.
    synced(std::numeric_limits<qint64>::max(), MovementDirection::inflow);
    EXPECT_EQ(refusalOf(registers.totals(session.uuid)).code(), "amount_too_large");
    // A withdrawal reads the drawer first: refused as well, nothing written.
    const QList<qint64> before = writtenRows();
    EXPECT_EQ(refusalOf(manual(MovementKind::withdrawal, 100, CashCounterpart::bank)).code(),
              "amount_too_large");
    EXPECT_EQ(writtenRows(), before);
}

// The lower limit of the drawer is exactly zero: 10000 out of 10000 passes, and one unit more is
// refused.
TEST_F(CashRegisterMovementsTest, TheDrawerMayBeEmptiedButNotOverdrawn) {
    const CashMovement out =
        await(manual(MovementKind::withdrawal, 10000, CashCounterpart::bank, " To the bank "));
    // The reason is stored without its surrounding spaces.
    EXPECT_EQ(out.reason, "To the bank");
    EXPECT_EQ(out.direction, MovementDirection::outflow);
    EXPECT_EQ(theoretical(session), 0);
    // The drawer is at 0 here, so even the smallest outflow fails. The default reason of the
    // helper keeps the missing cash as the only ground for refusal.
    EXPECT_EQ(refusalOf(manual(MovementKind::manualOut, 1, CashCounterpart::expense)).code(),
              "insufficient_cash");
    // A refund in another mode than cash never touches the drawer.
    const CashMovement card = await(registers.recordTicketRefund(
        cashierActor(), cashRegister.uuid, 50000, CashPaymentMode::card, 7, "AV/7/2024", ""));
    EXPECT_EQ(card.kind, MovementKind::cashRefund);
    EXPECT_FALSE(card.reason.has_value());  // an empty reason is stored as none
    // The same kind of refund in cash does need the drawer. One unit is refused while the 50000 by
    // card went through on the same empty drawer.
    EXPECT_EQ(
        refusalOf(registers.recordTicketRefund(cashierActor(), cashRegister.uuid, 1,
                                               CashPaymentMode::cash, 8, "AV/8/2024", "TK/1/2024"))
            .code(),
        "insufficient_cash");
}

// Compares two counterparts: one that leads to an account entry and one that does not. The audit
// row is written in both cases.
TEST_F(CashRegisterMovementsTest, ManualMovementsPostTheirCounterpartAndAuditTheirDetails) {
    const CashMovement owner =
        await(manual(MovementKind::manualIn, 2500, CashCounterpart::owner, "Capital"));
    ASSERT_TRUE(owner.accountMoveId.has_value());
    // The source tells entries of different origins apart, so an owner's deposit is found as an
    // injection and not as a correction or an adjustment.
    EXPECT_EQ(moveSource(*owner.accountMoveId), CashAccounting::kInjection);
    // Amounts are minor units in movements and whole units in entries: 2500 becomes 25. The cash
    // account 53 takes one side and the counterpart account 108 the other, so the entry balances.
    EXPECT_EQ(moveLines(*owner.accountMoveId), QStringList({"53 25/0", "108 0/25"}));
    // The safe is the same cash: nothing is posted.
    const CashMovement safe = await(manual(MovementKind::manualOut, 500, CashCounterpart::safe));
    EXPECT_FALSE(safe.accountMoveId.has_value());

    // The last row belongs to the safe movement just made. Its details keep the amount in minor
    // units, 500, and the enum values by name, so renaming an enumerator would change what the
    // audit stores.
    const CashAuditLog row = auditRows().last();
    EXPECT_EQ(row.auditAction, "movement_recorded");
    EXPECT_EQ(row.entity, "movement");
    EXPECT_EQ(row.entityId, safe.uuid);
    EXPECT_EQ(detailsOf(row), QJsonObject({{"kind", "manualOut"},
                                           {"direction", "outflow"},
                                           {"amount", 500},
                                           {"payment", "cash"},
                                           {"counterpart", "safe"}}));
}

// Tickets, invoice payments and credit notes are recognised by their source document, without a
// request key. The test runs the same checks on all three and then repeats a ticket after closing.
TEST_F(CashRegisterMovementsTest, TillSalesAreRecordedOncePerDocument) {
    const QList<qint64> before = writtenRows();
    // A refused sale must not use up its document: ticket 11 is refused here with amount 0 and
    // recorded normally in the first case below.
    EXPECT_EQ(refusalOf(registers.recordTicketSale(cashierActor(), cashRegister.uuid, 0,
                                                   CashPaymentMode::cash, 11, "TK/11/2024"))
                  .code(),
              "amount_invalid");
    EXPECT_EQ(writtenRows(), before);

    struct Case {
        QString label;
        // Takes the amount as a parameter so that the same document can be sent twice with
        // different amounts, 700 and then 900.
        std::function<QCoro::Task<CashMovement>(qint64 amount)> record;
        QString sourceType;
        qint64 sourceId;
        QString sourceRef;
        MovementKind kind;
        MovementDirection direction;
        std::optional<QString> reason;
    };
    // All three cases use source id 11 on purpose. Each still gets its own movement, so a document
    // is identified by its type together with its id, never by the id alone.
    const QList<Case> cases = {
        {"ticket",
         [&](qint64 amount) {
             return registers.recordTicketSale(cashierActor(), cashRegister.uuid, amount,
                                               CashPaymentMode::cash, 11, "TK/11/2024");
         },
         "ticket", 11, "TK/11/2024", MovementKind::cashSale, MovementDirection::inflow,
         std::nullopt},
        {"invoice payment",
         [&](qint64 amount) {
             return registers.recordInvoiceSale(cashierActor(), cashRegister.uuid, amount,
                                                CashPaymentMode::cheque, 11, "FA/3/2024");
         },
         "invoice_payment", 11, "FA/3/2024", MovementKind::cashSale, MovementDirection::inflow,
         std::nullopt},
        {"credit note",
         [&](qint64 amount) {
             // The original ticket's reference is passed with spaces around it and comes back
             // trimmed as the movement's reason. The credit note's own reference goes to sourceRef
             // and externalRef.
             return registers.recordTicketRefund(cashierActor(), cashRegister.uuid, amount,
                                                 CashPaymentMode::cash, 11, "AV/1/2024",
                                                 " TK/11/2024 ");
         },
         "credit_note", 11, "AV/1/2024", MovementKind::cashRefund, MovementDirection::outflow,
         "TK/11/2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // The 700 of the cash ticket has reached the drawer before the credit note takes 700 out,
        // and the cheque leaves it alone, so the drawer ends at 10000 again.
        const CashMovement first = await(c.record(700));
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.direction, c.direction);
        EXPECT_EQ(first.sourceType, c.sourceType);
        EXPECT_EQ(first.sourceLocalId, c.sourceId);
        EXPECT_EQ(first.sourceRef, c.sourceRef);
        EXPECT_EQ(first.externalRef, c.sourceRef);
        EXPECT_EQ(first.reason, c.reason);
        EXPECT_FALSE(first.accountMoveId.has_value());  // the documents post their own entries
        EXPECT_EQ(detailsOf(auditRows().last()).value("source"), c.sourceRef);
        // The same document again, with another amount: the first movement, nothing written.
        const QList<qint64> written = writtenRows();
        // Compares the whole movement, so the amount must still be 700 although 900 was sent.
        EXPECT_EQ(await(c.record(900)), first);
        EXPECT_EQ(writtenRows(), written);
    }

    // Even once the session is closed, the document keeps its movement.
    await(registers.closeSession(cashierActor(), cashRegister.uuid, theoretical(session), ""));
    // The document is looked up before the state of the register is checked. Otherwise a repeat
    // sent after closing would fail with register_closed, as the new ticket 12 does just below.
    const CashMovement again = await(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 700, CashPaymentMode::cash, 11, "TK/11/2024"));
    EXPECT_EQ(again.sessionId, session.uuid);
    EXPECT_EQ(refusalOf(registers.recordTicketSale(cashierActor(), cashRegister.uuid, 700,
                                                   CashPaymentMode::cash, 12, "TK/12/2024"))
                  .code(),
              "register_closed");
}

// A reversal does not delete or edit the amount. The original stays, marked as reversed, and a new
// movement in the opposite direction brings the drawer back to where it was.
TEST_F(CashRegisterMovementsTest, ReversalWritesTheOppositeMovementAndMirrorsItsEntry) {
    const qint64 before = theoretical(session);
    const CashMovement in =
        await(manual(MovementKind::manualIn, 1000, CashCounterpart::bank, "From the bank"));
    ASSERT_TRUE(in.accountMoveId.has_value());
    const CashMovement correction =
        await(registers.reverseMovement(adminActor(), in.uuid, " Wrong register "));

    EXPECT_EQ(correction.kind, MovementKind::correction);
    EXPECT_EQ(correction.direction, MovementDirection::outflow);
    EXPECT_EQ(correction.amount, 1000);
    EXPECT_EQ(correction.counterpart, CashCounterpart::bank);
    // The correction points back twice: by the readable reference of the original and by its uuid.
    // It carries the administrator who reversed it, not the cashier who made the original.
    EXPECT_EQ(correction.externalRef, in.reference);
    EXPECT_EQ(correction.originMovementId, in.uuid);
    EXPECT_EQ(correction.userId, admin.uuid);
    EXPECT_EQ(await(store.movement(in.uuid)).status, MovementStatus::reversed);
    EXPECT_EQ(theoretical(session), before);
    ASSERT_TRUE(correction.accountMoveId.has_value());
    EXPECT_EQ(moveSource(*correction.accountMoveId), CashAccounting::kCorrection);
    // The sides are swapped against those of an inflow: cash account 53 now has its 10 on the
    // second side, and 581 has it on the first, so the two entries cancel out.
    EXPECT_EQ(moveLines(*correction.accountMoveId), QStringList({"53 0/10", "581 10/0"}));

    const QList<CashAuditLog> rows = auditRows();
    // A reversal writes two audit rows in this order: the correction as a recorded movement, then
    // the reversal itself. The second refers to the original movement and names the correction
    // only in its details.
    EXPECT_EQ(rows.at(rows.size() - 2).auditAction, "movement_recorded");
    EXPECT_EQ(rows.last().auditAction, "movement_reversed");
    EXPECT_EQ(rows.last().severity, AuditSeverity::warning);
    EXPECT_EQ(rows.last().entityId, in.uuid);
    EXPECT_EQ(detailsOf(rows.last()), QJsonObject({{"correction", correction.reference},
                                                   {"amount", 1000},
                                                   {"reason", "Wrong register"}}));

    // A safe movement had no entry, so its correction has none either.
    const CashMovement safe = await(manual(MovementKind::manualIn, 300, CashCounterpart::safe));
    // The optional itself is tested here: it must be empty, because there is no entry to mirror.
    EXPECT_FALSE(await(registers.reverseMovement(adminActor(), safe.uuid, "x")).accountMoveId);
}

// Builds one session that holds an example of each movement a reversal must refuse, then tries
// them all against the same state.
TEST_F(CashRegisterMovementsTest, SomeMovementsCannotBeReversed) {
    const CashMovement sale = await(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 500, CashPaymentMode::cash, 3, "TK/3/2024"));
    const CashMovement in = await(manual(MovementKind::manualIn, 400, CashCounterpart::safe));
    const CashMovement correction = await(registers.reverseMovement(adminActor(), in.uuid, "x"));
    // The list runs from newest to oldest, so the last element is the opening float.
    const CashMovement opening = movementsOf(session).last();
    // Taking the cash out first makes the reversal of an inflow overdraw the drawer.
    const CashMovement late = await(manual(MovementKind::manualIn, 200, CashCounterpart::safe));
    // Empties the drawer: 10000 float + 500 sale + 400 in - 400 correction + 200 late = 10700, all
    // withdrawn. Taking the late 200 back would then leave -200.
    await(manual(MovementKind::withdrawal, theoretical(session), CashCounterpart::bank));

    struct Case {
        QString label;
        CashActor actor;
        QString movement;
        QString reason;
        QString code;
    };
    // Three rows use the movement that is already reversed, which shows the order of the checks:
    // the right to reverse comes first, then the reason, and only then the state of the movement.
    // The repeated reversal also reports already_reversed, not insufficient_cash, although the
    // drawer is empty.
    const QList<Case> cases = {
        {"a cashier", cashierActor(), in.uuid, "x", "forbidden"},
        {"blank reason", adminActor(), in.uuid, " ", "reason_required"},
        {"missing", adminActor(), "missing", "x", "movement_not_found"},
        {"twice", adminActor(), in.uuid, "x", "already_reversed"},
        {"a correction", adminActor(), correction.uuid, "x", "not_reversible"},
        {"the opening float", adminActor(), opening.uuid, "x", "not_reversible"},
        {"a sale", adminActor(), sale.uuid, "x", "linked_use_credit_note"},
        {"an inflow already spent", adminActor(), late.uuid, "x", "insufficient_cash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(refusalOf(registers.reverseMovement(c.actor, c.movement, c.reason)).code(),
                  c.code);
    }
    // The failed attempt must leave the original valid. If it were marked as reversed without a
    // correction, the session would show a reversal that never moved any cash.
    EXPECT_EQ(await(store.movement(late.uuid)).status, MovementStatus::valid);
    // Once the session is closed its movements are final.
    await(registers.closeSession(cashierActor(), cashRegister.uuid, 0, ""));
    EXPECT_EQ(refusalOf(registers.reverseMovement(adminActor(), late.uuid, "x")).code(),
              "session_frozen");
}

TEST_F(CashRegisterMovementsTest, AdjustmentsPostAGapOnAnyOpenSessionOfTheRegister) {
    // The administrator adjusts the cashier's session.
    const CashMovement up = await(registers.recordAdjustment(
        adminActor(), cashRegister.uuid, 250, MovementDirection::inflow, " Found coins ", "adj"));
    EXPECT_EQ(up.kind, MovementKind::adjustment);
    EXPECT_EQ(up.userId, admin.uuid);
    EXPECT_EQ(up.sessionId, session.uuid);
    ASSERT_TRUE(up.accountMoveId.has_value());
    EXPECT_EQ(moveSource(*up.accountMoveId), CashAccounting::kAdjustment);
    const QList<AccountMoveData> moves =
        await(db().selectFrom(db().accountMove(), "WHERE ID = ?", {*up.accountMoveId}));
    EXPECT_EQ(moves.first().reference, up.reference + " · Found coins");
    // The key works as it does for manual movements: amount, direction and reason all differ, yet
    // the first adjustment is returned.
    EXPECT_EQ(await(registers.recordAdjustment(adminActor(), cashRegister.uuid, 1,
                                               MovementDirection::outflow, "other", "adj")),
              up);

    const CashMovement down = await(registers.recordAdjustment(
        adminActor(), cashRegister.uuid, 250, MovementDirection::outflow, "Miscounted"));
    // A shortage puts 2.5 on account 658 and takes it out of cash: 250 minor units, so the
    // fraction must survive the conversion.
    EXPECT_EQ(moveLines(*down.accountMoveId), QStringList({"658 2.5/0", "53 0/2.5"}));

    // An adjustment has to say which way the gap goes, so a direction of none is refused even with
    // a valid amount and reason.
    EXPECT_EQ(refusalOf(registers.recordAdjustment(adminActor(), cashRegister.uuid, 250,
                                                   MovementDirection::none, "x"))
                  .code(),
              "kind_not_allowed");
    EXPECT_EQ(refusalOf(registers.recordAdjustment(cashierActor(), cashRegister.uuid, 250,
                                                   MovementDirection::inflow, "x"))
                  .code(),
              "forbidden");
    EXPECT_EQ(refusalOf(registers.recordAdjustment(adminActor(), cashRegister.uuid, 250,
                                                   MovementDirection::inflow, ""))
                  .code(),
              "reason_required");
    // Sets the stored status directly, without running a hand-over. It comes last because the
    // session takes no more adjustments after it.
    setSession(session, {.status = SessionStatus::transferPending});
    EXPECT_EQ(refusalOf(registers.recordAdjustment(adminActor(), cashRegister.uuid, 250,
                                                   MovementDirection::inflow, "x"))
                  .code(),
              "session_frozen");
}

// A sale can be refunded if it came from a ticket and no refund names that ticket. The payment
// mode does not matter, so the card sale is listed too.
TEST_F(CashRegisterMovementsTest, RefundableSalesAreValidTicketSalesWithoutARefund) {
    const CashMovement one = await(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 500, CashPaymentMode::cash, 1, "TK/1/2024"));
    const CashMovement two = await(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 600, CashPaymentMode::card, 2, "TK/2/2024"));
    await(registers.recordInvoiceSale(cashierActor(), cashRegister.uuid, 700, CashPaymentMode::cash,
                                      9, "FA/9/2024"));
    // The newest sale comes first. The invoice sale is missing although its kind is also cashSale,
    // so the source type must be part of the filter.
    EXPECT_EQ(await(registers.refundableSales(session.uuid)), QList<CashMovement>({two, one}));
    // The link is the original ticket's reference in the last argument. It removes that one sale
    // from the list and leaves the other.
    await(registers.recordTicketRefund(cashierActor(), cashRegister.uuid, 500,
                                       CashPaymentMode::cash, 4, "AV/4/2024", "TK/1/2024"));
    EXPECT_EQ(await(registers.refundableSales(session.uuid)), QList<CashMovement>({two}));
}

// The time decides first and the id only breaks ties. The second half checks that the watched list
// follows the same order.
TEST_F(CashRegisterMovementsTest, SessionMovementsComeNewestFirstThenByDescendingId) {
    const CashMovement opening = movementsOf(session).first();
    const CashMovement a = await(manual(MovementKind::manualIn, 1, CashCounterpart::safe));
    const CashMovement b = await(manual(MovementKind::manualIn, 2, CashCounterpart::safe));
    clock.advanceSeconds(-3600);  // written earlier by the clock, later by the id
    const CashMovement early = await(manual(MovementKind::manualIn, 3, CashCounterpart::safe));
    // The movement written last comes last, because its time is an hour before the opening.
    // Ordering by id alone would put it first.
    EXPECT_EQ(movementsOf(session), QList<CashMovement>({b, a, opening, early}));
    clock.advanceSeconds(3600);

    QList<QList<CashMovement>> seen;
    TableSubscription watch =
        registers.watchSessionMovements(session.uuid).listen([&](const QList<CashMovement>& rows) {
            seen.append(rows);
        });
    // The first result is awaited before the next write. Otherwise the list before the write and
    // the list after it could arrive as one.
    ASSERT_TRUE(processUntil([&] { return seen.size() == 1; }));
    const CashMovement c = await(manual(MovementKind::manualIn, 4, CashCounterpart::safe));
    ASSERT_TRUE(processUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last().first(), c);
    // The float, the three earlier movements and the new one.
    EXPECT_EQ(seen.last().size(), 5);
}

// QCoro tasks start running when they are called, so both calls are under way before either is
// awaited. The drawer check and the write must act as one step, or both would see the full 10000.
TEST_F(CashRegisterMovementsTest, OverlappingCallsSeeEachOthersWrites) {
    // Two withdrawals that each fit the drawer but not together.
    QCoro::Task<Outcome<CashMovement>> first =
        capture(manual(MovementKind::withdrawal, 6000, CashCounterpart::bank));
    QCoro::Task<Outcome<CashMovement>> second =
        capture(manual(MovementKind::withdrawal, 6000, CashCounterpart::safe));
    Outcome<CashMovement> a = await(std::move(first));
    Outcome<CashMovement> b = await(std::move(second));
    // Exactly one may succeed. The test does not say which, because the rule is about the total
    // and not about who comes first.
    ASSERT_NE(a.ok(), b.ok());
    try {
        (a.ok() ? b : a).rethrow();
    } catch (const CashException& error) {
        EXPECT_EQ(error.code(), "insufficient_cash");
    }
    // 10000 - 6000: a second withdrawal let through would have left -2000.
    EXPECT_EQ(theoretical(session), 4000);

    // Two overlapping repeats of one request or of one document give one movement each.
    QCoro::Task<Outcome<CashMovement>> keyed =
        capture(manual(MovementKind::manualIn, 100, CashCounterpart::owner, "x", "same"));
    QCoro::Task<Outcome<CashMovement>> keyedAgain =
        capture(manual(MovementKind::manualIn, 100, CashCounterpart::owner, "x", "same"));
    QCoro::Task<Outcome<CashMovement>> sale = capture(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 300, CashPaymentMode::cash, 5, "TK/5/2024"));
    QCoro::Task<Outcome<CashMovement>> saleAgain = capture(registers.recordTicketSale(
        cashierActor(), cashRegister.uuid, 300, CashPaymentMode::cash, 5, "TK/5/2024"));
    // Both calls must succeed with the same movement. A repeat that arrives while the first is
    // still running gets the first one's result and not an error.
    EXPECT_EQ(await(std::move(keyed)).value(), await(std::move(keyedAgain)).value());
    EXPECT_EQ(await(std::move(sale)).value(), await(std::move(saleAgain)).value());
    EXPECT_EQ(movementsOf(session).size(), 4);  // float, withdrawal, keyed inflow, sale
}

}  // namespace cash_register_movements_tests
