/*
 * Drives the quantity dialog as a user would, by typing, pasting, choosing a unit and pressing
 * keys or buttons, then checks the lines it displays and the value its task gives in the end. The
 * fixture opens a dialog and keeps a pointer to it, and the helpers look up their widgets in that
 * dialog by object name, so open must come before them. A test ends by confirming or cancelling,
 * then awaits the task, which yields a decimal in the product's unit or nothing.
 */
#include "core/components/quantity/quantity_entry_dialog.h"
#include "core/services/localization/localization.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/model_values.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace kordavel;
using kordavel::test::ComponentTest;
using kordavel::test::d;

namespace {

// Keeps the parent page and the dialog opened last. A new call of open replaces the pointer, so
// the helpers then act on the new dialog, and widgets found in an earlier one must not be reused.
class QuantityDialogTest : public ComponentTest {
  protected:
    // Opens the dialog as a caller does and gives its task.
    QCoro::Task<std::optional<Decimal>> open(UnitOfMesure unit, const char* price = "120",
                                             std::optional<Decimal> initial = std::nullopt,
                                             QString currency = QStringLiteral("DA")) {
        // A QCoro task starts at once, so show has run up to its first suspension before the
        // dialog is looked for. The task is handed back to the test because it carries the answer.
        QCoro::Task<std::optional<Decimal>> task = QuantityEntryDialog::show(
            &page, unit, QStringLiteral("Farine T55"), d(price), std::move(initial), currency);
        dialog = openDialog<QuantityEntryDialog>(QStringLiteral("quantity_dialog"));
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            // Keyboard focus belongs to the active window, so the focus check made right after
            // opening depends on this wait.
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return task;
    }
    QLineEdit* field() { return dialog->findChild<QLineEdit*>(QStringLiteral("quantity_field")); }
    QComboBox* unitChoice() {
        return dialog->findChild<QComboBox*>(QStringLiteral("quantity_unit"));
    }
    QPushButton* ok() { return dialog->findChild<QPushButton*>(QStringLiteral("quantity_ok")); }
    // Gives an empty string for a line that is hidden as well as for one that does not exist, so a
    // test can expect an empty text in both cases.
    QString shown(const char* name) {
        auto* line = dialog->findChild<ElidedLabel*>(QString::fromLatin1(name));
        // What is read, without the marks that keep a figure's order in an Arabic line.
        return line && line->isVisible() ? QString(line->text())
                                               .remove(QChar(0x2066))
                                               .remove(QChar(0x2068))
                                               .remove(QChar(0x2069))
                                         : QString();
    }
    void chooseUnit(UnitOfMesure unit) {
        QComboBox* box = unitChoice();
        // Each item carries its unit as an integer. A unit that is not offered gives -1 and stops
        // here, but a failed ASSERT leaves only this helper and the calling test goes on.
        const int index = box->findData(int(unit));
        ASSERT_GE(index, 0);
        // As a user does with the keyboard: the arrow keys walk the list.
        box->setFocus();
        // The direction is worked out again before each press: from kg at index 0, the quintal at
        // index 2 takes two presses of Down. The limit of eight presses ends the loop if the keys
        // do not move the selection.
        for (int presses = 0; box->currentIndex() != index && presses < 8; ++presses)
            QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(box->currentIndex(), index) << "popup " << box->view()->isVisible();
        field()->setFocus();
    }

    QWidget page;
    QuantityEntryDialog* dialog = nullptr;
};

TEST_F(QuantityDialogTest, AQuantityTypedInACompatibleUnitComesBackInTheProductUnit) {
    struct Case {
        UnitOfMesure product;
        std::optional<UnitOfMesure> typedIn;
        const char* typed;
        const char* expected;
        const char* converted;
    };
    const Case cases[] = {
        {UnitOfMesure::kg, UnitOfMesure::g, "250", "0.25", "= 0.25 kg"},
        {UnitOfMesure::kg, std::nullopt, "1,5", "1.5", ""},
        {UnitOfMesure::kg, UnitOfMesure::qx, "2", "200", "= 200 kg"},
        {UnitOfMesure::m, UnitOfMesure::cm, "35", "0.35", "= 0.35 m"},
        // A space cannot be typed: "1 500" reads 1500 ml.
        {UnitOfMesure::litre, UnitOfMesure::ml, "1 500", "1.5", "= 1.5 litre"},
        {UnitOfMesure::unit, std::nullopt, "3", "3", ""},
    };
    for (const Case& c : cases) {
        QCoro::Task<std::optional<Decimal>> task = open(c.product);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(field()->hasFocus());
        if (c.typedIn) chooseUnit(*c.typedIn);
        QTest::keyClicks(field(), QString::fromLatin1(c.typed));
        EXPECT_EQ(shown("quantity_converted"), QString::fromUtf8(c.converted)) << c.typed;
        QTest::keyClick(field(), Qt::Key_Return);
        const std::optional<Decimal> result = test::await(std::move(task));
        ASSERT_TRUE(result.has_value()) << c.typed;
        EXPECT_EQ(*result, d(c.expected)) << c.typed;
    }
}

// Changing the unit keeps the digits and changes what they mean. At a price of 120, 2 kg cost
// 240,00; once the unit is g, the same 2 is 0.002 kg and costs 0,24. The amount uses a decimal
// comma and a no-break space before the currency, while the converted line uses a point.
TEST_F(QuantityDialogTest, ChoosingAnotherUnitReadsTheTypedNumberInItWithoutConverting) {
    QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::kg);
    EXPECT_EQ(dialog->units(),
              QList<UnitOfMesure>({UnitOfMesure::kg, UnitOfMesure::g, UnitOfMesure::qx}));
    EXPECT_EQ(unitChoice()->currentText(), QStringLiteral("kg"));
    EXPECT_EQ(unitChoice()->itemText(2), QStringLiteral("quintal"));
    QTest::keyClicks(field(), QStringLiteral("2"));
    EXPECT_EQ(shown("quantity_amount"), QStringLiteral("Montant : 240,00\u00A0DA"));
    chooseUnit(UnitOfMesure::g);
    EXPECT_EQ(field()->text(), QStringLiteral("2"));
    EXPECT_EQ(shown("quantity_converted"), QStringLiteral("= 0.002 kg"));
    EXPECT_EQ(shown("quantity_amount"), QStringLiteral("Montant : 0,24\u00A0DA"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(task)), d("0.002"));
}

TEST_F(QuantityDialogTest, AProductSoldByThePieceTakesOnlyWholeNumbers) {
    QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::unit);
    // No unit is shown for the piece.
    EXPECT_EQ(unitChoice(), nullptr);
    EXPECT_EQ(dialog->findChild<ElidedLabel*>(QStringLiteral("quantity_unit_label")), nullptr);
    // The comma and the point cannot be typed.
    QTest::keyClicks(field(), QStringLiteral("1,5"));
    // The refused comma is skipped and the digits around it stay, so typing 1,5 leaves 15.
    EXPECT_EQ(field()->text(), QStringLiteral("15"));
    field()->clear();
    QTest::keyClicks(field(), QStringLiteral("0"));
    // Zero counts as no quantity at all: the value is empty, the button is off, the hint about
    // whole numbers appears and no amount is shown.
    EXPECT_FALSE(dialog->quantity().has_value());
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(shown("quantity_whole_only"), QStringLiteral("Vendu à la pièce : un nombre entier."));
    EXPECT_EQ(shown("quantity_amount"), QString());
    // Enter does nothing without a quantity.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog survived Enter, so the same field goes on: the zero is erased, 4 takes its place
    // and the hint must disappear.
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClicks(field(), QStringLiteral("4"));
    EXPECT_EQ(shown("quantity_whole_only"), QString());
    EXPECT_TRUE(ok()->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(test::await(std::move(task)), d("4"));
}

// The bound of a stored quantity holds where it is typed: a longer paste or a thirteenth digit is
// refused and says so; a quantity whose cost passes what an amount holds cannot be confirmed.
TEST_F(QuantityDialogTest, TheDialogRefusesWhatTheStoredBoundsRefuse) {
    QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::kg, "1000000000");
    field()->setFocus();
    // The paste is refused as a whole and not cut to the twelve digits allowed, so the field stays
    // empty.
    QGuiApplication::clipboard()->setText(QString(1000, QLatin1Char('9')));
    QTest::keySequence(field(), QKeySequence::Paste);
    EXPECT_EQ(field()->text(), QString());
    const QString tooLarge =
        translate(QStringLiteral("error.number_too_large"), {{QStringLiteral("digits"), "12"}});
    EXPECT_EQ(shown("quantity_refused"), tooLarge);
    // Typing differs from pasting: the first twelve digits are kept and just the thirteenth is
    // refused.
    QTest::keyClicks(field(), QString(13, QLatin1Char('7')));
    EXPECT_EQ(field()->text(), QString(12, QLatin1Char('7')));
    // Twelve digits at a price of ten digits: beyond the fifteen of an amount.
    EXPECT_EQ(shown("quantity_refused"), tooLarge);
    // 777777777777 times 1000000000 has 21 digits, so the quantity fits its own bound but its cost
    // does not, and neither the button nor Enter may confirm it.
    EXPECT_FALSE(ok()->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // With 2,5 the cost is 2500000000, ten digits, so the refusal goes away and the same dialog
    // can be confirmed.
    field()->clear();
    QTest::keyClicks(field(), QStringLiteral("2,5"));
    EXPECT_EQ(shown("quantity_refused"), QString());
    EXPECT_TRUE(ok()->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(test::await(std::move(task)), d("2.5"));
}

// The initial quantity is shown with at most three decimals here, 1.23456 becoming 1.235, and zero
// or a negative one leaves the field empty. Escape gives no value even when the field was filled
// from the start.
TEST_F(QuantityDialogTest, TheFieldStartsFromAPositiveInitialQuantityAndCancelGivesNothing) {
    struct Case {
        std::optional<Decimal> initial;
        const char* text;
    };
    const Case cases[] = {{d("1.23456"), "1.235"}, {d("0"), ""}, {d("-2"), ""}, {std::nullopt, ""}};
    for (const Case& c : cases) {
        QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::kg, "120", c.initial);
        EXPECT_EQ(field()->text(), QString::fromLatin1(c.text));
        QTest::keyClick(field(), Qt::Key_Escape);
        EXPECT_EQ(test::await(std::move(task)), std::nullopt);
    }
    // The Cancel button too, with a valid quantity typed.
    QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::kg);
    QTest::keyClicks(field(), QStringLiteral("3"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("quantity_cancel")),
                      Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

// The amount is rounded to two decimals: 0.333 times 3 is 0.999 and reads 1,00, and 19.995 reads
// 20,00. Without a currency the line must end right after the figure.
TEST_F(QuantityDialogTest, TheAmountLineHasTwoDecimalsAndNoTrailingSpaceWithoutCurrency) {
    struct Case {
        const char* price;
        const char* typed;
        QString currency;
        const char* line;
    };
    const Case cases[] = {
        {"120", "1.5", QStringLiteral("DA"), "Montant : 180,00\u00A0DA"},
        {"0.333", "3", QString(), "Montant : 1,00"},
        {"19.995", "1", QStringLiteral("DA"), "Montant : 20,00\u00A0DA"},
        {"7", "99999999999999999999999999999999999999", QStringLiteral("DA"), ""},
    };
    for (const Case& c : cases) {
        QCoro::Task<std::optional<Decimal>> task =
            open(UnitOfMesure::kg, c.price, std::nullopt, c.currency);
        QTest::keyClicks(field(), QString::fromLatin1(c.typed));
        // An empty expected line marks the case with the long run of nines. No amount is compared
        // there, just that the dialog is still open.
        if (QByteArray(c.line).isEmpty()) {
            // A number too large to compute is no quantity; nothing breaks.
            EXPECT_TRUE(dialog->isVisible());
        } else {
            EXPECT_EQ(shown("quantity_amount"), QString::fromUtf8(c.line)) << c.price;
        }
        QTest::keyClick(field(), Qt::Key_Escape);
        // The answer does not matter here, but awaiting it lets this dialog finish before the next
        // case opens another.
        test::await(std::move(task));
    }
}

TEST_F(QuantityDialogTest, TheDialogSpeaksTheLanguageInForceAndNamesItsControls) {
    QCoro::Task<std::optional<Decimal>> task = open(UnitOfMesure::kg);
    QTest::keyClicks(field(), QStringLiteral("2"));
    // Tab follows the reading order: the field, its unit, then the actions.
    EXPECT_EQ(test::tabOrder(dialog),
              QStringList({"quantity_field", "quantity_unit", "quantity_cancel", "quantity_ok"}));
    EXPECT_TRUE(test::unnamedControls(dialog).isEmpty())
        << test::unnamedControls(dialog).join(", ").toStdString();
    // The language changes while the dialog is open, so its texts and its direction must be
    // updated in place, with the 2 typed earlier still giving 240,00.
    test::switchLanguage(QStringLiteral("ar"));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(ok()->text(), QStringLiteral("موافق"));
    // The helper strips the isolation marks, so this compares the wording alone. The raw text is
    // checked next and ends with two closing marks, one for each isolate that ends there.
    EXPECT_EQ(shown("quantity_amount"), QStringLiteral("المبلغ: 240,00\u00A0DA"));
    // The amount is isolated, so that its currency stays after it in the Arabic sentence.
    EXPECT_TRUE(dialog->findChild<ElidedLabel*>(QStringLiteral("quantity_amount"))
                    ->text()
                    .endsWith(QStringLiteral("240,00\u00A0DA\u2069\u2069")));
    EXPECT_TRUE(test::rawKeys(dialog).isEmpty()) << test::rawKeys(dialog).join(", ").toStdString();
    grab(dialog, QStringLiteral("quantity_ar"));
    QTest::keyClick(field(), Qt::Key_Escape);
    test::await(std::move(task));
}

}  // namespace
