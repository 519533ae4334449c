/*
 * Pins down Decimal as an exact base-ten number: reading, printing, rounding, division, arithmetic
 * past 64 bits and the limits on size. Most tests walk a table of texts, turn them into values,
 * compute, and compare the result of toString, so a stray trailing zero or a wrong digit shows at
 * once. The limit tests tie the reader to the operators: a result that is returned must print to
 * text that tryParse accepts, and one that would not fit must throw. The tests share only small
 * text builders and keep no state.
 */
#include "core/models/decimal/decimal.h"
#include "core/models/errors/model_errors.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

using kordavel::Decimal;

namespace {

using kordavel::test::d;

// The expected text is compared character by character, so "12.5" and "12.50" would be different
// results.
struct RoundCase {
    const char* value;
    int places;
    const char* expected;
};

TEST(DecimalTest, RoundsHalfAwayFromZeroAndKeepsShorterScale) {
    // Rounding looks at the whole remainder at once: 16.624999 gives 16.62, whereas going digit by
    // digit would pass through 16.625 and end at 16.63. A negative value that rounds to nothing
    // prints "0", without a minus sign.
    const RoundCase cases[] = {
        {"10.005", 2, "10.01"}, {"-10.005", 2, "-10.01"},
        {"16.625", 2, "16.63"}, {"16.624999", 2, "16.62"},
        {"0.0005", 3, "0.001"}, {"-0.0005", 3, "-0.001"},
        {"5", 2, "5"},          {"12.5", 2, "12.5"},
        {"0.999", 0, "1"},      {"-0.4", 0, "0"},
        {"2.5", 0, "3"},        {"-2.5", 0, "-3"},
    };
    for (const auto& c : cases) {
        const Decimal r = d(c.value).round(c.places);
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.expected)) << c.value << " to " << c.places;
    }
    // Rounding does not pad, so 5 rounded to two places keeps scale 0. Reading drops trailing
    // zeros, so 12.50 has scale 1.
    EXPECT_EQ(d("5").round(2).scale(), 0);
    EXPECT_EQ(d("12.50").scale(), 1);
}

// The places limit only a quotient that does not terminate; a terminating one may have more.
struct DivideCase {
    const char* dividend;
    const char* divisor;
    int places;
    const char* expected;
};

TEST(DecimalTest, DividesExactlyWhenTheQuotientTerminatesOtherwiseTruncates) {
    // 10000.10 / 4 gives 2500.025 in full even with 0 places. An endless quotient is cut toward
    // zero, not rounded: 2 / 3 gives 0.66, -2 / 3 gives -0.66, and 1000 / 145.5 = 6.87285223367...
    // ends in 6 at ten places.
    const DivideCase cases[] = {
        {"1", "3", 10, "0.3333333333"},
        {"-1", "3", 10, "-0.3333333333"},
        {"2", "3", 2, "0.66"},
        {"-2", "3", 2, "-0.66"},
        {"1", "100000", 6, "0.00001"},
        {"6172.83945", "1", 2, "6172.83945"},
        {"1000", "145.5", 10, "6.8728522336"},
        {"10000.10", "4", 0, "2500.025"},
        {"0", "7", 2, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.dividend).divide(d(c.divisor), c.places).toString(),
                  QString::fromLatin1(c.expected))
            << c.dividend << " / " << c.divisor;
    }
    // A zero divisor is an error of the caller and throws instead of giving a value.
    EXPECT_THROW(d("1").divide(Decimal(0), 2), kordavel::ArgumentError);
}

struct TextCase {
    const char* text;
    const char* expected;  // nullptr: unreadable
};

TEST(DecimalTest, ReadsPlainNotationAndWritesPlainText) {
    // Digits on one side of the point are enough, so ".5" and "5." are read, but "." is not. The
    // exponent 999999999 would need a billion digits and is refused like any malformed text.
    const TextCase cases[] = {
        {"12.50", "12.5"},
        {"100", "100"},
        {"-0.10", "-0.1"},
        {"+3", "3"},
        {"1e3", "1000"},
        {"1.5E-2", "0.015"},
        {"-0", "0"},
        {"007.00", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.000000000001", "0.000000000001"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
        {"", nullptr},
        {"-", nullptr},
        {".", nullptr},
        {"1,5", nullptr},
        {" 1", nullptr},
        {"1e", nullptr},
        {"abc", nullptr},
        {"1.2.3", nullptr},
        {"1e999999999", nullptr},
        {"1e-999999999", nullptr},
        {"0x10", nullptr},
    };
    for (const auto& c : cases) {
        const auto value = Decimal::tryParse(QString::fromLatin1(c.text));
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << c.text;
        } else {
            // The assertion leaves the test on failure, so the dereference below is not reached
            // with an empty optional.
            ASSERT_TRUE(value.has_value()) << c.text;
            EXPECT_EQ(value->toString(), QString::fromLatin1(c.expected)) << c.text;
            EXPECT_EQ(Decimal::parse(value->toString()), *value) << c.text;
        }
    }
    // The text has 5001 digits and is well formed, so only its length can make it unreadable.
    const QString huge = QStringLiteral("1") + QString(5000, u'0');
    EXPECT_FALSE(Decimal::tryParse(huge).has_value());
}

TEST(DecimalTest, ParseFailsWithTheFormatMessage) {
    try {
        Decimal::parse(u"1,5");
        // Reached only when parse returns normally. A try block is used here because the message
        // is compared, not just the type.
        FAIL() << "no error";
    } catch (const kordavel::FormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("1,5 is not a valid format"));
    }
}

TEST(DecimalTest, ReadsTypedInputTrimmedWithComma) {
    // Typed input is more forgiving than parse, which refuses both a leading space and a comma. A
    // space inside the number is still refused, so "1 000" is not read as a thousand.
    EXPECT_EQ(Decimal::tryParseInput(u"  1,25 ")->toString(), QStringLiteral("1.25"));
    EXPECT_FALSE(Decimal::tryParseInput(u"1 000").has_value());
}

TEST(DecimalTest, ArithmeticIsExact) {
    // The same sum in binary doubles gives 0.30000000000000004.
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), QStringLiteral("0.3"));
    EXPECT_EQ((d("3") * d("19.99")).toString(), QStringLiteral("59.97"));
    EXPECT_EQ((d("1") - d("1.001")).toString(), QStringLiteral("-0.001"));
    EXPECT_EQ(Decimal(-5).abs(), Decimal(5));
    EXPECT_LT(d("-0.01"), Decimal(0));
    EXPECT_EQ(Decimal(9223372036854775807LL).toString(), QStringLiteral("9223372036854775807"));
    Decimal moved = d("2.5");
    Decimal target = std::move(moved);
    EXPECT_EQ(target.toString(), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(d("0.8").toDouble(), 0.8);
}

TEST(DecimalTest, BeyondSixtyFourBitsStaysExact) {
    // For 'r' the text in b is the number of places, and for 'n', the negation, it is not used in
    // the computation.
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* expected;
    };
    // The rows cross the 64-bit limits in both directions. Negating -9223372036854775808 has no
    // signed 64-bit result, rounding 99999999999999999999.995 carries through every digit to
    // 10^20, and 1 / 123456789012345678901 is far below ten places and becomes 0.
    const Case cases[] = {
        {"9223372036854775807", '+', "1", "9223372036854775808"},
        {"-9223372036854775808", '-', "1", "-9223372036854775809"},
        {"1000000000000000000", '*', "1000000000000000000",
         "1000000000000000000000000000000000000"},
        {"0.000000001", '*', "0.0000000001", "0.0000000000000000001"},
        {"123456789012345678901234567890", '/', "4", "30864197253086419725308641972.5"},
        {"1", '/', "123456789012345678901", "0"},
        {"10000000000000000000000", '/', "3", "3333333333333333333333.3333333333"},
        {"0.123456789012345678901", '-', "0.123456789012345678901", "0"},
        {"99999999999999999999.995", 'r', "2", "100000000000000000000"},
        {"-0.0000000000000000000005", 'r', "21", "-0.000000000000000000001"},
        {"-9223372036854775808", 'n', "0", "9223372036854775808"},
    };
    for (const auto& c : cases) {
        const Decimal a = d(c.a);
        Decimal r;
        switch (c.op) {
            case '+':
                r = a + d(c.b);
                break;
            case '-':
                r = a - d(c.b);
                break;
            case '*':
                r = a * d(c.b);
                break;
            case '/':
                r = a.divide(d(c.b), 10);
                break;
            case 'r':
                r = a.round(QString::fromLatin1(c.b).toInt());
                break;
            default:
                r = -a;
                break;
        }
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.expected))
            << c.a << " " << c.op << " " << c.b;
        // Equality is checked apart from the text, so a computed value must also compare equal to
        // the same value read from text.
        EXPECT_EQ(r, d(c.expected));
    }
    EXPECT_LT(d("9223372036854775807"), d("9223372036854775808"));
    EXPECT_GT(d("0.0000000000000000000001"), Decimal(0));
    // Both operands are beyond 64 bits but their difference is small; it must equal a Decimal
    // built from an int and have scale 0.
    EXPECT_EQ(d("100000000000000000000") - d("99999999999999999999"), Decimal(1));
    EXPECT_EQ((d("100000000000000000000") - d("99999999999999999999")).scale(), 0);
    // The copy is taken before the move and then overwritten. If copies shared digits that an
    // assignment could alter, the moved value would change here.
    Decimal big = d("123456789012345678901234567890");
    Decimal copy = big;
    Decimal moved = std::move(big);
    copy = Decimal(5);
    EXPECT_EQ(moved.toString(), QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(copy, Decimal(5));
}

QString repeat(char digit, int count) {
    return QString(count, QChar::fromLatin1(digit));
}

// 10^n in plain text.
QString power(int n) {
    // The text has n + 1 digits, so power(999) is the longest that fits in 1000.
    return u'1' + repeat('0', n);
}

// 10^-n in plain text.
QString inversePower(int n) {
    // n must be at least 1, as n - 1 zeros stand before the final 1; inversePower(1) is "0.1".
    return QStringLiteral("0.") + repeat('0', n - 1) + u'1';
}

// The reader takes 1000 digits and 2000 decimal places; whatever the type holds must write a
// text that reads back, so parsing and computing stop at the same place.
TEST(DecimalTest, EveryValueHeldWritesTextThatReadsBack) {
    // For 'p', fits means the text is readable; for the operators, that the result stays within
    // the limits.
    struct Case {
        QString a;
        char op;  // 'p' parse a, '+', '-', '*', '/' (b as places for '/'), 'r' round to b
        QString b;
        bool fits;
    };
    // Each limit is tried on both sides: 10^500 * 10^499 has 1000 digits and fits, 10^500 * 10^500
    // has 1001 and does not. Digits count on both sides of the point, so 10^999 + 0.1 needs 1001.
    // In the last row the scale is already shorter than the places asked for, so the value stays
    // as it is.
    const Case cases[] = {
        {power(999), 'p', {}, true},
        {repeat('9', 1000), 'p', {}, true},
        {power(1000), 'p', {}, false},
        {QStringLiteral("1e999"), 'p', {}, true},
        {QStringLiteral("1e1000"), 'p', {}, false},
        {QStringLiteral("1e-1000"), 'p', {}, true},
        {QStringLiteral("0.001e-1000"), 'p', {}, true},
        {inversePower(2000), 'p', {}, true},
        {inversePower(2001), 'p', {}, false},
        {power(500), '*', power(499), true},
        {power(500), '*', power(500), false},
        {QStringLiteral("-") + power(500), '*', power(500), false},
        {inversePower(1000), '*', inversePower(1000), true},
        {inversePower(1000), '*', inversePower(1001), false},
        {repeat('9', 999), '+', QStringLiteral("1"), true},
        {repeat('9', 1000), '+', QStringLiteral("1"), false},
        {QStringLiteral("-") + repeat('9', 1000), '-', QStringLiteral("1"), false},
        {power(999), '+', QStringLiteral("0.1"), false},
        {QStringLiteral("1"), '/', QStringLiteral("1000"), true},
        {QStringLiteral("1"), '/', QStringLiteral("1001"), false},
        {QStringLiteral("1"), '/', QStringLiteral("999999999"), false},
        {repeat('9', 999) + QStringLiteral(".5"), 'r', QStringLiteral("0"), true},
        {repeat('9', 998) + QStringLiteral(".95"), 'r', QStringLiteral("999999999"), true},
    };
    for (const auto& c : cases) {
        // Operands can run to thousands of characters, so a failure shows the first eight and the
        // length.
        const std::string label = c.a.left(8).toStdString() + "… (" + std::to_string(c.a.size()) +
                                  ") " + c.op + " " + c.b.left(8).toStdString() + " (" +
                                  std::to_string(c.b.size()) + ")";
        if (c.op == 'p') {
            const auto value = Decimal::tryParse(c.a);
            ASSERT_EQ(value.has_value(), c.fits) << label;
            // Both readers must agree: where tryParse gives nothing, parse throws.
            if (!c.fits) {
                EXPECT_THROW(Decimal::parse(c.a), kordavel::FormatError) << label;
                continue;
            }
            EXPECT_EQ(Decimal::parse(value->toString()), *value) << label;
            continue;
        }
        // The operand itself must be readable; otherwise parse would throw here, before the
        // operation under test.
        const Decimal a = Decimal::parse(c.a);
        // Wrapped in a lambda so the same computation can run inside EXPECT_THROW or on its own. A
        // division row computes 1 / 3 to b places: 1000 threes fit, 1001 do not.
        auto compute = [&] {
            switch (c.op) {
                case '+':
                    return a + Decimal::parse(c.b);
                case '-':
                    return a - Decimal::parse(c.b);
                case '*':
                    return a * Decimal::parse(c.b);
                case '/':
                    return Decimal(1).divide(Decimal(3), c.b.toInt());
                default:
                    return a.round(c.b.toInt());
            }
        };
        if (!c.fits) {
            EXPECT_THROW(compute(), kordavel::DecimalRangeError) << label;
            continue;
        }
        const Decimal result = compute();
        const auto back = Decimal::tryParse(result.toString());
        ASSERT_TRUE(back.has_value()) << label;
        EXPECT_EQ(*back, result) << label;
    }
}

TEST(DecimalTest, ErrorsQuoteOnlyTheStartOfAValue) {
    // The text is 5001 characters long, but the message carries 32 of them and an ellipsis.
    const QString bad = repeat('7', 5000) + u'x';
    try {
        Decimal::parse(bad);
        FAIL() << "no error";
    } catch (const kordavel::FormatError& e) {
        EXPECT_EQ(e.message(), repeat('7', 32) + QStringLiteral("\u2026 is not a valid format"));
    }
    // Each operand has 601 digits and fits; the product 10^1200 has 1201. The message gives these
    // counts instead of the digits.
    try {
        (void)(Decimal::parse(power(600)) * Decimal::parse(power(600)));
        FAIL() << "no error";
    } catch (const kordavel::DecimalRangeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The result has 1201 digits and 0 decimal places; a "
                                              "decimal holds at most 1000 digits and 2000 places"));
    }
}

}  // namespace
