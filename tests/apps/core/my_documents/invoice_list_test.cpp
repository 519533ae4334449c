/*
 * Opens the invoice list over a real database and checks its rows, sorting, filters, printing and
 * its cancel, delete and credit actions, then the fee summary card by itself. stored() writes an
 * invoice straight into the tables in the state a test asks for, while invoiceOf() takes a
 * confirmed order through the checkout where an invoice is to be cancelled or credited. Results
 * are checked both on screen and in the state column read back by SQL. Dialogs, errors and reloads
 * arrive some time after a click, so tests poll for them, and rows are found by reference because
 * a reload can move them.
 */
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "core/components/design_system/design_system.h"
#include "core/helpers/theme/app_colors.h"
#include "tests/apps/core/my_documents/documents_fixture.h"
#include "tests/support/sort_headers.h"

#include <QLabel>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class InvoiceListScreen : public DocumentsFixture {
  protected:
    // Rows have to be stored before this call: it waits for the first load, and an invoice written
    // behind the page's back later shows only after a reload.
    void open() {
        start();
        go(QStringLiteral("/mydocuments/invoices"));
        ASSERT_TRUE(settled(invoices()));
    }
    InvoiceListProvider& invoices() { return holder<InvoiceListProvider>(); }
    int rowOf(const QString& ref) {
        const QStringList refs = column(0);
        // A marked row shows more than its reference, such as "AV/1/2026  ·  Credit note", so a
        // prefix counts when two spaces follow it. Those spaces keep "INV/1/2026" from matching a
        // longer reference. The result -1 says that the invoice is not listed, which several tests
        // rely on.
        for (int i = 0; i < refs.size(); ++i)
            if (refs[i] == ref || refs[i].startsWith(ref + QStringLiteral("  "))) return i;
        return -1;
    }
    // A stored invoice row: its state, kind, mode, order and commission as given.
    qint64 stored(const QString& ref, const char* state, const char* kind = "invoice",
                  std::optional<qint64> orderId = std::nullopt, const char* mode = "cash",
                  std::optional<QString> commission = std::nullopt) {
        const qint64 id = rows->invoice({.order = orderId,
                                         .ref = ref,
                                         .state = QString::fromLatin1(state),
                                         .kind = QString::fromLatin1(kind),
                                         .commission = commission});
        // The payment mode and the date are set in a second step. The date is the fixture clock's
        // time as ISO text in UTC, so all stored rows share one date unless a test changes it.
        await(db().execute(
            "UPDATE \"Invoice\" SET \"Payment_mode\" = ?, \"Invoice_date\" = ? "
            "WHERE \"ID\" = ?",
            QString::fromLatin1(mode), seams.clock.now().toUTC().toString(Qt::ISODateWithMs), id));
        rows->invoiceLine(id, seed.coffee, QStringLiteral("100"));
        return id;
    }
    QString state(qint64 id) {
        // A deleted invoice gives no row, and the default values then yield an empty string. Tests
        // use this to tell a deletion from a cancellation, which leaves "canceled".
        return await(db().select("SELECT \"Invoice_state\" AS s FROM \"Invoice\" WHERE \"ID\" = ?",
                                 id))
            .value(0)
            .value("s")
            .toString();
    }
};

// A credit note is marked and only opens and prints; a draft offers delete-or-cancel but no
// credit note; a paid invoice both; an invoice without an order cannot be opened; cancelled
// invoices are not listed.
TEST_F(InvoiceListScreen, RowsShowTheirStatusToneAndTheActionsOfTheirKind) {
    // Three of the five invoices belong to this order. INV/3/2026 has none, which is why its
    // "open" action is disabled below.
    const qint64 orderId = rows->order({.ref = QStringLiteral("CMD/1/2026")});
    stored(QStringLiteral("INV/1/2026"), "draft", "invoice", orderId);
    stored(QStringLiteral("INV/2/2026"), "paid", "invoice", orderId);
    stored(QStringLiteral("INV/3/2026"), "partiallyPaid");
    stored(QStringLiteral("INV/4/2026"), "canceled");
    stored(QStringLiteral("AV/1/2026"), "confirmed", "creditNote", orderId);
    open();
    // Five are stored and four listed, the cancelled one being left out. The test stops here on
    // another count, as the lines below index the columns by row.
    ASSERT_EQ(column(0).size(), 4);
    const int draft = rowOf("INV/1/2026");
    const int paid = rowOf("INV/2/2026");
    const int partly = rowOf("INV/3/2026");
    const int note = rowOf("AV/1/2026");
    EXPECT_EQ(rowOf("INV/4/2026"), -1);
    EXPECT_EQ(column(0)[note], "AV/1/2026  ·  Credit note");
    // The credit note is stored as "confirmed", yet its status cell names its kind: for a credit
    // note the kind goes before the state, in the text and in the colour.
    EXPECT_EQ(column(3)[note], "Credit note");
    EXPECT_EQ(table()->model()->index(note, 3).data(Qt::ForegroundRole).value<QColor>(),
              statusToneText(StatusTone::danger));
    EXPECT_EQ(column(3)[paid], "Paid");
    EXPECT_EQ(table()->model()->index(paid, 3).data(Qt::ForegroundRole).value<QColor>(),
              statusToneText(StatusTone::success));
    EXPECT_EQ(column(3)[partly], "Partially paid");
    EXPECT_EQ(column(4)[paid], "Cash");

    // These checks ask whether a row offers the action at all; "open" and "print" below are
    // offered and then asked whether they are enabled.
    EXPECT_TRUE(action("delete", draft));
    EXPECT_FALSE(action("credit", draft));
    EXPECT_TRUE(action("delete", paid));
    EXPECT_TRUE(action("credit", paid));
    EXPECT_FALSE(action("delete", note));
    EXPECT_FALSE(action("credit", note));
    EXPECT_TRUE(action("open", note)->isEnabled());
    EXPECT_FALSE(action("open", partly)->isEnabled());
    EXPECT_TRUE(action("print", partly)->isEnabled());

    clickAction("open", paid);
    settleWidgets();
    // Opening an invoice leads to the editor of its order, so the id in the path is the order's
    // and not the invoice's.
    EXPECT_EQ(at(), QStringLiteral("/mydocuments/order_edit/%1").arg(orderId));
    go(QStringLiteral("/mydocuments/invoices"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-invlist.add")), Qt::LeftButton);
    settleWidgets();
    // The add button leads to the sales orders, as an invoice is made from an order.
    EXPECT_EQ(at(), "/mydocuments/ventes");
}

// Printed names: "facture_" or "avoir_", the reference through the PDF layer's one sanitiser
// (no "/" or ".." reaches a path), the id without a reference.
// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys: the partner by its shown name, the payment mode by its stored name.
TEST_F(InvoiceListScreen, EverySortableHeaderSortsByItsColumn) {
    // The values give each column an order of its own: 1, 2, 3 by reference, 2, 1, 3 by partner,
    // 2, 3, 1 by date and 3, 1, 2 by mode. A header that sorted by a neighbouring column would
    // therefore be noticed.
    const struct {
        const char* ref;
        std::optional<qint64> partner;
        const char* mode;
        int day;
    } given[] = {{"INV/1/2026", seed.supplier, "check", 2},
                 {"INV/2/2026", std::nullopt, "creditCard", 0},
                 {"INV/3/2026", seed.customer, "cash", 1}};
    for (const auto& i : given) {
        const qint64 id =
            stored(QString::fromLatin1(i.ref), "confirmed", "invoice", std::nullopt, i.mode);
        // This replaces the date that stored() has set. An empty QVariant is bound as NULL, which
        // gives the invoice without a partner that sorts first.
        await(db().execute(
            "UPDATE \"Invoice\" SET \"Partner_ID\" = ?, \"Invoice_date\" = ? WHERE \"ID\" = ?",
            i.partner ? QVariant(*i.partner) : QVariant(),
            seams.clock.now().addDays(i.day).toUTC().toString(Qt::ISODateWithMs), id));
    }
    open();
    // The lists are in ascending order. The last two arguments let the helper read the references
    // on show and wait for the reload that follows a click on a header.
    expectEverySortableHeaderSorts(
        table(), invoices().list(), InvoiceService::invoiceSortKeys(),
        {{"invoiceRef", {"INV/1/2026", "INV/2/2026", "INV/3/2026"}},
         // No partner first, then "Import Djurdjura", then "Sarl Tassili".
         {"partnerName", {"INV/2/2026", "INV/1/2026", "INV/3/2026"}},
         {"date", {"INV/2/2026", "INV/3/2026", "INV/1/2026"}},
         {"paymentMode", {"INV/3/2026", "INV/1/2026", "INV/2/2026"}}},
        [&] { return column(0); }, [&] { return settled(invoices()); });
}

// Slashes become dashes, so "INV/4/2025" is printed as "facture_INV-4-2025.pdf". In "../../x" the
// dots remain, but without a slash "..-..-x" is a plain file name. The invoice stored without a
// reference is named by its id.
TEST_F(InvoiceListScreen, PrintedNamesGoThroughTheSanitiser) {
    stored(QStringLiteral("INV/4/2025"), "confirmed");
    stored(QStringLiteral("AV/1/2026"), "confirmed", "creditNote");
    stored(QStringLiteral("../../x"), "confirmed");
    const qint64 unnamed = stored(QString(), "confirmed");
    open();
    sortBy(0);
    ASSERT_TRUE(settled(invoices()));
    for (int row = 0; row < 4; ++row) clickAction("print", row);
    // A click only starts the printing, so the test waits until the print seam has recorded four
    // names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 4; }, 8000));
    QStringList names = seams.print.asked;
    // Both lists are sorted because the order in which the four rows are printed is not what is
    // tested.
    names.sort();
    QStringList expected{"avoir_AV-1-2026.pdf", "facture_..-..-x.pdf", "facture_INV-4-2025.pdf",
                         QStringLiteral("facture_%1.pdf").arg(unnamed)};
    expected.sort();
    EXPECT_EQ(names, expected);
    for (const QString& name : names) EXPECT_FALSE(name.contains(u'/'));
}

// The payment filter matches the stored mode name, not its label; "%" matches itself only; a
// sort on another column than the reference orders by date.
TEST_F(InvoiceListScreen, FiltersMatchTheStoredModeAndBoundTexts) {
    stored(QStringLiteral("INV/1/2026"), "confirmed", "invoice", std::nullopt, "cash");
    stored(QStringLiteral("INV/2/2026"), "confirmed", "invoice", std::nullopt, "creditCard");
    open();
    // "card" finds "creditCard", so a part of the name is enough and case does not matter.
    // "Espèces" is a label and finds nothing. As a wildcard "%" would list both invoices, so an
    // empty list shows that it is taken literally.
    for (const auto& [text, expected] : QList<QPair<QString, QStringList>>{
             {"cash", {"INV/1/2026"}}, {"card", {"INV/2/2026"}}, {"Espèces", {}}, {"%", {}}}) {
        search(text, QStringLiteral("paymentMode"));
        ASSERT_TRUE(settled(invoices()));
        EXPECT_EQ(column(0), expected) << text.toStdString();
        // The filter is removed and the list reloaded before the next text, so each case starts
        // from both invoices.
        invoices().list().removeField(QStringLiteral("paymentMode"));
        ASSERT_TRUE(settled(invoices()));
    }
}

// A cancel asks first, credits what is left of a paid invoice (which leaves the list, its credit
// note joins it) and reloads; a draft is deleted after its own confirmation.
TEST_F(InvoiceListScreen, CancelCreditsAPaidInvoiceAndDeleteRemovesADraft) {
    const qint64 sold =
        order(QStringLiteral("CMD/1/2026"), OrderStatus::confirmed, OrderType::sell, seed.customer);
    // The checkout makes this invoice, so there is a real payment for the cancellation to work on,
    // while the draft below is only a stored row.
    const InvoiceModel paid = invoiceOf(sold, QStringLiteral("INV/1/2026"), "252.5");
    const qint64 draft = stored(QStringLiteral("INV/2/2026"), "draft");
    open();
    clickAction("delete", rowOf("INV/1/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("invoice_confirm_text"), translate("invoice.cancel_confirm"));
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(state(*paid.id()), "canceled");
    // The dialog can be gone before the list has reloaded, so both signs are awaited: the invoice
    // has left, and two rows remain, its credit note and the draft.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return rowOf("INV/1/2026") < 0 && column(0).size() == 2;
    }));
    clickAction("delete", rowOf("INV/2/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("invoice_confirm_text"), "Delete this draft invoice?");
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    // An empty state means that the row itself is gone: the draft was deleted and not marked as
    // cancelled.
    EXPECT_TRUE(state(draft).isEmpty());
}

// The bulk action says that it credits and refunds, deletes the draft, credits the paid invoice,
// leaves the credit note, reloads and empties the selection.
TEST_F(InvoiceListScreen, TheBulkActionDeletesDraftsCreditsTheRestAndKeepsCreditNotes) {
    const qint64 sold =
        order(QStringLiteral("CMD/1/2026"), OrderStatus::confirmed, OrderType::sell, seed.customer);
    const InvoiceModel paid = invoiceOf(sold, QStringLiteral("INV/1/2026"), "252.5");
    const qint64 draft = stored(QStringLiteral("INV/2/2026"), "draft");
    const qint64 note = stored(QStringLiteral("AV/9/2026"), "confirmed", "creditNote");
    open();
    // With nothing ticked the bulk button must not open a dialog, so it is tried once before the
    // selection is made.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.invoices_bulk")),
                      Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(
        find<QPushButton>(QStringLiteral("list-action-doclist.invoices_bulk"))->accessibleName(),
        "Delete or cancel (credit and refund) the selected invoices");
    // One invoice of each kind is ticked, which gives the three counts of 1 in the dialog's text.
    // Each row is looked up just before its tick.
    for (const char* ref : {"INV/1/2026", "INV/2/2026", "AV/9/2026"})
        tick(rowOf(QString::fromLatin1(ref)));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.invoices_bulk")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("invoice_bulk_text"),
              "1 draft invoice(s) will be deleted. 1 invoice(s) will be cancelled by a credit "
              "note: the entries are reversed and what was paid is refunded. 1 credit note(s) "
              "stay as they are.");
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    // Three different outcomes of one run: the paid invoice is kept as cancelled, the draft's row
    // is gone and the credit note is unchanged.
    EXPECT_EQ(state(*paid.id()), "canceled");
    EXPECT_TRUE(state(draft).isEmpty());
    EXPECT_EQ(state(note), "confirmed");
    EXPECT_TRUE(invoices().selectedInvoices().isEmpty());
}

// A cancel that the database refuses keeps its dialog open and closable with the error; a bulk run
// meeting the same refusal stops there, names what it already did and leaves the rest alone.
TEST_F(InvoiceListScreen, AFailedCancelSaysWhyAndTheBulkRunStopsThere) {
    const qint64 sold =
        order(QStringLiteral("CMD/1/2026"), OrderStatus::confirmed, OrderType::sell, seed.customer);
    const InvoiceModel paid = invoiceOf(sold, QStringLiteral("INV/1/2026"), "252.5");
    const qint64 first = stored(QStringLiteral("INV/2/2026"), "draft");
    const qint64 last = stored(QStringLiteral("INV/3/2026"), "draft");
    // The trigger aborts just one change, setting this invoice to "canceled"; other invoices and
    // other updates go through. It is created after invoiceOf() has finished its own updates. The
    // id is put into the text because SQLite allows no bound parameters inside a trigger.
    await(db().execute(QStringLiteral("CREATE TRIGGER test_refuse BEFORE UPDATE OF "
                                      "\"Invoice_state\" ON \"Invoice\" WHEN NEW.\"ID\" = %1 "
                                      "AND NEW.\"Invoice_state\" = 'canceled' BEGIN SELECT "
                                      "RAISE(ABORT, 'disk I/O error'); END")
                           .arg(*paid.id())));
    // The state is remembered and not assumed, so the checks below prove that the refused
    // cancellation left it as it was. The assertion rules out that it was cancelled from the
    // start.
    const QString paidState = state(*paid.id());
    ASSERT_NE(paidState, "canceled");
    open();
    // Closing goes through the dialog's own cancel button, which shows that the dialog still
    // answers after the error.
    const auto closeDialog = [&] {
        QDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("action_dialog_cancel")),
                          Qt::LeftButton);
        EXPECT_TRUE(dialogGone());
    };

    clickAction("delete", rowOf("INV/1/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    confirmDialog();
    // The dialog is open before and after the attempt, so the error text is the sign that the
    // cancellation has been tried.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return !dialogError().isEmpty();
    }));
    EXPECT_TRUE(dialogError().contains("disk I/O error")) << dialogError().toStdString();
    EXPECT_EQ(state(*paid.id()), paidState);
    closeDialog();

    // The refused invoice is ticked between two drafts. When the run stops at it, INV/2/2026 is
    // already deleted and is named in the error, while INV/3/2026 is still a draft.
    for (const char* ref : {"INV/2/2026", "INV/1/2026", "INV/3/2026"})
        tick(rowOf(QString::fromLatin1(ref)));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.invoices_bulk")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    confirmDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return !dialogError().isEmpty();
    }));
    EXPECT_TRUE(dialogError().contains("Already done: INV/2/2026.")) << dialogError().toStdString();
    EXPECT_TRUE(state(first).isEmpty());
    EXPECT_EQ(state(*paid.id()), paidState);
    EXPECT_EQ(state(last), "draft");
    // A run that stops keeps the selection at three, the deleted draft included; only the
    // completed run in the test above is seen to empty it.
    EXPECT_EQ(invoices().selectedInvoices().size(), 3);
    closeDialog();
}

// A credit note made from a row reloads the page: a fully credited invoice is cancelled and
// leaves the list, its credit note joins it.
TEST_F(InvoiceListScreen, ACreditNoteFromARowReloadsThePage) {
    const qint64 sold =
        order(QStringLiteral("CMD/1/2026"), OrderStatus::confirmed, OrderType::sell, seed.customer);
    // No amount is passed, so the invoice is confirmed but unpaid when it is credited.
    const InvoiceModel invoice = invoiceOf(sold, QStringLiteral("INV/1/2026"));
    open();
    clickAction("credit", rowOf("INV/1/2026"));
    QDialog* credit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        credit = dialog(QStringLiteral("credit_note_dialog"));
        // The dialog can appear before its content does, so the wait also asks for the
        // "credit_all" button. Confirming with the values left as they are credits the whole
        // invoice, as the state "canceled" shows below.
        return credit && credit->findChild<QPushButton*>(QStringLiteral("credit_all"));
    }));
    QTest::mouseClick(credit->findChild<QPushButton*>(QStringLiteral("credit_confirm")),
                      Qt::LeftButton);
    ASSERT_TRUE(dialogGone(QStringLiteral("credit_note_dialog")));
    EXPECT_EQ(state(*invoice.id()), "canceled");
    // One row remains, the new credit note, since the cancelled invoice is no longer listed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return rowOf("INV/1/2026") < 0 && column(0).size() == 1;
    }));
    EXPECT_EQ(column(3).value(0), "Credit note");
}

// The marketplace column: "-" without fees, else the commission with its two-line tooltip; each
// page load computes the fees again.
TEST_F(InvoiceListScreen, TheFeeCellShowsTheCommissionAndFollowsEachPageLoad) {
    // The commission is stored as the text "150" and shown as "150.00" and the currency. The
    // expected texts join the two with a no-break space, and an ordinary space would not match.
    const qint64 fee = stored(QStringLiteral("INV/1/2026"), "confirmed", "invoice", std::nullopt,
                              "cash", QStringLiteral("150"));
    stored(QStringLiteral("INV/2/2026"), "confirmed");
    open();
    // The fee is awaited in the cell itself, because the end of the list's load does not promise
    // that the fees have been filled in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(5).contains("150.00\u00A0DA");
    }));
    const int row = rowOf("INV/1/2026");
    EXPECT_EQ(column(5)[rowOf("INV/2/2026")], "-");
    EXPECT_EQ(table()->model()->index(row, 5).data(Qt::ToolTipRole).toString(),
              "Norvane commission: 150.00\u00A0DA\nDelivery: included");
    // The amount is changed directly in the database, so the page knows nothing of it. Loading
    // page 1 again has to bring 80.00, which a fee kept from the first load would not.
    await(
        db().execute("UPDATE \"Invoice\" SET \"Tamsira_commission\" = '80' WHERE \"ID\" = ?", fee));
    invoices().list().changePageListView(1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(5).contains("80.00\u00A0DA");
    }));
}

// The card is created directly on a provider over the database, so these checks need neither
// start() nor a route.
class TamsiraSummary : public DocumentsFixture {};

// The dashboard's card: hidden without marketplace figures; the owed amount in the warning
// colour only above 0; a paid marketplace invoice alone is enough to show it.
TEST_F(TamsiraSummary, TheCardShowsOnlyWithFiguresAndWarnsOfWhatIsOwed) {
    TamsiraFeesProvider fees(db());
    auto* empty = own(new TamsiraFeesSummary(fees));
    // The card is shown explicitly and still has to hide itself once it has read that there are no
    // figures.
    empty->show();
    ASSERT_TRUE(settleDetached());  // the figures are read
    settleWidgets();
    EXPECT_FALSE(empty->isVisible());
    delete empty;

    // An order of type "buy" with the origin "tamsira" makes its invoices count in the card's
    // figures.
    const qint64 purchase = rows->order({.ref = QStringLiteral("ACH/1/2026"),
                                         .type = QStringLiteral("buy"),
                                         .origin = QStringLiteral("tamsira")});
    const qint64 bill = rows->invoice(
        {.order = purchase, .ref = QStringLiteral("TM/1"), .state = QStringLiteral("paid")});
    rows->invoiceLine(bill, seed.coffee, QStringLiteral("40"));
    // Each call builds a new card, which reads the figures afresh. It waits for the card to be
    // visible and for the owed label to exist, as the tests read that label next.
    const auto shownCard = [&] {
        auto* card = own(new TamsiraFeesSummary(fees));
        card->show();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            settleWidgets();
            return card->isVisible() &&
                   card->findChild<QLabel*>(QStringLiteral("tmfees_owed_value"));
        }));
        return card;
    };
    auto* card = shownCard();
    auto* owed = card->findChild<QLabel*>(QStringLiteral("tmfees_owed_value"));
    ASSERT_NE(owed, nullptr);
    // The paid bill of 40 is counted as deducted and not as owed. An owed amount of exactly 0
    // keeps the normal colour, which is one side of the boundary.
    EXPECT_EQ(owed->text(), "0.00\u00A0DA");
    EXPECT_NE(owed->palette().color(QPalette::WindowText), AppColors::warning());
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("tmfees_deducted_value"))->text(),
              "40.00\u00A0DA");
    delete card;

    // A confirmed but unpaid invoice is owed. Its 0.01 is the smallest amount that two decimals
    // can show, so it tests the other side of the boundary.
    const qint64 due = rows->invoice(
        {.order = purchase, .ref = QStringLiteral("TM/2"), .state = QStringLiteral("confirmed")});
    rows->invoiceLine(due, seed.coffee, QStringLiteral("0.01"));
    card = shownCard();
    // The label is looked up again because the earlier one was deleted together with its card.
    owed = card->findChild<QLabel*>(QStringLiteral("tmfees_owed_value"));
    EXPECT_EQ(owed->text(), "0.01\u00A0DA");
    EXPECT_EQ(owed->palette().color(QPalette::WindowText), AppColors::warning());
}

}  // namespace
