/*
 * Checks how stamp duty is worked out for an amount, which dated version of the rules applies, and
 * how the settings are read and written. A StampDutySettings holds versions ordered by start date;
 * rulesAt picks one and its on() gives the duty. Reading never fails: settings that can't be used
 * as a whole become the legacy ones, while a single unreadable amount or date is replaced within
 * its version. Changes return new settings and leave the source as it was.
 */
#include "core/models/business/stamp_duty_settings.h"
#include "tests/support/model_values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::d;

// The start date is fixed because on() takes just an amount. A limit left out isn't applied.
StampDutyRules rules(QList<StampDutyBracket> brackets, std::optional<Decimal> exemptBelow = {},
                     std::optional<Decimal> minimum = {}, std::optional<Decimal> cap = {}) {
    return StampDutyRules({.from = QDate(2000, 1, 1),
                           .exemptBelow = std::move(exemptBelow),
                           .minimum = std::move(minimum),
                           .cap = std::move(cap),
                           .brackets = std::move(brackets)});
}

struct DutyCase {
    const char* name;
    StampDutyRules rules;
    const char* amount;
    const char* duty;
};

// The bracket with the highest start not above the amount gives the rate, and that rate applies to
// the whole amount. The minimum is applied next and the cap last, so the cap wins when the two
// conflict.
TEST(StampDutyTest, DutyOfAnAmount) {
    const StampDutyRules& legacy = StampDutyRules::legacy();
    const auto tiers = rules(
        {StampDutyBracket(0, 1), StampDutyBracket(30000, d("1.5")), StampDutyBracket(100000, 2)});
    // Legacy takes 1%, so 300000 gives 3000, cut to its cap of 2500. In the tiers, 29999.99 at 1%
    // is 299.9999, rounded to 300, and 30000 at 1.5% is 450; charging only the part above 30000 at
    // the higher rate would give 300. The exemption ends at its threshold: 299.99 is free and 300
    // pays 3. For 100 at 1% the duty of 1 is raised to a minimum of 5, or to 50 and then cut to a
    // cap of 20.
    const DutyCase cases[] = {
        {"legacy", legacy, "1000", "10"},
        {"legacy cap", legacy, "300000", "2500"},
        {"legacy rounding", legacy, "333.33", "3.33"},
        {"zero", legacy, "0", "0"},
        {"negative", legacy, "-50", "0"},
        {"first tier", tiers, "29999.99", "300"},
        {"second tier on the whole amount", tiers, "30000", "450"},
        {"third tier", tiers, "100000", "2000"},
        {"below the first bracket", rules({StampDutyBracket(1000, 1)}), "999", "0"},
        {"exempt", rules({StampDutyBracket(0, 1)}, Decimal(300)), "299.99", "0"},
        {"at the threshold", rules({StampDutyBracket(0, 1)}, Decimal(300)), "300", "3"},
        {"minimum", rules({StampDutyBracket(0, 1)}, {}, Decimal(5), Decimal(2500)), "100", "5"},
        {"cap below minimum", rules({StampDutyBracket(0, 1)}, {}, Decimal(50), Decimal(20)), "100",
         "20"},
        {"no brackets", rules({}), "1000", "0"},
        {"disabled",
         StampDutyRules(
             {.from = QDate(2000, 1, 1), .enabled = false, .brackets = {StampDutyBracket(0, 1)}}),
         "1000", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rules.on(d(c.amount)).toString(), QString::fromLatin1(c.duty)) << c.name;
}

TEST(StampDutyTest, VersionInForce) {
    const auto later = StampDutyRules(
        {.from = QDate(2025, 6, 1), .cap = Decimal(100), .brackets = {StampDutyBracket(0, 2)}});
    // Passed newest first on purpose: the settings sort their versions, so the oldest comes first.
    const StampDutySettings settings({later, StampDutyRules::legacy()});
    EXPECT_EQ(settings.versions().first().from(), QDate(2000, 1, 1));
    // A version starts at midnight of its date. One minute earlier the previous one still applies.
    EXPECT_EQ(settings.rulesAt(QDateTime(QDate(2025, 5, 31), QTime(23, 59))).from(),
              QDate(2000, 1, 1));
    EXPECT_EQ(settings.rulesAt(QDateTime(QDate(2025, 6, 1), QTime(0, 0))).from(),
              QDate(2025, 6, 1));
    const StampDutySettings single({later});
    // A date before the first version gets that first version, so there is always one to apply.
    EXPECT_EQ(single.rulesAt(QDateTime(QDate(2020, 1, 1), QTime(0, 0))).from(), QDate(2025, 6, 1));

    // The last remaining version can't be removed; the settings come back unchanged.
    EXPECT_EQ(single.withoutVersion(QDate(2025, 6, 1)), single);
    // A version with an existing start date replaces the old one, so there are still two and the
    // rate is now 3.
    const auto replaced = settings.withVersion(
        StampDutyRules({.from = QDate(2025, 6, 1), .brackets = {StampDutyBracket(0, 3)}}));
    ASSERT_EQ(replaced.versions().size(), 2);
    EXPECT_EQ(replaced.versions().last().brackets().first().rate(), Decimal(3));
    EXPECT_EQ(settings.withoutVersion(QDate(2025, 6, 1)).versions().size(), 1);
    // The time of day is ignored when looking for the version to remove.
    EXPECT_EQ(
        settings.withoutVersion(QDateTime(QDate(2025, 6, 1), QTime(15, 30))).versions().size(), 1);
}

TEST(StampDutyTest, UnreadableSettingsFallBackToLegacy) {
    // One bad entry is enough to discard everything: an enabled flag that isn't a boolean, or a
    // version or bracket that isn't an object. An empty list of versions counts as unusable too.
    const std::optional<QString> sources[] = {
        std::nullopt,
        QString(),
        QStringLiteral("[]"),
        QStringLiteral("{}"),
        QStringLiteral("{\"versions\":[]}"),
        QStringLiteral("not json"),
        QStringLiteral("{\"versions\":[{\"from\":\"2024-01-01\",\"enabled\":\"yes\"}]}"),
        QStringLiteral("{\"versions\":[1]}"),
        QStringLiteral("{\"versions\":{}}"),
        QStringLiteral("{\"versions\":[{\"brackets\":[\"x\"]}]}"),
        QStringLiteral("42"),
    };
    for (const auto& source : sources)
        EXPECT_EQ(StampDutySettings::parse(source), StampDutySettings::legacy())
            << source.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(StampDutyTest, ReadsVersionsLeniently) {
    // Problems inside a single field are tolerated. The time is cut off the date, a bracket
    // without a start begins at 0, a missing enabled means true, and an amount may be a number or
    // a string. The empty cap and the unreadable minimum become absent limits, not zero.
    const auto settings = StampDutySettings::parse(QStringLiteral(
        "{\"versions\":[{\"from\":\"2024-03-01T10:00:00Z\",\"brackets\":[{\"rate\":1}],"
        "\"cap\":\"\",\"minimum\":\"abc\",\"exempt_below\":250.5}]}"));
    ASSERT_EQ(settings.versions().size(), 1);
    const auto& version = settings.versions().first();
    EXPECT_EQ(version.from(), QDate(2024, 3, 1));
    EXPECT_TRUE(version.enabled());
    ASSERT_EQ(version.brackets().size(), 1);
    EXPECT_EQ(version.brackets().first(), StampDutyBracket(0, 1));
    EXPECT_EQ(version.cap(), std::nullopt);
    EXPECT_EQ(version.minimum(), std::nullopt);
    EXPECT_EQ(version.exemptBelow(), d("250.5"));

    // A date that can't be read becomes 2000-01-01, but the version is kept. It has no brackets,
    // so it is not the legacy rule set and charges nothing.
    const auto badDate =
        StampDutySettings::parse(QStringLiteral("{\"versions\":[{\"from\":\"soon\"}]}"));
    EXPECT_EQ(badDate.versions().first().from(), QDate(2000, 1, 1));
    EXPECT_TRUE(badDate.versions().first().brackets().isEmpty());
}

TEST(StampDutyTest, WritesTheStoredForm) {
    // The whole text is compared, so key order counts. Amounts are written as strings, and an
    // absent limit as null.
    EXPECT_EQ(StampDutySettings::legacy().toJsonString(),
              QStringLiteral("{\"versions\":[{\"from\":\"2000-01-01\",\"enabled\":true,"
                             "\"exempt_below\":null,\"minimum\":null,\"cap\":\"2500\","
                             "\"brackets\":[{\"from\":\"0\",\"rate\":\"1\"}]}]}"));
    // The brackets are given in the wrong order and written sorted by start. 300.50 loses its
    // trailing zero, yet the settings read back compare equal.
    const StampDutySettings settings(
        {StampDutyRules::legacy(), StampDutyRules({.from = QDate(2025, 6, 1),
                                                   .enabled = false,
                                                   .exemptBelow = d("300.50"),
                                                   .minimum = Decimal(5),
                                                   .brackets = {StampDutyBracket(30000, d("1.5")),
                                                                StampDutyBracket(0, 1)}})});
    const QString text = settings.toJsonString();
    EXPECT_EQ(StampDutySettings::parse(text), settings);
    EXPECT_TRUE(text.contains(QStringLiteral("\"exempt_below\":\"300.5\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\"brackets\":[{\"from\":\"0\",\"rate\":\"1\"},{\"from\":\"30000\",\"rate\":\"1.5\"}]")));
    // A decoded object reads the same as its text.
    EXPECT_EQ(StampDutySettings::parse(settings.toJson().toJsonValue()), settings);
}

}  // namespace
}  // namespace kordavel
