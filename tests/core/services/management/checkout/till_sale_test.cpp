/*
 * Runs the till's sales and refunds against a real database to check that the documents and the
 * drawer movement are stored together or not at all. The fixture gives one cashier an open session
 * with 10000 in the drawer, and the tests then sell or refund the same cart through tillSale.
 * Outcomes are read from the returned values, from the session's movements and drawer total, and
 * by comparing written() before and after a call. The last argument of a sale is a key, and
 * repeating it gives back the stored sale. Who is signed in at the till is held in atTheTill,
 * which tests reassign to provoke refusals.
 */
#include "core/services/management/till/till_sale.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/cash_ticket_link.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Grants each permission asked for, so a refusal seen in these tests comes from the till's or the
// register's own rules and not from a permission lookup.
class AllPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// The till's sales and refunds over the real checkout, credit notes and register service: a
// cashier with an open session on a register of this device, two articles in stock.
class TillSaleTest : public CheckoutFixture {
  protected:
    // The order matters: the administrator must exist to create the register, and the cashier and
    // the register's uuid are both needed to open the session. The cashier is then put at the
    // till, without which sales and refunds are refused.
    void SetUp() override {
        CheckoutFixture::SetUp();
        customer = await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sonatrach', "
            "'customer')"));
        // Stock of 10 and 5 covers the cart's 2 and 1 several times over, so running out of stock
        // plays no part in the results.
        oil = article({.name = "Olive oil", .price = "100", .available = "10"});
        bread = article({.name = "Bread", .price = "50", .available = "5", .unit = std::nullopt});
        admin = addUser("Amina", CashRole::admin);
        cashier = addUser("Karim", CashRole::cashier);
        front = await(registers.createRegister(actorOf(admin), QStringLiteral("Front")));
        // Amounts in the drawer are in hundredths: this float of 10000 is 100.00, as the cart's
        // 250 is 25000. The float is itself the session's first movement.
        session = await(registers.openSession(actorOf(cashier), front.uuid, 10000));
        atTheTill = actorOf(cashier);
    }

    // Writes the user straight into the table, then reads it back through the store so that the
    // returned value is what was really stored. Both roles get the same PIN hash input.
    CashUser addUser(const char* first, CashRole role) {
        const QString uuid = newCashUuid();
        // The code is a role prefix and the first six characters of the uuid in capitals: a
        // cashier whose uuid starts with 3fa85f gets CAI-3FA85F.
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QStringLiteral("Saidi"), role, hasher.hashHere("1357"),
            clock.now(), clock.now());
        // The row must carry the uuid generated above, because the code was cut from it and the
        // read below looks the user up by it.
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(store.user(uuid));
    }
    // Builds the actor from the user's row alone, with no PIN entered, so a test can present
    // whichever user it needs as signed in.
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, fullName(user), user.role);
    }
    // Two litres of oil and one bread: 250.
    QList<TicketCartLine> cart() {
        return {TicketCartLine(*oil, d("2")), TicketCartLine(*bread, d("1"))};
    }
    // The opening float counts as a movement, so a session without sales has a size of 1 and one
    // sale makes it 2.
    QList<CashMovement> movements() { return await(registers.sessionMovements(session.uuid)); }
    // The cash the session should hold: the float plus cash in, less cash out. Card movements do
    // not change it.
    qint64 drawer() { return await(registers.totals(session.uuid)).theoretical(); }
    // The cash record fails, as a full disk or a broken trigger would make it, once the sale's
    // documents are written in the same transaction.
    void breakCashRecord(bool broken) {
        // The trigger matches sale and refund movements only, so floats, withdrawals and manual
        // entries can still be recorded. In SQLite, ABORT undoes just the failing statement;
        // earlier writes disappear only if the surrounding transaction rolls back, which is what
        // the tests check. Calls must alternate between true and false, as creating an existing
        // trigger or dropping an absent one is an error.
        if (broken)
            await(db().execute(QStringLiteral(
                "CREATE TRIGGER test_no_sale BEFORE INSERT ON cash_movements WHEN NEW.kind IN "
                "('cashSale', 'cashRefund') BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
        else
            await(db().execute(QStringLiteral("DROP TRIGGER test_no_sale")));
    }

    qint64 customer = 0;
    // Both articles are empty until SetUp creates them, and cart() dereferences them without a
    // check.
    std::optional<ProductModel> oil;
    std::optional<ProductModel> bread;
    CashUser admin;
    CashUser cashier;
    CashRegister front;
    CashSession session;

    // Members are built in the order they are declared, and each service below takes earlier ones
    // in its constructor, so moving one up would hand it an object that does not exist yet.
    AllPermissions permissions;
    CashStore store{service, clock, permissions};
    PinHasher hasher;
    CashAuthServiceImpl auth{store, hasher, [] { return std::optional<QString>(); }};
    CashAccounting cashBooks{service, journal};
    CashRegisterServiceImpl registersImpl{store, auth, cashBooks};
    CashRegisterService& registers = registersImpl;
    // Empty means that nobody is signed in at the till.
    std::optional<CashActor> atTheTill;
    // The lambda reads atTheTill each time it is called, so a test can change who is signed in
    // without rebuilding the till. A copy taken here would stay empty, since SetUp fills the field
    // later.
    TillSale tillSale{
        service, till, tickets, sales, registers, collaborators, [this] { return atTheTill; }};
};

TEST_F(TillSaleTest, AWalkInSaleStoresItsTicketAndItsDrawerMovementTogether) {
    // The true before the key allows stamp duty on a cash sale; the refund test passes false and
    // gets exactly 25000.
    const TillTicketSale sale = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, true, QStringLiteral("key-1")));
    EXPECT_EQ(sale.ticket.ticketRef(), QStringLiteral("TCK/8/2026"));
    EXPECT_EQ(sale.ticket.ticketLines().size(), 2);
    EXPECT_EQ(sale.movement.kind, MovementKind::cashSale);
    // The movement points back to its ticket by id and by reference.
    EXPECT_EQ(sale.movement.sourceLocalId, sale.ticket.id());
    EXPECT_EQ(sale.movement.sourceRef, QStringLiteral("TCK/8/2026"));
    // 250 and its stamp duty in cash: what the ticket's order owes.
    EXPECT_EQ(sale.movement.amount, await(CashTicketLink(service).paidMinor(sale.ticket)));
    // The cart alone is 25000, and duty can only add to it; the exact amount due is checked just
    // above.
    EXPECT_GE(sale.movement.amount, 25000);
    EXPECT_EQ(drawer(), 10000 + sale.movement.amount);

    // The same confirmation again finds the sale: nothing more is written.
    const QString before = written();
    const TillTicketSale again = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, true, QStringLiteral("key-1")));
    EXPECT_EQ(again.ticket.id(), sale.ticket.id());
    EXPECT_EQ(again.movement.uuid, sale.movement.uuid);
    EXPECT_EQ(written(), before);
    EXPECT_EQ(movements().size(), 2);  // the float and the one sale
}

TEST_F(TillSaleTest, ACashRecordThatFailsLeavesNoSaleAndTheRetryStoresExactlyOne) {
    const QString nothing = written();
    // Counters are compared as well as rows, since a number used up by a failed sale would leave a
    // gap in the ticket references.
    const Counters counted = counters();
    breakCashRecord(true);
    EXPECT_ANY_THROW(await(tillSale.sellTicket(actorOf(cashier), front.uuid, cart(),
                                               PaymentMode::cash, true, QStringLiteral("k"))));
    EXPECT_EQ(written(), nothing);
    EXPECT_EQ(counters(), counted);
    EXPECT_EQ(count(QStringLiteral("\"Ticket\"")), 0);
    // The cart takes 2 of the 10, so a full 10 shows that the stock change was undone too.
    EXPECT_EQ(await(products.getProduct(*oil->id()))->quantity(), d("10"));
    EXPECT_EQ(movements().size(), 1);

    breakCashRecord(false);
    // The key is the one the failed attempt used: a failure must not reserve it, or the retry
    // could not store its sale.
    const TillTicketSale sale = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, true, QStringLiteral("k")));
    const TillTicketSale retried = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, true, QStringLiteral("k")));
    EXPECT_EQ(retried.ticket.id(), sale.ticket.id());
    EXPECT_EQ(count(QStringLiteral("\"Ticket\"")), 1);
    EXPECT_EQ(count(QStringLiteral("\"Order\"")), 1);
    // The same reference as a first sale gets in the test above, so the failed attempt consumed no
    // number.
    EXPECT_EQ(sale.ticket.ticketRef(), QStringLiteral("TCK/8/2026"));
    EXPECT_EQ(movements().size(), 2);
}

TEST_F(TillSaleTest, AnInvoiceSaleThatFailsInTheDrawerLeavesNoInvoiceAndIsStoredOnceOnRetry) {
    breakCashRecord(true);
    EXPECT_ANY_THROW(
        await(tillSale.sellToCustomer(actorOf(cashier), front.uuid, cart(), customer,
                                      PaymentMode::creditCard, true, QStringLiteral("inv"))));
    // A customer sale stores an invoice and its payment, so both tables must be empty after the
    // failure.
    EXPECT_EQ(count(QStringLiteral("\"Invoice\"")), 0);
    EXPECT_EQ(count(QStringLiteral("\"Payment\"")), 0);
    breakCashRecord(false);

    const TillInvoiceSale sale =
        await(tillSale.sellToCustomer(actorOf(cashier), front.uuid, cart(), customer,
                                      PaymentMode::creditCard, true, QStringLiteral("inv")));
    const TillInvoiceSale again =
        await(tillSale.sellToCustomer(actorOf(cashier), front.uuid, cart(), customer,
                                      PaymentMode::creditCard, true, QStringLiteral("inv")));
    EXPECT_EQ(again.invoice.id(), sale.invoice.id());
    EXPECT_EQ(again.paymentId, sale.paymentId);
    EXPECT_EQ(count(QStringLiteral("\"Invoice\"")), 1);
    EXPECT_EQ(count(QStringLiteral("\"Payment\"")), 1);
    // A card sale: no stamp duty, and the drawer's cash is unchanged.
    EXPECT_EQ(sale.movement.amount, 25000);
    EXPECT_EQ(sale.movement.paymentMode, CashPaymentMode::card);
    // The card movement carries 25000, yet the drawer stays at the float because only cash counts
    // towards it.
    EXPECT_EQ(drawer(), 10000);
}

TEST_F(TillSaleTest, ASaleRefusedByTheRegisterWritesNothing) {
    const CashUser other = addUser("Nadia", CashRole::cashier);
    // Nadia is put at the till as well, so the sign-in check passes and the refusal comes from the
    // session, which Karim opened.
    atTheTill = actorOf(other);
    const QString nothing = written();
    // Turns the outcome into a value. If the sale goes through, the placeholder exception makes
    // the code check below fail.
    const CashException refused = [&] {
        try {
            await(tillSale.sellTicket(actorOf(other), front.uuid, cart(), PaymentMode::cash, true,
                                      QStringLiteral("x")));
        } catch (const CashException& e) {
            return e;
        }
        return CashException(QStringLiteral("none"));
    }();
    EXPECT_EQ(refused.code(), QStringLiteral("not_session_owner"));
    EXPECT_EQ(written(), nothing);
}

TEST_F(TillSaleTest, OnlyTheCashierSignedInAtTheTillSellsOrRefunds) {
    // Sold while the cashier is still signed in, to give the refund case a real movement to work
    // on.
    const TillTicketSale sold = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, false, QStringLiteral("first")));
    const CashUser other = addUser("Nadia", CashRole::cashier);
    using Operation = std::function<void()>;
    // Each operation acts as the session's owner, so only the person at the till can be the cause
    // of a refusal. The sale keys differ from the first sale's, so no stored sale can be found and
    // returned instead.
    const QList<std::pair<const char*, Operation>> operations = {
        {"walk-in sale",
         [&] {
             await(tillSale.sellTicket(actorOf(cashier), front.uuid, cart(), PaymentMode::cash,
                                       true, QStringLiteral("after")));
         }},
        {"customer sale",
         [&] {
             await(tillSale.sellToCustomer(actorOf(cashier), front.uuid, cart(), customer,
                                           PaymentMode::cash, true, QStringLiteral("after-c")));
         }},
        {"refund",
         [&] { await(tillSale.refundTicket(actorOf(cashier), front.uuid, sold.movement)); }},
    };
    const QList<std::pair<const char*, std::optional<CashActor>>> tills = {
        {"signed out", std::nullopt},
        {"another cashier at the till", actorOf(other)},
        {"an administrator at the till", actorOf(admin)},
    };
    // Three till states by three operations give nine refusals, each with the same code and
    // nothing written. The administrator is refused too: a higher role does not stand in for the
    // cashier.
    for (const auto& [tillName, signedIn] : tills) {
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(std::string(tillName) + ": " + name);
            atTheTill = signedIn;
            const QString before = written();
            try {
                operation();
                ADD_FAILURE() << "went through";
            } catch (const CashException& e) {
                EXPECT_EQ(e.code(), QStringLiteral("till_signed_out"));
            }
            EXPECT_EQ(written(), before);
        }
    }
    atTheTill = actorOf(cashier);
    EXPECT_EQ(movements().size(), 2);
    // The refund refused three times above now succeeds with the same arguments, so the movement
    // was refundable all along.
    EXPECT_NO_THROW(await(tillSale.refundTicket(actorOf(cashier), front.uuid, sold.movement)));
}

TEST_F(TillSaleTest, ARefundCreditsTheTicketAndTakesTheCashOutInOneStep) {
    const TillTicketSale sale = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::cash, false, QStringLiteral("s")));
    EXPECT_EQ(sale.movement.amount, 25000);

    // A drawer that cannot pay the refund: no credit note either.
    await(registers.recordMovement(actorOf(cashier), front.uuid, MovementKind::withdrawal, 30000,
                                   CashCounterpart::safe, QStringLiteral("to the safe")));
    // 10000 float + 25000 sale - 30000 withdrawn = 5000, too little for a refund of 25000.
    EXPECT_EQ(drawer(), 5000);
    const QString before = written();
    try {
        await(tillSale.refundTicket(actorOf(cashier), front.uuid, sale.movement));
        ADD_FAILURE() << "refund went through";
    } catch (const CashException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("insufficient_cash"));
    }
    EXPECT_EQ(written(), before);
    EXPECT_EQ(ticketState(*sale.ticket.id()), QStringLiteral("confirmed"));

    // Puts the 30000 back, which brings the drawer to 35000; the refund of 25000 then leaves the
    // 10000 checked below.
    await(registers.recordMovement(actorOf(cashier), front.uuid, MovementKind::manualIn, 30000,
                                   CashCounterpart::safe, QStringLiteral("back")));
    const TillRefund refund =
        await(tillSale.refundTicket(actorOf(cashier), front.uuid, sale.movement));
    ASSERT_TRUE(refund.movement);
    EXPECT_EQ(refund.movement->amount, 25000);
    EXPECT_EQ(refund.movement->kind, MovementKind::cashRefund);
    // The refund's two texts differ: the reason names the ticket being refunded, the source
    // reference names the credit note.
    EXPECT_EQ(refund.movement->reason, sale.movement.sourceRef);
    EXPECT_EQ(refund.movement->sourceRef, refund.creditNoteRef);
    EXPECT_EQ(ticketState(*sale.ticket.id()), QStringLiteral("canceled"));
    EXPECT_EQ(drawer(), 10000);

    // Asked again, it finds the credit note and its movement: nothing more is written.
    const QString after = written();
    const TillRefund again =
        await(tillSale.refundTicket(actorOf(cashier), front.uuid, sale.movement));
    EXPECT_EQ(again.creditNoteId, refund.creditNoteId);
    EXPECT_EQ(again.movement->uuid, refund.movement->uuid);
    EXPECT_EQ(written(), after);
    // A refunded sale is no longer offered for refund.
    EXPECT_TRUE(await(registers.refundableSales(session.uuid)).isEmpty());
}

TEST_F(TillSaleTest, ARefundWhoseMovementFailedIsCompletedByTheRetry) {
    const TillTicketSale sale = await(tillSale.sellTicket(
        actorOf(cashier), front.uuid, cart(), PaymentMode::creditCard, true, QStringLiteral("c")));
    breakCashRecord(true);
    EXPECT_ANY_THROW(await(tillSale.refundTicket(actorOf(cashier), front.uuid, sale.movement)));
    // Credit notes are stored in the Invoice table. The walk-in sale adds no row there, so 0 means
    // that the failed refund left no credit note, and 1 below is the note from the retry.
    EXPECT_EQ(count(QStringLiteral("\"Invoice\"")), 0);
    breakCashRecord(false);
    const TillRefund refund =
        await(tillSale.refundTicket(actorOf(cashier), front.uuid, sale.movement));
    ASSERT_TRUE(refund.movement);
    // A card refund goes out by card and leaves the drawer's cash alone.
    EXPECT_EQ(refund.movement->paymentMode, CashPaymentMode::card);
    EXPECT_EQ(count(QStringLiteral("\"Invoice\"")), 1);
    EXPECT_EQ(drawer(), 10000);
}

}  // namespace
