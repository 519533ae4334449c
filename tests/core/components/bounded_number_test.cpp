/*
 * Checks how many digits a bounded number field takes, first by asking the validator directly,
 * then through a line edit that is typed and pasted into. The first test asks whether a text is
 * Invalid, so Intermediate counts as taken. The second gives the field a digits-only validator,
 * adds the money bound after it, and collects the messages the bound hands to its callback.
 */
#include "core/components/fields/bounded_number.h"
#include "core/services/localization/localization.h"
#include "tests/core/components/component_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTest>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

using BoundedNumberTest = ComponentTest;

// What each bound takes: its whole digits, six places, blanks and signs left to the field's rule.
TEST_F(BoundedNumberTest, EachBoundTakesTheDigitsAStoredValueHolds) {
    struct Case {
        NumberBound bound;
        QString text;
        bool taken;
    };
    // Blanks between groups are not counted as digits: "999 999 999 999 999,50" has 15 whole
    // digits and passes, "1 000 000 000 000 000" has 16 and fails. Comma and point both start the
    // decimals. Blanks still have a limit, as 65 of them are refused without a single digit.
    const QList<Case> cases = {
        {NumberBound::money, QString(15, QLatin1Char('9')), true},
        {NumberBound::money, QString(16, QLatin1Char('9')), false},
        {NumberBound::money, QStringLiteral("999 999 999 999 999,50"), true},
        {NumberBound::money, QStringLiteral("1 000 000 000 000 000"), false},
        {NumberBound::money, QStringLiteral("-12.123456"), true},
        {NumberBound::money, QStringLiteral("12.1234567"), false},
        {NumberBound::money, QStringLiteral("1,") + QString(1000, QLatin1Char('1')), false},
        {NumberBound::money, QString(65, QLatin1Char(' ')), false},
        {NumberBound::quantity, QString(12, QLatin1Char('9')), true},
        {NumberBound::quantity, QString(13, QLatin1Char('9')), false},
        {NumberBound::percent, QStringLiteral("100"), true},
        {NumberBound::percent, QStringLiteral("12,5"), true},
        {NumberBound::percent, QStringLiteral("1000"), false},
    };
    for (const Case& c : cases) {
        BoundedNumberValidator validator(c.bound, nullptr, nullptr);
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(validator.validate(text, position) != QValidator::Invalid, c.taken)
            << c.text.left(40).toStdString();
    }
}

// As a user meets it: a long paste leaves the field as it was and the field's error names the
// bound; the field's own rule still refuses quietly what it refused.
TEST_F(BoundedNumberTest, ALongerPasteIsRefusedWithTheFieldsErrorAndTheFieldsOwnRuleStays) {
    QLineEdit field;
    field.setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &field));
    QStringList shown;
    boundNumberField(&field, NumberBound::money, [&](const QString& message) { shown << message; });
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("12"));
    QGuiApplication::clipboard()->setText(QString(1000, QLatin1Char('9')));
    // The 1000 digits satisfy the field's own pattern, so the refusal comes from the bound, and
    // the paste counts as one change with one message.
    QTest::keySequence(&field, QKeySequence::Paste);
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), translate(QStringLiteral("error.number_too_large"),
                                     {{QStringLiteral("digits"), "15"}}));
    QTest::keyClicks(&field, QStringLiteral("a"));
    EXPECT_EQ(field.text(), QStringLiteral("12"));
    EXPECT_EQ(shown.size(), 1);
    // The field holds 2 digits, so 13 of the 20 keys fill it to 15 and the other 7 are refused one
    // by one, each adding a message to the one from the paste.
    QTest::keyClicks(&field, QString(20, QLatin1Char('3')));
    EXPECT_EQ(field.text(), QStringLiteral("12") + QString(13, QLatin1Char('3')));
    EXPECT_EQ(shown.size(), 1 + 7);
}

}  // namespace
