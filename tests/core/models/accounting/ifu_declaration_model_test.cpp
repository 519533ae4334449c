/*
 * Checks the arithmetic of the IFU declaration, the G50, the financial statements and the
 * dashboard trends. The models are built straight from their fields, and the results are worked
 * out from those on request. Many results are compared as text, which shows that amounts stay
 * exact decimals and where digits are cut.
 */
#include "core/models/accounting/ifu_declaration_model.h"
#include "core/models/accounting/dashboard_models.h"
#include "core/models/accounting/financial_statement_models.h"
#include "core/models/accounting/g50_declaration_model.h"
#include "tests/support/label_translations.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

// Text keeps an amount such as 1234567.89 exact, which a double could not.
Decimal d(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// The forecast is the base of g12Tax and the turnover that of g12BisTax; the turnover is also what
// is held against the threshold. The minimum tax is 10000 throughout.
IfuDeclarationModel declaration(IfuActivity activity, const char* forecast, const char* turnover,
                                const char* threshold = "8000000") {
    return IfuDeclarationModel({.year = 2025,
                                .activity = activity,
                                .threshold = d(threshold),
                                .minimumTax = Decimal(10000),
                                .previousTurnover = Decimal(0),
                                .forecastTurnover = d(forecast),
                                .turnover = d(turnover),
                                .charges = Decimal(0)});
}

TEST(IfuDeclarationTest, RatesAndDefaults) {
    EXPECT_EQ(ifuRatePercent(IfuActivity::goods), Decimal(5));
    EXPECT_EQ(ifuRatePercent(IfuActivity::services), Decimal(12));
    EXPECT_EQ(ifuRatePercent(IfuActivity::autoEntrepreneur), d("0.5"));
    EXPECT_EQ(ifuDefaultThreshold(IfuActivity::goods), Decimal(8000000));
    EXPECT_EQ(ifuDefaultThreshold(IfuActivity::autoEntrepreneur), Decimal(5000000));
    EXPECT_EQ(ifuDefaultMinimumTax(), Decimal(10000));
}

struct TaxCase {
    IfuActivity activity;
    const char* base;
    const char* tax;
    // Whether the minimum takes the place of the computed tax.
    bool minimum;
};

TEST(IfuDeclarationTest, TaxWithItsMinimum) {
    // 12 % of 50000 is 6000, raised to the minimum of 10000, while 12 % of 100000 is 12000 and
    // stands. At 0.5 %, 12345678.9 gives 61728.3945, with no rounding to two decimals.
    const TaxCase cases[] = {
        {IfuActivity::services, "50000", "10000", true},
        {IfuActivity::services, "100000", "12000", false},
        {IfuActivity::autoEntrepreneur, "1234567.89", "10000", true},
        {IfuActivity::autoEntrepreneur, "12345678.9", "61728.3945", false},
        {IfuActivity::goods, "3000000", "150000", false},
    };
    for (const auto& c : cases) {
        // Both turnovers can be zero, since taxOn and minimumApplies work on the base they are
        // given.
        const auto model = declaration(c.activity, "0", "0");
        EXPECT_EQ(model.taxOn(d(c.base)).toString(), QString::fromLatin1(c.tax)) << c.base;
        EXPECT_EQ(model.minimumApplies(d(c.base)), c.minimum) << c.base;
    }
    // Unrounded below the minimum as well.
    const IfuDeclarationModel low(
        {.year = 2025, .activity = IfuActivity::autoEntrepreneur, .minimumTax = Decimal(0)});
    EXPECT_EQ(low.taxOn(d("1234567.89")).toString(), QStringLiteral("6172.83945"));
}

TEST(IfuDeclarationTest, FinalReturnAndSchedule) {
    // The schedule's labels depend on the language, so French has to be set before they are
    // compared.
    test::ScopedLabelLanguage french{QStringLiteral("fr")};
    // At 5 % the forecast gives 150000 and the final turnover 200000, which leaves a complement of
    // 50000.
    const auto model = declaration(IfuActivity::goods, "3000000", "4000000");
    EXPECT_EQ(model.g12Tax(), Decimal(150000));
    EXPECT_EQ(model.g12BisTax(), Decimal(200000));
    EXPECT_EQ(model.complement(), Decimal(50000));
    // Three payments of 50, 25 and 25 %: of 150000 that is 75000, then 37500 twice.
    const auto schedule = model.g12Schedule();
    ASSERT_EQ(schedule.size(), 3);
    EXPECT_EQ(schedule[0].amount(), Decimal(75000));
    EXPECT_EQ(schedule[0].from(), QDate(2025, 1, 1));
    EXPECT_EQ(schedule[0].to(), QDate(2025, 6, 30));
    EXPECT_EQ(schedule[0].label(), QStringLiteral("À la déclaration (50 %)"));
    EXPECT_EQ(schedule[1].amount(), Decimal(37500));
    EXPECT_EQ(schedule[1].from(), QDate(2025, 9, 1));
    EXPECT_EQ(schedule[1].to(), QDate(2025, 9, 15));
    EXPECT_EQ(schedule[2].label(), QStringLiteral("3e versement (25 %)"));
    EXPECT_EQ(schedule[2].to(), QDate(2025, 12, 15));
    EXPECT_EQ(model.g12Deadline(), QDate(2025, 6, 30));
    // The final return falls in January of the year after the declared one.
    EXPECT_EQ(model.g12BisDeadline(), QDate(2026, 1, 20));

    // The final tax is 50000 below the forecast one; the complement stops at zero and does not
    // turn negative.
    EXPECT_EQ(declaration(IfuActivity::goods, "4000000", "3000000").complement(), Decimal(0));

    // g12Tax 10000.10: quarter 2500.025, kept exact.
    const auto odd = declaration(IfuActivity::goods, "200002", "0");
    // 5 % of 200002 is just above the minimum, so the rate decides and leaves an odd amount to
    // divide.
    EXPECT_EQ(odd.g12Tax().toString(), QStringLiteral("10000.1"));
    const auto oddSchedule = odd.g12Schedule();
    EXPECT_EQ(oddSchedule[0].amount().toString(), QStringLiteral("5000.05"));
    EXPECT_EQ(oddSchedule[1].amount().toString(), QStringLiteral("2500.025"));
    // The parts must add up to the tax exactly: 5000.05 and twice 2500.025 make 10000.1.
    EXPECT_EQ(oddSchedule[0].amount() + oddSchedule[1].amount() + oddSchedule[2].amount(),
              odd.g12Tax());
}

TEST(IfuDeclarationTest, ThresholdUsage) {
    struct Case {
        const char* turnover;
        const char* threshold;
        double usage;
        bool warning, exceeded;
    };
    // The warning starts at 0.8 itself, but the threshold is exceeded only beyond it: 8000000 of
    // 8000000 is not yet too much. With a threshold of 0 the usage is 0, with no division, though
    // a turnover of 100 still exceeds it.
    const Case cases[] = {
        {"6400000", "8000000", 0.8, true, false},
        {"6399999.99", "8000000", 0.79999999875, false, false},
        {"8000000", "8000000", 1.0, true, false},
        {"8000000.01", "8000000", 1.00000000125, true, true},
        {"100", "0", 0.0, false, true},
        {"0", "0", 0.0, false, false},
    };
    for (const auto& c : cases) {
        const auto model = declaration(IfuActivity::goods, "0", c.turnover, c.threshold);
        EXPECT_DOUBLE_EQ(model.thresholdUsage(), c.usage) << c.turnover;
        EXPECT_EQ(model.thresholdWarning(), c.warning) << c.turnover;
        EXPECT_EQ(model.thresholdExceeded(), c.exceeded) << c.turnover;
    }
}

TEST(StatementModelsTest, Totals) {
    // The total is 0 + 10 + 20 + 30 + 4.5; the credit of 500 carried over is not taken off.
    const G50DeclarationModel g50({.vatDue = 0,
                                   .vatCreditCarry = 500,
                                   .tap = 10,
                                   .irg = 20,
                                   .ibs = 30,
                                   .stampDuty = d("4.5")});
    EXPECT_EQ(g50.totalAPayer().toString(), QStringLiteral("64.5"));

    const BalanceSheetModel sheet({BalanceSheetLineModel(QStringLiteral("a"), 10),
                                   BalanceSheetLineModel(QStringLiteral("b"), d("0.5"))},
                                  {});
    EXPECT_EQ(sheet.totalActif().toString(), QStringLiteral("10.5"));
    EXPECT_EQ(sheet.totalPassif(), Decimal(0));
    // The result is the second argument less the first, 80 - 100, whereas the balance in the next
    // check is the first less the second, 5 - 8.
    EXPECT_EQ(IncomeStatementModel(100, 80).resultatNet(), Decimal(-20));
    EXPECT_EQ(TrialBalanceRowModel(QStringLiteral("411"), QString(), 5, 8).balance(), Decimal(-3));
    EXPECT_EQ(IfuRegisterModel(2025, true, {}).total(), Decimal(0));
}

TEST(StatementModelsTest, Trends) {
    // The second argument decides the direction, not the sign of the first: without it even -5
    // counts as up.
    EXPECT_TRUE(TrendModel(Decimal(-5)).isUp());
    EXPECT_FALSE(TrendModel(Decimal(5), Decimal(-1)).isUp());
    // There is no percentage of a previous value of zero, so the change is absent.
    EXPECT_EQ(TrendModel::between(50, 0).changePct(), std::nullopt);
    EXPECT_EQ(TrendModel::between(150, 100).changePct(), Decimal(50));
    // From 3 to 1 is -66.666... %, cut after two decimals and not rounded to -66.67.
    EXPECT_EQ(TrendModel::between(1, 3).changePct()->toString(), QStringLiteral("-66.66"));
    EXPECT_EQ(DashboardSummaryModel({}), DashboardSummaryModel({}));
    EXPECT_FALSE(DashboardSummaryModel({.lowStockCount = 1}) == DashboardSummaryModel({}));
}

}  // namespace
}  // namespace kordavel
