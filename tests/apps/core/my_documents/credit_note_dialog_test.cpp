/*
 * Checks the credit note dialog from its amount arithmetic to the rows and cash movements it
 * leaves behind. A test makes an invoice or ticket, opens the dialog through openOn, works its
 * fields and buttons by object name and then waits with closedWith for the result. Showing the
 * dialog is a coroutine that ends when the dialog closes, so it runs detached while the test
 * drives the widgets. The open dialog and its result live in the fixture and are reset at each
 * opening. Later tests go on to a till's drawer and to the layout in several languages.
 */
#include "apps/core/my_documents/componenets/credit_note_dialog.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/management/checkout/ticket_checkout.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/management/till/till_sale.h"
#include "tests/apps/core/my_documents/documents_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The total belongs to the whole quantity sold, not to one unit: a line sold 3 for a total of 100
// is worth 33.33… a piece. Numbers are passed as text, so no binary rounding gets into the
// expected amounts.
CreditableLine creditLine(qint64 id, const char* sold, const char* total,
                          const char* credited = "0") {
    return CreditableLine{.lineId = id,
                          .description = QStringLiteral("Line %1").arg(id),
                          .sold = num(sold),
                          .credited = num(credited),
                          .totalAmount = num(total)};
}

// The amount follows the typing to the cent: a quotient that does not terminate is cut after 10
// decimals before the sum is rounded; a line sold 0 never counts; typed text that is no number
// counts as 0.
TEST(CreditNoteFigures, TheAmountIsCutThenRoundedAndIgnoresWhatIsNoQuantity) {
    const QList<CreditableLine> lines{creditLine(1, "3", "100"), creditLine(2, "0", "50"),
                                      creditLine(3, "4", "10")};
    struct Case {
        QHash<qint64, QString> typed;
        const char* amount;
    };
    const Case cases[] = {
        {{{1, "1"}}, "33.33"},  {{{1, "1"}, {3, "1"}}, "35.83"}, {{{1, "3"}, {2, "5"}}, "100"},
        {{{1, " 1,5 "}}, "50"}, {{{1, ""}, {3, "abc"}}, "0"},    {{{1, "2"}, {3, "3"}}, "74.17"},
        {{{1, "-1"}}, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditAmountBeforeDiscount(lines, creditQuantities(c.typed)).toString(),
                  QString::fromLatin1(c.amount));
    // The parsed quantities keep the line id as their key, by which the amount finds the line
    // again.
    EXPECT_EQ(creditQuantities({{1, "1,5"}}).value(1), num("1.5"));
}

// Adds to the documents fixture the means to open the dialog, reach its fields and learn how it
// closed. The tests hold one dialog at a time: each opening replaces host, dialogOpen and made.
class CreditNoteDialogTest : public DocumentsFixture {
  protected:
    // A confirmed sale of two lines (2 coffee at 250, 1 shirt at 1200), invoiced.
    InvoiceModel invoiced(const char* paid = nullptr) {
        QList<OrderLineModel> lines{line(seed.coffee, "2", "250"),
                                    line(seed.shirtRedXl, "1", "1200")};
        lines[1] = OrderLineModel({.productId = seed.shirtRedXl,
                                   .description = QStringLiteral("Shirt"),
                                   .quantity = num("1"),
                                   .unitOfMesure = UnitOfMesure::unit,
                                   .unitPrice = num("1200"),
                                   .totalAmount = num("1200"),
                                   .totalHT = num("1200")});
        // 2 × 250 + 1 × 1200 = 1700, the amount the dialog later shows when both lines are
        // credited in full.
        const qint64 orderId =
            await(services->invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/1/2026"),
                                                          .partnerID = seed.customer,
                                                          .orderDate = seams.clock.now(),
                                                          .totalAmount = num("1700"),
                                                          .paymentMode = PaymentMode::check,
                                                          .orderType = OrderType::sell,
                                                          .orderLines = lines})));
        // The order is confirmed before it is invoiced, so that the invoice comes from a sale that
        // took place.
        await(services->invoices.confirmOrder(orderId));
        return invoiceOf(orderId, QStringLiteral("INV/1/2026"), paid);
    }
    CreditNoteDialog* openOn(PaymentMode mode, std::optional<qint64> invoice,
                             std::optional<qint64> ticket = std::nullopt) {
        host = own(new QWidget);
        host->show();
        dialogOpen = nullptr;
        // A result left from an earlier opening would let closedWith succeed before the new dialog
        // has closed.
        made.reset();
        // The arguments are captured by value, because openOn returns while the coroutine is still
        // waiting for the dialog. The result is written to the member when the dialog closes.
        startDetached(
            [this, mode, invoice, ticket]() -> QCoro::Task<void> {
                made = co_await CreditNoteDialog::show(host, *services, mode, invoice, ticket);
            },
            QStringLiteral("test"));
        // The dialog appears before its lines are read, so finding it is not enough: the quantity
        // fields can be relied on once loaded() is true. On a timeout the expectation fails and
        // the pointer returned may be null.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            settleWidgets();
            dialogOpen =
                qobject_cast<CreditNoteDialog*>(dialog(QStringLiteral("credit_note_dialog")));
            return dialogOpen && dialogOpen->loaded();
        }));
        return dialogOpen;
    }
    QLineEdit* field(int index) {
        QList<QLineEdit*> fields;
        // The dialog may hold other line edits; the prefix picks the quantities. They are sorted
        // by name, compared as text, so that an index means the same line at each call. An index
        // past the end gives null.
        for (QLineEdit* f : dialogOpen->findChildren<QLineEdit*>())
            if (f->objectName().startsWith("credit_quantity_")) fields << f;
        std::sort(fields.begin(), fields.end(),
                  [](QLineEdit* a, QLineEdit* b) { return a->objectName() < b->objectName(); });
        return fields.value(index);
    }
    void press(const char* name) {
        // The button must exist. A disabled button ignores the click, so a test that expects an
        // effect also depends on the button being enabled.
        QTest::mouseClick(dialogOpen->findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
        settleWidgets();
    }
    bool closedWith(bool expected) {
        // Polls because the coroutine resumes from the event loop after the dialog is gone. A
        // dialog that closes with the other result does not match either, and the wait then runs
        // out and gives false.
        return QTest::qWaitFor([&] {
            settleWidgets();
            return made.has_value() && *made == expected;
        });
    }

    QWidget* host = nullptr;
    CreditNoteDialog* dialogOpen = nullptr;
    std::optional<bool> made;
};

// The fields open at what is left, "None" and "All" fill them, typing follows in the amount,
// letters cannot be typed, and out-of-bounds or empty quantities stop before any call.
TEST_F(CreditNoteDialogTest, QuantitiesFollowTheTypingAndAreCheckedBeforeAnyCall) {
    const InvoiceModel invoice = invoiced();
    openOn(PaymentMode::check, invoice.id());
    EXPECT_EQ(field(0)->text(), "2");
    EXPECT_EQ(field(1)->text(), "1");
    EXPECT_EQ(dialogOpen->amountText(), "Credit note amount (before discount): 1,700.00\u00A0DA");
    // The refund mode starts from the payment mode passed to openOn, here the cheque.
    EXPECT_EQ(dialogOpen->findChild<QComboBox*>("credit_refund_mode")->currentText(), "Cheque");
    press("credit_none");
    EXPECT_EQ(dialogOpen->amountText(), "Credit note amount (before discount): 0.00\u00A0DA");
    press("credit_confirm");
    EXPECT_EQ(dialogOpen->errorText(), "Enter at least one quantity.");
    field(0)->clear();
    // Typed key by key, since setText does not go through a line edit's validator. The "x" is
    // dropped and "1,5" stays; with the other line still at 0 the amount is 1.5 × 250 = 375.
    QTest::keyClicks(field(0), "1,5x");
    EXPECT_EQ(field(0)->text(), "1,5");
    EXPECT_EQ(dialogOpen->amountText(), "Credit note amount (before discount): 375.00\u00A0DA");
    // Puts in more than the 2 that are left. The check on confirm has to catch it and names the
    // line in its message.
    field(0)->setText("3");
    press("credit_confirm");
    EXPECT_EQ(dialogOpen->errorText(), "Coffee: only 2 left to cancel.");
    press("credit_all");
    EXPECT_EQ(field(0)->text(), "2");
    press("credit_cancel");
    // Cancelling ends the coroutine with false, the value that tells the caller that nothing was
    // made.
    ASSERT_TRUE(closedWith(false));
    EXPECT_TRUE(await(services->invoices.getInvoice(*invoice.id())).has_value());
}

// A partial credit note is made with the chosen refund mode; opened again, the dialog shows what
// was credited, and a line fully credited cannot be typed in.
TEST_F(CreditNoteDialogTest, ACreditNoteIsMadeAndTheNextOneStartsFromWhatIsLeft) {
    const InvoiceModel invoice = invoiced("1700");
    openOn(PaymentMode::check, invoice.id());
    field(0)->setText("1");
    field(1)->setText("1");
    auto* refund = dialogOpen->findChild<QComboBox*>("credit_refund_mode");
    // Changing the index from code does not emit activated, the signal a combo box sends for a
    // choice by the user, so it is emitted by hand.
    refund->setCurrentIndex(0);
    emit refund->activated(0);
    press("credit_confirm");
    ASSERT_TRUE(closedWith(true));
    // The service lives inside the coroutine, so it outlasts the query that it is asked for. It is
    // built over the fixture's own services and reads the same database as the dialog.
    const QList<InvoiceModel> notes = await([&]() -> QCoro::Task<QList<InvoiceModel>> {
        CreditNoteService credit({services->database, services->invoices, services->deliveries,
                                  services->productStock, services->accounting, services->taxes,
                                  seams.clock});
        co_return co_await credit.creditNotesOf(invoice.id(), std::nullopt);
    }());
    ASSERT_EQ(notes.size(), 1);
    // The dialog was opened with the cheque, so cash here proves that the choice made in the box
    // was used.
    EXPECT_EQ(notes[0].paymentMode(), PaymentMode::cash);

    openOn(PaymentMode::check, invoice.id());
    // Coffee has 2 − 1 = 1 left and the shirt 1 − 1 = 0. The field opens at what is left, and a
    // line with nothing left is locked.
    EXPECT_EQ(field(0)->text(), "1");
    EXPECT_EQ(field(1)->text(), "0");
    EXPECT_FALSE(field(1)->isEnabled());
    // The label beside a field has the same name with "left" in place of "quantity", so replacing
    // the word leads from the field to its label.
    EXPECT_EQ(
        dialogOpen->findChild<QLabel*>(field(1)->objectName().replace("quantity", "left"))->text(),
        "/ 0");
    EXPECT_TRUE(dialogOpen->findChildren<QLabel*>().size() > 0);
    press("credit_cancel");
    ASSERT_TRUE(closedWith(false));
}

// The service's refusal shows in the dialog, which stays open for another try.
TEST_F(CreditNoteDialogTest, ARefusalOfTheServiceStaysInTheDialog) {
    // Written straight to the table as a draft. The dialog opens on it without complaint; the
    // refusal comes from the service once the credit note is asked for.
    const qint64 draft =
        rows->invoice({.ref = QStringLiteral("INV/9/2026"), .state = QStringLiteral("draft")});
    rows->invoiceLine(draft, seed.coffee, QStringLiteral("100"));
    openOn(PaymentMode::cash, draft);
    press("credit_confirm");
    // The refusal arrives from an asynchronous call, so the error text is awaited and not read
    // right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return !dialogOpen->errorText().isEmpty();
    }));
    EXPECT_TRUE(dialogOpen->errorText().contains("Only a confirmed invoice can be credited."))
        << dialogOpen->errorText().toStdString();
    EXPECT_TRUE(dialogOpen->isVisible());
    // The button has to come back after the failed call, or the user could not try again.
    EXPECT_TRUE(dialogOpen->findChild<QPushButton*>("credit_confirm")->isEnabled());
    press("credit_cancel");
    ASSERT_TRUE(closedWith(false));
}

// A ticket sold through a drawer is refunded at the till: the dialog says so and makes nothing.
TEST_F(CreditNoteDialogTest, ATillTicketIsLeftToTheTill) {
    const qint64 ticket = rows->ticket({.ref = QStringLiteral("TCK/1/2026")});
    rows->ticketLine(ticket, seed.coffee, QStringLiteral("100"));
    // What ties the ticket to a drawer is this movement: source_type 'ticket' with the ticket's id
    // in source_local_id. Without it the ticket would be an ordinary one that the dialog may
    // credit.
    await(db().insert(
        "INSERT INTO cash_movements (reference, register_id, session_id, user_id, kind, direction, "
        "amount, payment_mode, status, source_type, source_local_id, created_at) VALUES "
        "('M-FRONT-000001', 'r', 's', 'u', 'cashSale', 'inflow', 10000, 'cash', 'valid', "
        "'ticket', ?, '2026-06-15T08:00:00.000Z')",
        ticket));
    openOn(PaymentMode::cash, std::nullopt, ticket);
    // The message is there as soon as the dialog has loaded, before a button is pressed, and both
    // the quantities and the confirm button are locked.
    EXPECT_EQ(dialogOpen->errorText(), translate("ticket.refund_at_till"));
    EXPECT_FALSE(dialogOpen->findChild<QPushButton*>("credit_confirm")->isEnabled());
    EXPECT_FALSE(field(0)->isEnabled());
    press("credit_cancel");
    ASSERT_TRUE(closedWith(false));
}

// The till sold to a known customer through the drawer; a credit note of that invoice refunded
// in cash from the documents pays out of the session open on that register, with the credit
// note, and the drawer's count follows. A drawer that holds too little refuses the credit note
// too; a refund by cheque leaves the drawer alone.
TEST_F(CreditNoteDialogTest, ACashRefundOfADrawerSaleGoesOutOfTheOpenSessionsDrawer) {
    // Comes before the first use of the cash services.
    await(services->cash.init());
    CashServices& cash = services->cash.services();
    PinHasher hasher;
    // Inserts the user directly, without the service that would ask for an administrator, and
    // reads it back through the store. The uuid is made first because the reference takes its
    // first six characters; it is then set on the row as well, so that both agree.
    const auto addUser = [&](const char* first, CashRole role) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QStringLiteral("Saidi"), role, hasher.hashHere("1357"),
            seams.clock.now(), seams.clock.now());
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(cash.store().user(uuid));
    };
    const auto actorOf = [](const CashUser& user) {
        return CashActor::signedIn(user.uuid, user.firstName, user.role);
    };
    const CashUser admin = addUser("Amina", CashRole::admin);
    const CashUser cashier = addUser("Karim", CashRole::cashier);
    const CashRegister front =
        await(cash.registers().createRegister(actorOf(admin), QStringLiteral("Front")));
    // Opened and sold at the till by the cashier signed in there, who then signs out.
    services->cash.setTill(actorOf(cashier));
    // The session opens with 0 in the drawer, so what the drawer holds later comes from the sale
    // alone.
    const CashSession session =
        await(cash.registers().openSession(actorOf(cashier), front.uuid, 0));
    const ProductModel coffee = *await(services->products.getProduct(seed.coffee));
    const TillInvoiceSale sale = await(services->tillSale.sellToCustomer(
        actorOf(cashier), front.uuid, {TicketCartLine(coffee, num("4"))}, seed.customer,
        PaymentMode::cash, false, QStringLiteral("sale-1")));
    // Nobody is signed in at the till while the documents make the refund, so the refund cannot
    // lean on a current cashier.
    services->cash.setTill(std::nullopt);
    // Taken from the movement and not written as a number: the later checks are fractions of it
    // and stay right if the seeded price changes.
    const qint64 sold = sale.movement.amount;
    ASSERT_GT(sold, 0);
    // Asks the register again at each call, so it shows the drawer as it is now.
    const auto drawer = [&] { return await(cash.registers().totals(session.uuid)).theoretical(); };
    ASSERT_EQ(drawer(), sold);
    // Credit notes are kept in the invoice table and told apart by their kind.
    const auto creditNotes = [&] {
        return await(db().select("SELECT count(*) FROM \"Invoice\" WHERE \"Kind\" = 'creditNote'"))
            .value(0)
            .at(0)
            .toInt();
    };

    // One of the four back in cash: a quarter of the sale leaves the drawer.
    openOn(PaymentMode::cash, sale.invoice.id());
    field(0)->setText("1");
    press("credit_confirm");
    ASSERT_TRUE(closedWith(true));
    EXPECT_EQ(creditNotes(), 1);
    // With a sale of 100000, for example, the refund is 25000 and 75000 stays in the drawer.
    EXPECT_EQ(drawer(), sold - sold / 4);
    const QList<CashMovement> moves = await(cash.registers().sessionMovements(session.uuid));
    const auto refund = std::find_if(moves.begin(), moves.end(), [](const CashMovement& m) {
        return m.kind == MovementKind::cashRefund;
    });
    ASSERT_NE(refund, moves.end());
    EXPECT_EQ(refund->amount, sold / 4);
    EXPECT_EQ(refund->sourceType, QStringLiteral("credit_note"));
    // The refund is booked on the cashier who opened the session, although nobody was signed in
    // when it was made.
    EXPECT_EQ(refund->userId, cashier.uuid);

    // The drawer now holds less than two more coffees: refused, nothing made, nothing paid.
    services->cash.setTill(actorOf(cashier));
    // Taking out half the sale leaves a quarter: 75000 − 50000 = 25000 in the same example. Two
    // more coffees would need 50000, twice what is there.
    await(cash.registers().recordMovement(actorOf(cashier), front.uuid, MovementKind::manualOut,
                                          sold / 2, CashCounterpart::expense,
                                          QStringLiteral("Bank deposit")));
    services->cash.setTill(std::nullopt);
    const qint64 before = drawer();
    openOn(PaymentMode::cash, sale.invoice.id());
    field(0)->setText("2");
    press("credit_confirm");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return !dialogOpen->errorText().isEmpty();
    }));
    // Compared with the text the application makes for this very exception, so the wording can
    // change without breaking the test. The bare code must not reach the user.
    EXPECT_EQ(dialogOpen->errorText(), UIHelper::failureText(std::make_exception_ptr(
                                           CashException(QStringLiteral("insufficient_cash")))));
    EXPECT_FALSE(dialogOpen->errorText().contains("insufficient_cash"));
    // The credit note and its payment stand or fall together: the refusal leaves neither a
    // document nor a movement.
    EXPECT_EQ(creditNotes(), 1);
    EXPECT_EQ(drawer(), before);

    // By cheque the drawer pays nothing.
    auto* mode = dialogOpen->findChild<QComboBox*>("credit_refund_mode");
    // Still the same dialog with the quantity 2 in its field, so the mode is the one thing changed
    // before the second try. The entry is found by its value and not by its place in the list.
    mode->setCurrentIndex(mode->findData(int(PaymentMode::check)));
    emit mode->activated(mode->currentIndex());
    press("credit_confirm");
    ASSERT_TRUE(closedWith(true));
    EXPECT_EQ(creditNotes(), 2);
    EXPECT_EQ(drawer(), before);
}

}  // namespace

// Three invoice lines, short or wrapping over several rows, in French and in Arabic: the lines'
// area is as tall as its lines (nothing to scroll) and every row under it (refund mode, amount,
// effects, buttons) starts below it, inside the dialog; switching the language keeps it so.
TEST_F(CreditNoteDialogTest, TheLinesStayWholeAboveTheRefundModeAndTheAmount) {
    struct Case {
        const char* description;
        const char* language;
    };
    const Case cases[] = {
        {"Sucre", "fr"},
        {"Semoule fine de blé dur, sac familial d'un kilogramme, récolte des hauts plateaux de "
         "l'est, moulue deux fois et tamisée à la main",
         "fr"},
        {"Semoule fine de blé dur, sac familial d'un kilogramme, récolte des hauts plateaux", "ar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        const QString description = QString::fromUtf8(c.description);
        // Two lines of the same product and one of another make three rows; 250 + 500 + 1200 gives
        // the total of 1950.
        QList<OrderLineModel> lines{line(seed.coffee, "1", "250"), line(seed.coffee, "2", "250"),
                                    line(seed.shirtRedXl, "1", "1200")};
        // The long text goes on each of the three lines, so that they all wrap and the area has to
        // grow by several rows.
        for (OrderLineModel& l : lines) l = l.copyWith({.description = description});
        const qint64 orderId =
            await(services->invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/7"),
                                                          .partnerID = seed.customer,
                                                          .orderDate = seams.clock.now(),
                                                          .totalAmount = num("1950"),
                                                          .paymentMode = PaymentMode::cash,
                                                          .orderType = OrderType::sell,
                                                          .orderLines = lines})));
        await(services->invoices.confirmOrder(orderId));
        const InvoiceModel invoice = invoiceOf(orderId, QStringLiteral("INV/7"), nullptr);
        ASSERT_NE(openOn(PaymentMode::cash, invoice.id()), nullptr);
        // Measures the open dialog in its current language. The ASSERT macros return from this
        // lambda and not from the test, so the later steps still run after a failure here.
        const auto expectWhole = [&](const char* when) {
            SCOPED_TRACE(when);
            settleWidgets();
            auto* scroll = dialogOpen->findChild<QScrollArea*>("credit_lines");
            ASSERT_NE(scroll, nullptr);
            // A scroll bar whose maximum is 0 has nothing to scroll: the content fits in the area.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            // The widgets have different parents, so their positions are turned into the dialog's
            // coordinates before they are compared. Only heights are looked at, which makes the
            // check hold for right-to-left text as well.
            const auto top = [&](const QWidget* w) { return w->mapTo(dialogOpen, QPoint()).y(); };
            const auto bottom = [&](const QWidget* w) { return top(w) + w->height(); };
            QList<QLabel*> infos;
            for (QLabel* l : scroll->findChildren<QLabel*>())
                if (l->objectName().startsWith("credit_line_info_")) infos << l;
            ASSERT_EQ(infos.size(), 3);
            for (QLabel* info : infos) EXPECT_LE(bottom(info), bottom(scroll));
            // Row after row: the refund mode's label and box side by side, then the rest.
            const QList<QList<const QWidget*>> below = {
                {dialogOpen->findChild<QLabel*>("credit_refund_label"),
                 dialogOpen->findChild<QComboBox*>("credit_refund_mode")},
                {dialogOpen->findChild<QLabel*>("credit_amount")},
                {dialogOpen->findChild<QLabel*>("credit_effects")},
                {dialogOpen->findChild<QPushButton*>("credit_confirm")}};
            // Holds the lowest edge reached so far. Widgets in one row are all compared with the
            // row above and not with each other: if the area ends at 300, a label from 310 to 330
            // and a box from 305 to 335 both pass, and the next row must start at 335 or lower.
            int previous = bottom(scroll);
            for (const QList<const QWidget*>& row : below) {
                int lowest = previous;
                for (const QWidget* w : row) {
                    ASSERT_NE(w, nullptr);
                    EXPECT_GE(top(w), previous) << w->objectName().toStdString();
                    lowest = std::max(lowest, bottom(w));
                }
                previous = lowest;
            }
            // The last row ends inside the dialog, so the buttons are not cut off at the bottom.
            EXPECT_LE(previous, dialogOpen->height());
        };
        expectWhole("opened");
        // Switched while the dialog is open, so its texts change in place and the lines' area has
        // to find its height again. The next pass sets its own language before it opens a new
        // dialog.
        Localization::instance().setLanguage(QStringLiteral("en"));
        expectWhole("in English");
        press("credit_cancel");
        ASSERT_TRUE(closedWith(false));
    }
}
