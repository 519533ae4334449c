/*
 * Checks that the register service refuses the till's operations unless the acting cashier is the
 * one signed in there, and that an administrator's interventions need nobody at the till. The
 * fixture gives the service a callback that reads a field, so a test signs someone in or out by
 * assigning that field between calls. The first test runs a table of operations against three
 * wrong tills, then replays some of them in an order that works. The last test changes the field
 * while an operation is waiting, which exercises the check made inside the transaction.
 */
#include "tests/core/services/management/cash/handover/cash_handover_fixture.h"

#include <functional>

using namespace kordavel;
using kordavel::test::await;

namespace cash_till_cashier_tests {

// The register service followed by a till, as the cash state makes it follow one: the till's own
// operations act only for whoever is signed in at it at the moment they run.
class CashTillCashierTest : public kordavel::test::CashHandoverFixture {
  protected:
    void SetUp() override {
        CashHandoverFixture::SetUp();
        // The lambda reads atTheTill at each call instead of copying it, so an assignment takes
        // effect at the service's next check, even for an operation already under way.
        registersImpl.followTill([this] { return atTheTill; });
    }

    // Everything an operation of the till could have written, in one text.
    QString written() {
        const SqlRows rows = await(db().select(
            QStringLiteral("SELECT (SELECT count(*) FROM cash_movements) || '/' || "
                           "(SELECT count(*) FROM cash_sessions) || '/' || "
                           "(SELECT group_concat(status) FROM cash_sessions) || '/' || "
                           "(SELECT count(*) FROM cash_counts) || '/' || "
                           "(SELECT count(*) FROM cash_closings) || '/' || "
                           "(SELECT group_concat(status) FROM cash_transfers) || '/' || "
                           "(SELECT group_concat(status) FROM cash_registers) || '/' || "
                           "(SELECT count(*) FROM cash_audit_logs) || '/' || "
                           "(SELECT count(*) FROM AccountMove) AS written")));
        return rows.value(0).value(QStringLiteral("written")).toString();
    }

    // Empty means nobody is signed in. SetUp leaves it empty, so a test has to sign the cashier in
    // before a till operation that is meant to succeed.
    std::optional<CashActor> atTheTill;
};

TEST_F(CashTillCashierTest, EveryTillOperationIsRefusedUnlessItsCashierIsSignedInAtTheTill) {
    // The two amounts add up: 10000 + 2500 = 12500, the figure counted at closing and declared at
    // hand-over below.
    const kordavel::test::Till running = openTill("C01", 10000, 2500);
    // The first operation opens a session, so it needs a register that has none yet.
    const CashRegister closed = addRegister("C02", RegisterStatus::closed, deviceId);
    const kordavel::test::Till handing = openTill("C03", 5000);
    // Declaring is itself a till operation, so the sender is signed in for it and signed out again
    // once the hand-over exists.
    atTheTill = actorOf(sender);
    const CashTransfer pending = declare(handing, 5000);
    atTheTill.reset();

    // One row of the table: the user who acts and the call to make as that user. The lambdas hold
    // references to the locals above, so they must not outlive the test body.
    struct Operation {
        const char* name;
        CashUser acting;
        std::function<void(const CashActor&)> run;
    };
    // Positions matter: the end of the test picks rows by index, from 0 for opening to 12 for
    // refusing. A row inserted before the end shifts those picks.
    const QList<Operation> operations = {
        {"opening a session", sender,
         [&](const CashActor& a) { await(registers.openSession(a, closed.uuid, 0)); }},
        {"cash in", sender,
         [&](const CashActor& a) {
             await(registers.recordMovement(a, running.cashRegister.uuid, MovementKind::manualIn,
                                            500, CashCounterpart::owner, QStringLiteral("Apport")));
         }},
        {"cash out", sender,
         [&](const CashActor& a) {
             await(registers.recordMovement(a, running.cashRegister.uuid, MovementKind::manualOut,
                                            500, CashCounterpart::expense, QStringLiteral("Sacs")));
         }},
        {"withdrawal", sender,
         [&](const CashActor& a) {
             await(registers.recordMovement(a, running.cashRegister.uuid, MovementKind::withdrawal,
                                            500, CashCounterpart::bank, QStringLiteral("Dépôt")));
         }},
        {"a ticket's sale", sender,
         [&](const CashActor& a) {
             await(registers.recordTicketSale(a, running.cashRegister.uuid, 700,
                                              CashPaymentMode::cash, 41, QStringLiteral("TK-41")));
         }},
        {"a ticket's refund", sender,
         [&](const CashActor& a) {
             await(registers.recordTicketRefund(a, running.cashRegister.uuid, 700,
                                                CashPaymentMode::cash, 42, QStringLiteral("AV-42"),
                                                QStringLiteral("TK-41")));
         }},
        {"closing", sender,
         [&](const CashActor& a) {
             await(registers.closeSession(a, running.cashRegister.uuid, 12500, QString()));
         }},
        {"handing over", sender,
         [&](const CashActor& a) {
             await(registers.declareTransfer(a, running.cashRegister.uuid, 12500, recipient.uuid,
                                             QString()));
         }},
        {"taking back one's hand-over", sender,
         [&](const CashActor& a) { await(registers.cancelTransfer(a, pending.uuid, QString())); }},
        {"starting the take-over", recipient,
         [&](const CashActor& a) { await(registers.beginTakeover(a, pending.uuid)); }},
        {"stepping back from the take-over", recipient,
         [&](const CashActor& a) { await(registers.abortTakeover(a, pending.uuid)); }},
        {"confirming the take-over", recipient,
         [&](const CashActor& a) {
             await(registers.confirmTakeover(a, pending.uuid, 5000, kRecipientPin, QString()));
         }},
        {"refusing the hand-over", recipient,
         [&](const CashActor& a) {
             await(registers.refuseTransfer(a, pending.uuid, QStringLiteral("Compte faux")));
         }},
    };
    // Three ways for the acting cashier not to be at the till. The administrator is among them
    // because that role, signed in at the till, does not open a cashier's operations.
    const QList<std::pair<const char*, std::optional<CashActor>>> tills = {
        {"nobody at the till", std::nullopt},
        {"another cashier at the till", actorOf(other)},
        {"the administrator at the till", actorOf(admin)},
    };
    // Read once, since 3 tills times 13 operations make 39 refused runs that must all leave this
    // same text.
    const QString before = written();
    for (const auto& [tillName, signedIn] : tills) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(tillName) + ": " + operation.name);
            atTheTill = signedIn;
            try {
                // A normal return is the failure here. An exception of another type is not caught
                // below and fails the test as well.
                operation.run(actorOf(operation.acting));
                ADD_FAILURE() << "went through";
            } catch (const CashException& refused) {
                // The same code is expected from each row, even from stepping back when no
                // take-over has begun, so the till is checked ahead of the hand-over's state.
                EXPECT_EQ(refused.code(), QStringLiteral("till_signed_out"));
            }
            EXPECT_EQ(written(), before);
        }
    }
    // No PIN was tried: the recipient's counters are untouched.
    EXPECT_EQ(reread(recipient).failedAttempts, 0);

    // The same steps for the cashiers signed in, one after the other, go through.
    atTheTill = actorOf(sender);
    // Cash in adds 500 and cash out takes 500 away, so C01 is back at 12500 and the hand-over of
    // 12500 declared at the end still matches.
    operations[1].run(actorOf(sender));
    operations[2].run(actorOf(sender));
    atTheTill = actorOf(recipient);
    // Stepping back needs a take-over under way: operations[9] begins it and operations[10] ends
    // it, before the sender takes the hand-over back.
    operations[9].run(actorOf(recipient));
    operations[10].run(actorOf(recipient));
    atTheTill = actorOf(sender);
    operations[8].run(actorOf(sender));
    EXPECT_EQ(reread(pending).status, TransferStatus::cancelled);
    // A declared hand-over freezes the session, so this step has to come after the cash movements
    // on the same register.
    operations[7].run(actorOf(sender));
    EXPECT_EQ(reread(running.cashRegister).status, RegisterStatus::transferPending);
}

// The sender is at the till only to declare the hand-over. Both of the administrator's calls then
// run with the till empty, where a cashier's own cancelTransfer would get till_signed_out.
TEST_F(CashTillCashierTest, AnAdministratorInterveningNeedsNobodyAtTheTill) {
    const kordavel::test::Till handing = openTill("C01", 5000);
    atTheTill = actorOf(sender);
    const CashTransfer pending = declare(handing, 5000);
    atTheTill.reset();
    // From the administration pages: a reason, no till.
    await(registers.cancelTransfer(actorOf(admin), pending.uuid, QStringLiteral("Erreur")));
    EXPECT_EQ(reread(pending).status, TransferStatus::cancelled);
    // Cancelling the hand-over leaves the session active, so there is still something to close by
    // force. The count of 5000 equals the opening amount.
    await(registers.forceClose(actorOf(admin), handing.cashRegister.uuid,
                               QStringLiteral("Fin de journée"), 5000));
    EXPECT_EQ(reread(handing.session).status, SessionStatus::forceClosed);
}

// The till is checked on entry and again in the transaction. Here the first check passes and the
// second refuses, because the till is emptied between the two.
TEST_F(CashTillCashierTest, ASignOutWhileTheOperationWaitsIsRefusedInItsTransaction) {
    const kordavel::test::Till running = openTill("C01", 10000);
    using Started = std::function<QCoro::Task<void>()>;
    // Each lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. The list keeps those objects alive until their tasks have ended.
    const QList<std::pair<const char*, Started>> operations = {
        {"cash in",
         [&]() -> QCoro::Task<void> {
             co_await registers.recordMovement(actorOf(sender), running.cashRegister.uuid,
                                               MovementKind::manualIn, 500, CashCounterpart::owner,
                                               QStringLiteral("Apport"));
         }},
        {"closing",
         [&]() -> QCoro::Task<void> {
             co_await registers.closeSession(actorOf(sender), running.cashRegister.uuid, 10000,
                                             QString());
         }},
        {"handing over",
         [&]() -> QCoro::Task<void> {
             co_await registers.declareTransfer(actorOf(sender), running.cashRegister.uuid, 10000,
                                                recipient.uuid, QString());
         }},
    };
    const QString before = written();
    for (const auto& [name, start] : operations) {
        SCOPED_TRACE(name);
        // Needed in each round: the round before left the till empty, and the entry check would
        // refuse before the transaction was reached.
        atTheTill = actorOf(sender);
        // The call runs its first check and waits for the database; the idle check signs the
        // cashier out meanwhile.
        QCoro::Task<void> started = start();
        // A QCoro task starts running when it is called, not when it is awaited, so start() is
        // already past its entry check at this point.
        atTheTill.reset();
        // A task cannot be copied, so it is moved. Its exception is kept in the task and comes out
        // when it is awaited, not at start().
        EXPECT_EQ(refusalOf(std::move(started)).code(), QStringLiteral("till_signed_out"));
        EXPECT_EQ(written(), before);
    }
}

}  // namespace cash_till_cashier_tests
