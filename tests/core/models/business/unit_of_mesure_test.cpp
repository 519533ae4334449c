/*
 * Checks conversion between units of measure and the text form of quantities. Units belong to
 * kinds, and a conversion stays within one kind or throws IncompatibleUnitsException carrying both
 * units. Conversion results are exact, whereas formatQuantity rounds for display and parseQuantity
 * accepts what a user may type.
 */
#include "core/models/business/unit_of_mesure.h"
#include "core/models/errors/model_errors.h"
#include "tests/support/label_translations.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::d;

struct ConversionCase {
    const char* quantity;
    UnitOfMesure from;
    UnitOfMesure to;
    const char* expected;
};

TEST(UnitOfMesureTest, ConvertsExactlyWithinAKind) {
    using U = UnitOfMesure;
    // One qx is 100 kg, so 2 qx give 200 kg and 1 g is 0.00001 qx. Nothing is rounded, not even at
    // twelve decimals in the last row.
    const ConversionCase cases[] = {
        {"1.5", U::kg, U::g, "1500"},    {"250", U::g, U::kg, "0.25"},
        {"2", U::qx, U::kg, "200"},      {"1", U::g, U::qx, "0.00001"},
        {"1", U::qx, U::g, "100000"},    {"3", U::m, U::cm, "300"},
        {"1", U::ml, U::litre, "0.001"}, {"0.0000001", U::g, U::qx, "0.000000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertUnitOfMesure(d(c.quantity), c.from, c.to).toString(),
                  QString::fromLatin1(c.expected))
            << c.quantity << " " << enumName(c.from).toStdString();
    }
    // Converting a unit to itself still strips trailing zeros, so 3.000 comes back with scale 0.
    EXPECT_EQ(convertUnitOfMesure(d("3.000"), U::kg, U::kg).scale(), 0);
}

TEST(UnitOfMesureTest, RefusesUnitsOfDifferentKinds) {
    // The message compared below is translated text, so the language has to be fixed first.
    test::ScopedLabelLanguage english{QStringLiteral("en")};
    using U = UnitOfMesure;
    // A plain unit is a kind of its own and converts neither to a mass nor from a length.
    for (auto [from, to] : {std::pair{U::kg, U::litre}, {U::unit, U::g}, {U::cm, U::unit}}) {
        try {
            convertUnitOfMesure(Decimal(1), from, to);
            ADD_FAILURE() << "converted";
        } catch (const IncompatibleUnitsException& e) {
            EXPECT_EQ(e.from(), from);
            EXPECT_EQ(e.to(), to);
        }
    }
    // The loop above already proves that this pair throws; this block looks at the wording.
    try {
        convertUnitOfMesure(Decimal(1), U::kg, U::litre);
    } catch (const IncompatibleUnitsException& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Can't convert kg to litre: they're different kinds of measurement."));
    }
}

TEST(UnitOfMesureTest, CompatibleUnitsInTableOrder) {
    using U = UnitOfMesure;
    // The list includes the unit asked for and keeps one fixed order, whichever unit of the kind
    // is passed.
    const QList<U> mass{U::kg, U::g, U::qx};
    EXPECT_EQ(compatibleUnitsFor(U::qx), mass);
    EXPECT_EQ(compatibleUnitsFor(U::g), mass);
    EXPECT_EQ(compatibleUnitsFor(U::cm), (QList<U>{U::m, U::cm}));
    EXPECT_EQ(compatibleUnitsFor(U::ml), (QList<U>{U::litre, U::ml}));
    EXPECT_EQ(compatibleUnitsFor(U::unit), QList<U>{U::unit});
}

TEST(UnitOfMesureTest, QuantityTextBothWays) {
    // At most three decimals, with halves rounded away from zero on both sides: 0.0005 becomes
    // 0.001 and -0.0005 becomes -0.001.
    const std::pair<const char*, const char*> formats[] = {
        {"0.0005", "0.001"}, {"-0.0005", "-0.001"}, {"0", "0"},
        {"2.5", "2.5"},      {"1.23456", "1.235"},  {"10", "10"},
    };
    for (auto [value, text] : formats)
        EXPECT_EQ(formatQuantity(d(value)), QString::fromLatin1(text)) << value;

    // Ordinary and no-break spaces are dropped and a comma serves as the decimal point. A comma
    // together with a point is refused, not guessed at. A null expectation means that no value is
    // returned.
    const std::pair<QString, const char*> reads[] = {
        {QStringLiteral(" 1 234,5 "), "1234.5"}, {QStringLiteral("2 000,5"), "2000.5"},
        {QStringLiteral("2\u00a0000"), "2000"},  {QStringLiteral("1e3"), "1000"},
        {QStringLiteral("abc"), nullptr},        {QString(), nullptr},
        {QStringLiteral("1,000.5"), nullptr},
    };
    for (const auto& [text, expected] : reads) {
        const auto value = parseQuantity(text);
        if (expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << text.toStdString();
        } else {
            // Stops the test here if there is no value, because the next line dereferences it.
            ASSERT_TRUE(value.has_value()) << text.toStdString();
            EXPECT_EQ(value->toString(), QString::fromLatin1(expected));
        }
    }
}

}  // namespace
}  // namespace kordavel
