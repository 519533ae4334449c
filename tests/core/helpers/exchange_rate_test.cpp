/*
 * Checks conversion to and from dinars with rounding to two decimals, and the reading of a rate
 * typed by a user. Rates of zero or below are refused in both places.
 */
#include "core/helpers/exchange_rate.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

TEST(ExchangeRateTest, ConvertsAndRoundsToCents) {
    // Halves round away from zero, so 12.345 gives 12.35 and -12.345 gives -12.35.
    EXPECT_EQ(ExchangeRate::toDinar(d("12.345"), Decimal(1)).toString(), QStringLiteral("12.35"));
    EXPECT_EQ(ExchangeRate::toDinar(d("-12.345"), Decimal(1)).toString(), QStringLiteral("-12.35"));
    // 1000 / 145.5 is 6.872..., which rounds to 6.87.
    EXPECT_EQ(ExchangeRate::fromDinar(Decimal(1000), d("145.5"))->toString(),
              QStringLiteral("6.87"));
    // A zero, negative or absent rate gives no amount rather than a division by it.
    EXPECT_EQ(ExchangeRate::fromDinar(Decimal(1000), Decimal(0)), std::nullopt);
    EXPECT_EQ(ExchangeRate::fromDinar(Decimal(1000), Decimal(-2)), std::nullopt);
    EXPECT_EQ(ExchangeRate::fromDinar(Decimal(1000), std::nullopt), std::nullopt);
}

TEST(ExchangeRateTest, ReadsOnlyPositiveRates) {
    // A null expectation means the text is refused. Plain spaces are dropped and a comma counts as
    // the decimal point, so "1 000,25" reads as 1000.25, but a no-break space is not accepted.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("0"), nullptr},          {QStringLiteral("-3"), nullptr},
        {QStringLiteral("1 000,25"), "1000.25"}, {QStringLiteral(" 145.5 "), "145.5"},
        {QStringLiteral("1\u00a0000"), nullptr}, {QStringLiteral("x"), nullptr},
    };
    for (const auto& [text, expected] : cases) {
        const auto value = ExchangeRate::parsePositive(text);
        if (expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << text.toStdString();
        } else {
            ASSERT_TRUE(value.has_value()) << text.toStdString();
            EXPECT_EQ(value->toString(), QString::fromLatin1(expected));
        }
    }
}

}  // namespace
}  // namespace kordavel
