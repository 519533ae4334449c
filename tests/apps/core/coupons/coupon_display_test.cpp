/*
 * Checks how coupons are put into words, colours and a usage bar, mostly with tables of input and
 * expected output. The coupons are built in memory and handed straight to the display functions or
 * to the bar, so no window is shown. The bar takes the current time as an argument, and the
 * colours follow the global dark mode, which has to be light again when a test ends.
 */
#include "apps/core/coupons/coupon_display.h"
#include "apps/core/coupons/coupon_detail_view.h"
#include "core/helpers/theme/app_colors.h"
#include "tests/apps/core/coupons/coupon_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CouponDisplayTest : public CouponFixture {};

// Builds a ten percent coupon with no dates, so only the limit, the uses and the active flag can
// influence its state. An empty limit means unlimited, which is not the same as a limit of 0.
CouponModel model(std::optional<qint64> limit, int redeemed, int pending = 0, bool active = true) {
    CouponData row;
    row.id = 1;
    row.name = QStringLiteral("Promo");
    row.percent = Decimal(10);
    row.scope = QStringLiteral("all");
    row.usageLimit = limit;
    row.active = active;
    CouponModel::Usage usage;
    usage.redeemed = redeemed;
    usage.pending = pending;
    return CouponModel(row, usage);
}

TEST_F(CouponDisplayTest, TextFormats) {
    // Amounts are rounded to two decimals with halves going away from zero: 0.005 gives 0,01 and
    // -2.345 gives -2,35. The thousands separator and the space before DA are non-breaking
    // characters, so an ordinary space would fail.
    const QList<std::pair<const char*, const char*>> money{{"1234.5", "1\u202F234,50\u00A0DA"},
                                                           {"0.005", "0,01\u00A0DA"},
                                                           {"0", "0,00\u00A0DA"},
                                                           {"-2.345", "-2,35\u00A0DA"}};
    for (const auto& [value, text] : money)
        EXPECT_EQ(couponMoney(Decimal::parse(QString::fromLatin1(value))), text) << value;
    // Percentages keep the decimal point, unlike amounts, which use a comma.
    EXPECT_EQ(couponPercent(Decimal::parse(QStringLiteral("12.5"))), "12.5 %");
    EXPECT_EQ(couponDate(std::nullopt), "—");
    EXPECT_EQ(couponDate(QDateTime(QDate(2026, 7, 1), QTime(23, 59))), "01/07/2026 23:59");

    CouponData row;
    row.name = QStringLiteral("X");
    // Captures the row by reference and builds a new model at each call, so the dates set between
    // the checks are taken into account.
    const auto validity = [&row] { return couponValidity(CouponModel(row, CouponModel::Usage())); };
    EXPECT_EQ(validity(), translate(QStringLiteral("coupon.validity_always")));
    // An end at midnight is written with its time, as 00:00, and not reduced to a date.
    row.expiresAt = QDateTime(QDate(2026, 7, 1), QTime(0, 0));
    EXPECT_EQ(validity(),
              translate(QStringLiteral("coupon.validity_until"),
                        {{QStringLiteral("until"), QStringLiteral("01/07/2026 00:00")}}));
    row.startsAt = QDateTime(QDate(2026, 6, 1), QTime(8, 0));
    EXPECT_EQ(validity(),
              translate(QStringLiteral("coupon.validity_between"),
                        {{QStringLiteral("from"), QStringLiteral("01/06/2026 08:00")},
                         {QStringLiteral("until"), QStringLiteral("01/07/2026 00:00")}}));
}

// Each state and status in its colour, light and dark; expired and inactive swap their greys.
TEST_F(CouponDisplayTest, StatesAndStatusesHaveTheirColoursInBothThemes) {
    // The colour is a function, not a value, so the same row can be evaluated once in light mode
    // and again after the switch to dark.
    struct Case {
        std::function<QColor()> colour;
        QRgb light;
        QRgb dark;
    };
    const QList<Case> cases{
        {[] { return couponStateColour(CouponState::active); }, 0xFF16A34A, 0xFF22C55E},
        {[] { return couponStateColour(CouponState::inactive); }, 0xFF6B7280, 0xFF9CA3AF},
        {[] { return couponStateColour(CouponState::scheduled); }, 0xFF7C3AED, 0xFFA78BFA},
        {[] { return couponStateColour(CouponState::expired); }, 0xFF9CA3AF, 0xFF6B7280},
        {[] { return couponStateColour(CouponState::exhausted); }, 0xFFDC2626, 0xFFF87171},
        {[] { return couponStatusColour(CouponRedemptionStatus::pending); }, 0xFFF59E0B,
         0xFFFBBF24},
        {[] { return couponStatusColour(CouponRedemptionStatus::redeemed); }, 0xFF16A34A,
         0xFF22C55E},
        {[] { return couponStatusColour(CouponRedemptionStatus::released); }, 0xFF6B7280,
         0xFF9CA3AF},
        {[] { return couponStatusColour(CouponRedemptionStatus::reversed); }, 0xFFDC2626,
         0xFFF87171},
    };
    for (int i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].colour().rgba(), cases[i].light) << i;
    AppColors::setDarkMode(true);
    for (int i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].colour().rgba(), cases[i].dark) << i;
    // Dark mode is global and would leak into later tests. The loops use EXPECT, so a wrong colour
    // does not skip this line.
    AppColors::setDarkMode(false);
    EXPECT_EQ(couponStateLabel(CouponState::exhausted),
              translate(QStringLiteral("enum.coupon_state.exhausted")));
}

// The usage bar: uses against the limit, full beyond it, empty for a limit of 0, none without
// a limit; red when exhausted, amber near the limit, indigo otherwise.
TEST_F(CouponDisplayTest, TheUsageBarFillsToTheUsesAgainstTheLimit) {
    const QDateTime now = seams.clock.now();
    struct Case {
        CouponModel coupon;
        // Empty when the coupon has no limit, as there is nothing to measure against.
        std::optional<double> fill;
        QString text;
        QColor colour;
    };
    // Pending uses count towards the limit: 4 redeemed and 5 pending out of 10 fill 0.9 and turn
    // the bar amber. Twelve out of 10 stops at 1.0, and a limit of 0 gives 0.0 with no division.
    // Without a limit the text shows the 7 redeemed, not the total of 9.
    const QList<Case> cases{
        {model(0, 3), 0.0, QStringLiteral("3 / 0"), AppColors::danger()},
        {model(10, 12), 1.0, QStringLiteral("12 / 10"), AppColors::danger()},
        {model(10, 4, 5), 0.9, QStringLiteral("9 / 10"), AppColors::warning()},
        {model(10, 2), 0.2, QStringLiteral("2 / 10"), AppColors::primary()},
        {model(std::nullopt, 7, 2), std::nullopt, QStringLiteral("7"), AppColors::primary()},
    };
    for (const Case& c : cases) {
        CouponUsageBar bar(c.coupon, now);
        EXPECT_EQ(bar.fill(), c.fill) << c.text.toStdString();
        // Only the count is compared, so the bar may add other words around it.
        EXPECT_TRUE(bar.text().contains(c.text)) << bar.text().toStdString();
        EXPECT_EQ(bar.fillColour(), c.colour) << c.text.toStdString();
    }
}

// A history line: the UTC time in local time, the entry's status (or the use's) and the reason.
TEST_F(CouponDisplayTest, HistoryLinesReadTheirTimeAsUtc) {
    const QString paid = translate(QStringLiteral("coupon.reason.paid"));
    const QString redeemed = couponStatusLabel(CouponRedemptionStatus::redeemed);
    const QString pending = couponStatusLabel(CouponRedemptionStatus::pending);
    // Converted with the machine's own time zone, so the expected text holds wherever the test
    // runs.
    const QString local = QDateTime(QDate(2026, 6, 10), QTime(9, 0), Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    struct Case {
        QJsonObject entry;
        QString line;
    };
    // Only a time without a zone is accepted, with or without milliseconds; a missing one, or one
    // ending in Z or an offset, shows a dash. An unknown status falls back to the status of the
    // use, here pending, and the parentheses appear only with a reason.
    const QList<Case> cases{
        {{{"at", "2026-06-10T09:00:00"}, {"status", "redeemed"}, {"reason", "paid"}},
         local + " · " + redeemed + " (" + paid + ")"},
        {{{"at", "2026-06-10T09:00:00.000"}, {"status", "nothing"}}, local + " · " + pending},
        {{{"status", "redeemed"}}, "— · " + redeemed},
        {{{"at", "2026-06-10T09:00:00+01:00"}, {"status", "redeemed"}}, "— · " + redeemed},
        {{{"at", "2026-06-10T09:00:00Z"}, {"status", "redeemed"}}, "— · " + redeemed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(couponHistoryLine(c.entry, CouponRedemptionStatus::pending), c.line)
            << c.line.toStdString();
}

}  // namespace
