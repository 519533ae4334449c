/*
 * Tests the accounting page from the screen down to the stored entries: the account tree, the
 * ledger of the selected account and the dialog that adds or edits an entry. A test usually stores
 * entries, opens the route, unfolds the tree level by level and selects an account, which loads
 * its ledger. Tree, ledger and dialogs appear some time after the click, so nearly every step
 * waits with until() before the next one touches the result. Some tests make the journal fail or
 * reduce the permissions to see what the page does then.
 */
#include "apps/core/financials/presentation/accounting_page.h"
#include "apps/core/financials/application/accounting_provider.h"
#include "apps/core/financials/components/move_list_view.h"
#include "apps/core/financials/presentation/components/move_form_dialog.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service.h"
#include "tests/apps/core/financials/financials_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class AccountingPageTest : public FinancialsFixture {
  protected:
    // Stores three balanced entries. Account 512 is in the first and third, 53 in the second only,
    // while 1 and 5 have no line of their own even though accounts below them do.
    void seed() {
        entry(on(2025, 3, 1), {{"512", "1000", ""}, {"108", "", "1000"}}, "APPORT", "BAQ");
        entry(on(2025, 3, 2), {{"51", "50", ""}, {"53", "", "50"}}, "SUB", "DIV");
        // The 512 line has a written 0 as its debit where the other entries leave the side empty;
        // the ledger must show both as blank.
        entry(on(2025, 3, 3), {{"401", "250", ""}, {"512", "0", "250"}}, "REG-1", "BAQ");
    }
    // Unfolds the node of that number (its parent unfolded already) and waits for its children.
    void unfold(const QString& number) {
        // The click returns before the children are read, so callers wait for a child's row
        // themselves.
        auto* button = find<QToolButton>("account_expand_" + number);
        // A failed ASSERT in a helper leaves only the helper; the test goes on and stops at its
        // next wait.
        ASSERT_TRUE(button) << number.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void select(const QString& number) {
        QWidget* row = find("account_row_" + number);
        ASSERT_TRUE(row) << number.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    }
    // Gives null while no ledger panel is on screen, for instance before a selection, so waits
    // check it before asking for rows.
    MoveListModel* ledger() {
        auto* panel = find<LedgerPanel>("ledger_panel");
        return panel ? panel->model() : nullptr;
    }
    // The dialog is a window of its own and not a child of the page. Only a visible one counts, so
    // a closed dialog that is not yet destroyed reads as gone.
    MoveFormDialog* dialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<MoveFormDialog*>(top); d && d->isVisible()) return d;
        return nullptr;
    }
    // Selects the old text first so that typing replaces it, and sends real keys so that the row
    // is checked as it would be for a user.
    void type(MoveFormDialog* d, const QString& field, const QString& text) {
        auto* edit = d->findChild<QLineEdit*>(field);
        ASSERT_TRUE(edit) << field.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QString status(MoveFormDialog* d) { return d->findChild<QLabel*>("move_balance")->text(); }
    QPushButton* button(MoveFormDialog* d, const char* name) {
        return d->findChild<QPushButton*>(QLatin1String(name));
    }
};

}  // namespace

TEST_F(AccountingPageTest, LazyTreeAndLedgerOfOneAccountExactly) {
    seed();
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_5") != nullptr; }));
    // Only the classes are there at first: a child's row does not exist until its parent is
    // unfolded.
    EXPECT_EQ(find("account_row_51"), nullptr);
    EXPECT_TRUE(find("accounting_no_selection"));
    unfold("5");
    ASSERT_TRUE(until([&] { return find("account_row_51") != nullptr; }));
    unfold("51");
    ASSERT_TRUE(until([&] { return find("account_row_512") != nullptr; }));
    // The pointer is kept to compare after folding. Finding the same widget again shows that it
    // was hidden and not built a second time.
    QWidget* first = find("account_node_512");
    // Folding and unfolding again shows the same children, read once.
    unfold("51");
    settleWidgets();
    EXPECT_EQ(find("account_row_512"), nullptr);
    unfold("51");
    settleWidgets();
    EXPECT_EQ(find("account_node_512"), first);

    select("512");
    // Entries APPORT and REG-1 touch 512. SUB is on 51, its parent, and on 53, so it must stay
    // out.
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 2; }));
    EXPECT_EQ(text("ledger_title"), find<QLabel>("account_text_512")->text());
    // Bold text marks the selected account in the tree.
    EXPECT_TRUE(find<QLabel>("account_text_512")->font().bold());
    // Only entries with a line on 512 itself, each with all its lines.
    EXPECT_EQ(ledger()->reference(0), "APPORT");
    EXPECT_EQ(ledger()->reference(1), "REG-1");
    EXPECT_EQ(ledger()->date(1), "03/03/2025");
    // The 401 line is shown although the ledger is that of 512, because an entry is listed whole.
    // The debit stored as 0 is blank, and the space before the currency is a no-break space.
    EXPECT_EQ(ledger()->cells(1),
              (QList<QStringList>{{"401", "250,00\u00A0DA", ""}, {"512", "", "250,00\u00A0DA"}}));

    // A leaf's unfolding shows nothing; an account without entries says so.
    unfold("512");
    settleWidgets();
    select("511");
    ASSERT_TRUE(until([&] { return find("ledger_empty") != nullptr; }));
    EXPECT_EQ(text("ledger_empty"), translate("fin.no_moves"));
}

// The seven classes are named in the interface's language, in place; the accounts below keep
// the chart's own labels.
TEST_F(AccountingPageTest, TheClassesAreNamedInTheLanguageShown) {
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_7") != nullptr; }));
    // Account 10 must exist before the languages change, as it is the one whose label has to stay
    // the same.
    unfold("1");
    ASSERT_TRUE(until([&] { return find("account_row_10") != nullptr; }));
    struct Case {
        const char* language;
        const char* first;
        const char* last;
    };
    // The language belongs to the one shared Localization object, so the last case leaves it on
    // French.
    const Case cases[] = {{"en", "1 — Equity accounts", "7 — Income accounts"},
                          {"ar", "1 — حسابات رؤوس الأموال", "7 — حسابات المنتوجات"},
                          {"fr", "1 — Comptes de capitaux", "7 — Comptes de produits"}};
    for (const Case& c : cases) {
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        QEvent change(QEvent::LanguageChange);
        // The event is sent to the widgets of the open window directly and handled before
        // sendEvent returns, so the names can be read at once. The page is not opened again.
        for (QWidget* w : find("account_row_1")->window()->findChildren<QWidget*>())
            QCoreApplication::sendEvent(w, &change);
        EXPECT_EQ(find("account_node_1")->accessibleName(), QString::fromUtf8(c.first))
            << c.language;
        EXPECT_EQ(find("account_node_7")->accessibleName(), QString::fromUtf8(c.last))
            << c.language;
        // The same text is expected in all three languages.
        EXPECT_EQ(find("account_node_10")->accessibleName(),
                  QStringLiteral("10 — Capital, réserves et assimilés"))
            << c.language;
    }
}

TEST_F(AccountingPageTest, PhoneShowsTheTreeOrTheLedger) {
    seed();
    // At a width of 400 the page has room for one side only, so selecting an account replaces the
    // tree with the ledger.
    open("/financials/accounting", 400);
    ASSERT_TRUE(until([&] { return find("account_row_5") != nullptr; }));
    // With the tree showing there is nothing to go back to.
    EXPECT_EQ(find("accounting_back"), nullptr);
    unfold("5");
    ASSERT_TRUE(until([&] { return find("account_row_53") != nullptr; }));
    select("53");
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 1; }));
    EXPECT_EQ(find("account_chart"), nullptr);
    QTest::mouseClick(find<QPushButton>("accounting_back"), Qt::LeftButton);
    settleWidgets();
    EXPECT_TRUE(find("account_chart"));
    EXPECT_EQ(find("ledger_panel"), nullptr);
}

TEST_F(AccountingPageTest, EntryDialogBalancesOnlyTheLinesItSaves) {
    seed();
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_5") != nullptr; }));
    unfold("5");
    ASSERT_TRUE(until([&] { return find("account_row_53") != nullptr; }));
    select("53");
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 1; }));
    QTest::mouseClick(find<QPushButton>("ledger_new_entry"), Qt::LeftButton);
    MoveFormDialog* d = nullptr;
    // The predicate also stores the dialog it finds, so d is set once the wait succeeds.
    ASSERT_TRUE(until([&] { return (d = dialog()) != nullptr; }));
    EXPECT_EQ(d->rowCount(), 2);
    // The first row starts with the account selected in the tree; the second is left open.
    EXPECT_EQ(d->findChild<QLineEdit*>("move_account_0")->text(), "53");
    EXPECT_EQ(d->findChild<QLineEdit*>("move_account_1")->text(), "");
    // Two rows are the least an entry can have, so removal is disabled until there is a third.
    EXPECT_FALSE(d->findChild<QToolButton*>("move_remove_0")->isEnabled());
    // Two rows without amounts add up to 0 on both sides, which counts as balanced.
    EXPECT_EQ(status(d), translate("fin.balanced"));
    EXPECT_TRUE(button(d, "move_save")->isEnabled());
    EXPECT_EQ(d->findChild<QComboBox*>("move_journal")->currentText(), "DIV");

    type(d, "move_debit_0", "100");
    // A debit of 100 against a credit of 0 leaves 100 open.
    EXPECT_EQ(status(d), translate("fin.out_of_balance", {{"amount", "100"}}));
    EXPECT_FALSE(button(d, "move_save")->isEnabled());
    // An amount without an account is an error on its row, and does not count.
    type(d, "move_credit_1", "100");
    EXPECT_TRUE(d->findChild<QLabel*>("move_row_error_1")->isVisible());
    EXPECT_EQ(d->findChild<QLabel*>("move_row_error_1")->text(),
              translate("fin.err.account_required"));
    // The credit of 100 is typed, but its row has no account and is left out of the sum: 100 - 0
    // is still 100.
    EXPECT_EQ(status(d), translate("fin.out_of_balance", {{"amount", "100"}}));
    EXPECT_FALSE(button(d, "move_save")->isEnabled());
    type(d, "move_account_1", "108");
    EXPECT_FALSE(d->findChild<QLabel*>("move_row_error_1")->isVisible());
    // With the account named the row counts, and 100 - 100 = 0.
    EXPECT_EQ(status(d), translate("fin.balanced"));
    EXPECT_TRUE(button(d, "move_save")->isEnabled());

    // A third row enables the remove buttons; negative and unreadable amounts are refused.
    QTest::mouseClick(button(d, "move_add_line"), Qt::LeftButton);
    EXPECT_EQ(d->rowCount(), 3);
    EXPECT_TRUE(d->findChild<QToolButton*>("move_remove_0")->isEnabled());
    // The account is given first, so the error on this row can only be about the amount.
    type(d, "move_account_2", "512");
    // The comma is refused on input even though the ledger prints amounts with one.
    for (const char* amount : {"-5", "12,5"}) {
        type(d, "move_debit_2", QString::fromLatin1(amount));
        EXPECT_EQ(d->findChild<QLabel*>("move_row_error_2")->text(),
                  translate("pay.amount_invalid"))
            << amount;
        EXPECT_FALSE(button(d, "move_save")->isEnabled()) << amount;
    }
    // Removing the unreadable row takes its error with it, and with two rows left removal is
    // disabled again.
    QTest::mouseClick(d->findChild<QToolButton*>("move_remove_2"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(d->rowCount(), 2);
    EXPECT_FALSE(d->findChild<QToolButton*>("move_remove_0")->isEnabled());

    type(d, "move_reference", "OD-1");
    QTest::mouseClick(button(d, "move_save"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
    // The ledger shows it in place, without a progress indicator.
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 2; }));
    EXPECT_EQ(find("ledger_loading"), nullptr);
    // The new entry comes after SUB, which was the only one on 53.
    EXPECT_EQ(ledger()->reference(1), "OD-1");
    EXPECT_EQ(ledger()->journal(1), "(DIV)");
    EXPECT_EQ(ledger()->cells(1),
              (QList<QStringList>{{"53", "100,00\u00A0DA", ""}, {"108", "", "100,00\u00A0DA"}}));
}

TEST_F(AccountingPageTest, ARefusedEntryStaysWithTheServicesMessage) {
    seed();
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_1") != nullptr; }));
    select("1");
    // Account 1 has no entry of its own; the one on 108 belongs to an account below it and does
    // not count.
    ASSERT_TRUE(until([&] { return find("ledger_empty") != nullptr; }));
    QTest::mouseClick(find<QPushButton>("ledger_new_entry"), Qt::LeftButton);
    MoveFormDialog* d = nullptr;
    ASSERT_TRUE(until([&] { return (d = dialog()) != nullptr; }));
    // The first row needs only an amount, because the selected account is already filled in.
    type(d, "move_debit_0", "10");
    type(d, "move_account_1", "53");
    type(d, "move_credit_1", "10");
    // The failure is switched on only now, so the page and the dialog have loaded normally and the
    // save is what fails.
    breakJournal(true);
    QTest::mouseClick(button(d, "move_save"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return d->findChild<QLabel*>("move_error")->isVisible(); }));
    EXPECT_TRUE(d->findChild<QLabel*>("move_error")->text().contains("AccountMoveLine"));
    // The same dialog is still open with what was typed, and saving is enabled again, so the user
    // can retry without entering it all again.
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(d->findChild<QLineEdit*>("move_credit_1")->text(), "10");
    EXPECT_TRUE(button(d, "move_save")->isEnabled());
    breakJournal(false);
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return dialog() == nullptr; }));
}

TEST_F(AccountingPageTest, ALedgerThatCannotBeReadSaysWhy) {
    seed();
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_1") != nullptr; }));
    // The tree is already loaded, so the failure hits only the reading of the ledger.
    breakJournal(true);
    select("1");
    ASSERT_TRUE(until([&] { return find<QLabel>("ledger_error") != nullptr; }));
    EXPECT_TRUE(find<QLabel>("ledger_error")->text().contains("AccountMoveLine"));
    breakJournal(false);
    // Selecting another account reads again, and a successful read must replace the earlier error.
    // Account 5 has no line of its own, so the ledger is empty.
    select("5");
    ASSERT_TRUE(until([&] { return find("ledger_empty") != nullptr; }));
    EXPECT_EQ(find("ledger_error"), nullptr);
}

TEST_F(AccountingPageTest, EditKeepsTheSourceAndDeleteAsksFirst) {
    // A sale invoice's entry: 119 = 100 + 19. The last two arguments are its source, which an edit
    // in the dialog must not lose.
    const qint64 posted =
        entry(on(2025, 3, 4), {{"411", "119", ""}, {"700", "", "100"}, {"4457", "", "19"}}, "FAC-7",
              "VTE", "INVOICE_SALE", 7);
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_7") != nullptr; }));
    unfold("7");
    ASSERT_TRUE(until([&] { return find("account_row_70") != nullptr; }));
    unfold("70");
    ASSERT_TRUE(until([&] { return find("account_row_700") != nullptr; }));
    select("700");
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 1; }));
    MoveListView* list = find<LedgerPanel>("ledger_panel")->list();
    // The edit mark is drawn by the delegate and is not a widget. The test asks the delegate for
    // the same rectangle and clicks its centre; the layout direction matters because the marks
    // depend on it.
    const QRect row = list->visualRect(ledger()->index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      MoveDelegate::editRect(row, list->layoutDirection()).center());
    MoveFormDialog* d = nullptr;
    ASSERT_TRUE(until([&] { return (d = dialog()) != nullptr; }));
    EXPECT_EQ(d->rowCount(), 3);
    EXPECT_EQ(d->findChild<QLineEdit*>("move_debit_0")->text(), "119");
    // A side without an amount opens as an empty field, not as 0.
    EXPECT_EQ(d->findChild<QLineEdit*>("move_credit_0")->text(), "");
    auto* journal = d->findChild<QComboBox*>("move_journal");
    journal->setCurrentIndex(journal->findText("DIV"));
    QTest::mouseClick(button(d, "move_save"), Qt::LeftButton);
    // The closed dialog is not enough: the ledger is read again after the save, so the wait also
    // looks for the new journal.
    ASSERT_TRUE(until([&] { return dialog() == nullptr && ledger()->journal(0) == "(DIV)"; }));
    const SqlRows stored = await(
        db().select("SELECT \"Source_type\" AS s, \"Source_id\" AS i, \"creationTime\" AS t FROM "
                    "\"AccountMove\" WHERE \"ID\" = ?",
                    posted));
    // The source is read straight from the table. It must survive although only the journal was
    // changed in the dialog.
    EXPECT_EQ(stored.first().value("s").toString(), "INVOICE_SALE");
    EXPECT_EQ(stored.first().value("i").toLongLong(), 7);
    EXPECT_EQ(ledger()->date(0), "04/03/2025");
    EXPECT_EQ(ledger()->cells(0).size(), 3);

    // Delete: cancelling leaves the entry, confirming removes it.
    const auto clickDelete = [&] {
        // The row's rectangle is worked out at each click, since the list may have been laid out
        // again in between.
        const QRect r = list->visualRect(ledger()->index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          MoveDelegate::deleteRect(r, list->layoutDirection()).center());
    };
    // The confirmation is a separate window too, so it is looked for among the top-level widgets
    // by its object name.
    const auto actionDialog = [&]() -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "action_dialog" && top->isVisible()) return top;
        return nullptr;
    };
    clickDelete();
    ASSERT_TRUE(until([&] { return actionDialog() != nullptr; }));
    EXPECT_EQ(actionDialog()->findChild<QLabel*>("ledger_delete_question")->text(),
              translate("fin.delete_entry"));
    QTest::mouseClick(actionDialog()->findChild<QPushButton*>("action_dialog_cancel"),
                      Qt::LeftButton);
    ASSERT_TRUE(until([&] { return actionDialog() == nullptr; }));
    EXPECT_EQ(ledger()->rowCount(), 1);
    clickDelete();
    ASSERT_TRUE(until([&] { return actionDialog() != nullptr; }));
    QTest::mouseClick(actionDialog()->findChild<QPushButton*>("action_dialog_confirm"),
                      Qt::LeftButton);
    ASSERT_TRUE(until([&] { return actionDialog() == nullptr && find("ledger_empty"); }));
    // The service is asked as well, so the entry is gone from storage and not just from the list.
    EXPECT_TRUE(await(services->accounting.listAccountMove("700")).isEmpty());
}

TEST_F(AccountingPageTest, WithoutTheRightTheWritesAreHiddenAndRefused) {
    seed();
    // The right to view is stored before the page opens, and the right to write is left out.
    storePermissions({"view_accounting"});
    open("/financials/accounting");
    ASSERT_TRUE(until([&] { return find("account_row_5") != nullptr; }));
    unfold("5");
    ASSERT_TRUE(until([&] { return find("account_row_53") != nullptr; }));
    select("53");
    ASSERT_TRUE(until([&] { return ledger() && ledger()->rowCount() == 1; }));
    EXPECT_EQ(find("ledger_new_entry"), nullptr);
    // The edit and delete marks are painted, so there is no button to look for; the delegate's
    // switch is checked instead.
    EXPECT_FALSE(find<LedgerPanel>("ledger_panel")->list()->moveDelegate()->actions());
    // The service refuses a write that reaches it anyway.
    ManualJournal journal(services->accounting, services->permissions);
    try {
        await(journal.add(AccountMoveModel({.lines = {}})));
        // Reached only if the call returns without throwing, which fails the test.
        ADD_FAILURE() << "posted without the right";
    } catch (const AppException& refused) {
        // The entry has no lines either, so the key is compared to make sure that the missing
        // right is the reason given.
        EXPECT_EQ(refused.key(), "fin.err.forbidden");
    }
    // The three seeded entries are still the only ones.
    EXPECT_EQ(await(services->accounting.listAllMoves()).size(), 3);
}
