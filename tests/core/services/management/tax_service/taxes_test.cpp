/*
 * Checks tax rules from the arithmetic up to the service that reads them from the database. A rule
 * is either one rate or a set of ranges; it is built from a class name and a JSON text, and can be
 * written back in the same form. The service tests add rows with sound, missing and unreadable
 * rules, then compare what is returned with how the failures are worded. A missing rule leaves a
 * usable tax without a rule, while an unreadable one fails the whole call.
 */
#include "core/errors/app_exception.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/management/tax_service/taxes/fixed_tax.h"
#include "core/services/management/tax_service/taxes/progressive_tax.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// Builds ranges from a start and a rate alone, leaving the end open, so a base belongs to the
// range with the highest start it reaches.
ProgressiveTax rangesOf(QList<std::pair<const char*, const char*>> ranges) {
    QList<TaxRrang> list;
    for (const auto& [start, rate] : ranges) list << TaxRrang(d(start), std::nullopt, d(rate));
    return ProgressiveTax(std::move(list));
}

TEST(TaxRulesTest, FixedAndProgressiveRulesOnABase) {
    struct Case {
        const char* name;
        std::shared_ptr<const BusinessTax> rule;
        const char* base;
        const char* tax;
    };
    const auto fixed = [](const char* rate) { return std::make_shared<FixedTax>(d(rate)); };
    // Given in descending order on purpose: the ranges must be sorted by start for the lookup,
    // which the last check of this test confirms.
    const auto steps = std::make_shared<ProgressiveTax>(rangesOf({{"1000", "10"}, {"0", "5"}}));
    const auto fromFiveHundred = std::make_shared<ProgressiveTax>(rangesOf({{"500", "3"}}));
    // The rate of the range reached applies to the whole base, not to the slice above its start:
    // 1000 gives 10 %, 100, while 999.99 at 5 % is 49.9995 and rounds to 50. A start belongs to
    // its range, so 500 at 3 % gives 15. A negative base mirrors the tax under a fixed rate but
    // gives 0 under ranges.
    const Case cases[] = {
        {"19 % of 100", fixed("19"), "100", "19"},
        {"19 % of 33.33 rounds 6.3327", fixed("19"), "33.33", "6.33"},
        {"9 % of 0.05 rounds to nothing", fixed("9"), "0.05", "0"},
        {"half a cent rounds away from zero", fixed("10"), "0.05", "0.01"},
        {"a negative base", fixed("19"), "-100", "-19"},
        {"below the second range", steps, "999.99", "50"},
        {"the second range on the whole base", steps, "1000", "100"},
        {"a zero base", steps, "0", "0"},
        {"a negative base is no tax", steps, "-10", "0"},
        {"below every range", fromFiveHundred, "400", "0"},
        {"from the only range", fromFiveHundred, "500", "15"},
    };
    // Results are compared as text, so the form counts too: "50", without trailing zeros.
    for (const Case& c : cases)
        EXPECT_EQ(c.rule->apply(d(c.base)).toString(), QString::fromLatin1(c.tax)) << c.name;
    EXPECT_EQ(fixed("9")->fixedRate(), d("9"));
    // With several ranges there is no single rate to report.
    EXPECT_EQ(steps->fixedRate(), std::nullopt);
    EXPECT_EQ(steps->ranges().first().start(), d("0"));
}

// The stored rule: decimals are texts, "end" may be absent or null; anything else is a reading
// error, and an unknown class or no data is no rule. Written back, the same keys.
TEST(TaxRulesTest, TheStoredRuleIsReadStrictly) {
    struct Case {
        const char* calculator;
        const char* data;     // nullptr: none
        const char* outcome;  // "fixed", "progressive", "none" or "error"
    };
    // The data is parsed before the class is looked at: text that isn't JSON fails even for an
    // unknown class, while readable data for that class gives no rule. An empty list of ranges is
    // still a rule, but a range without a start is an error. A number in place of a text is
    // refused, even for a rate as simple as 19.
    const Case cases[] = {
        {"fixed_tax", R"({"value":"19"})", "fixed"},
        {"progressive_tax",
         R"({"ranges":[{"start":"0","end":"1000","pourcentage":"5"},{"start":"1000","pourcentage":"10"},{"start":"5000","end":null,"pourcentage":"12.5"}]})",
         "progressive"},
        {"progressive_tax", R"({"ranges":[]})", "progressive"},
        {"other_tax", R"({"value":"19"})", "none"},
        {"fixed_tax", nullptr, "none"},
        {"fixed_tax", "", "none"},
        {"fixed_tax", R"({"value":19})", "error"},
        {"fixed_tax", R"({"rate":"19"})", "error"},
        {"fixed_tax", R"({"value":"19%"})", "error"},
        {"fixed_tax", R"(["19"])", "error"},
        {"fixed_tax", "not json", "error"},
        {"other_tax", "not json", "error"},
        {"progressive_tax", R"({"value":"19"})", "error"},
        {"progressive_tax", R"({"ranges":[{"pourcentage":"5"}]})", "error"},
        {"progressive_tax", R"({"ranges":[{"start":"0","pourcentage":5}]})", "error"},
        {"progressive_tax", R"({"ranges":[{"start":"0","end":1000,"pourcentage":"5"}]})", "error"},
        {"progressive_tax", R"({"ranges":["0"]})", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calculator) + " " + (c.data ? c.data : "(none)"));
        // Keeps absent data apart from an empty text; both are passed on as they are and both must
        // give no rule.
        const std::optional<QString> data =
            c.data ? std::optional<QString>(QString::fromLatin1(c.data)) : std::nullopt;
        const QString outcome = QString::fromLatin1(c.outcome);
        if (outcome == "error") {
            EXPECT_THROW(business_tax::loadData(QString::fromLatin1(c.calculator), data),
                         AppException);
            continue;
        }
        const auto rule = business_tax::loadData(QString::fromLatin1(c.calculator), data);
        if (outcome == "none") {
            EXPECT_EQ(rule, nullptr);
            continue;
        }
        ASSERT_NE(rule, nullptr);
        // Written back and read again, the same rule in the same form.
        QString written;
        if (outcome == "fixed") {
            // The cast checks that the class name led to the right kind of rule, and gives access
            // to the concrete type's own JSON form.
            const auto* fixed = dynamic_cast<const FixedTax*>(rule.get());
            ASSERT_NE(fixed, nullptr);
            written = fixed->toJson().toJsonString();
        } else {
            const auto* progressive = dynamic_cast<const ProgressiveTax*>(rule.get());
            ASSERT_NE(progressive, nullptr);
            written = progressive->toJson().toJsonString();
        }
        const auto again = business_tax::loadData(QString::fromLatin1(c.calculator), written);
        // Equality is tested by effect, on a base that falls in the highest range: 12.5 % of
        // 12345.67 is 1543.20875, so 1543.21 on both sides.
        EXPECT_EQ(again->apply(d("12345.67")), rule->apply(d("12345.67")));
        // The fixed rule must also come back letter for letter.
        if (outcome == "fixed") {
            EXPECT_EQ(written, QString::fromLatin1(c.data));
        }
    }
    // The open end stays written as null, and the rate loses its trailing zero: 10.50 becomes
    // 10.5.
    const auto ranges = ProgressiveTax::fromJson(
        test::object(R"({"ranges":[{"start":"1000","end":null,"pourcentage":"10.50"}]})"));
    EXPECT_EQ(ranges.toJson().toJsonString(),
              R"({"ranges":[{"start":"1000","end":null,"pourcentage":"10.5"}]})");
}

class TaxServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // Inserts a tax and returns its id. A null pointer is stored as SQL NULL, which the tests need
    // to tell a missing class or missing data from an empty text.
    qint64 addTax(const char* name, const char* type, const char* calculator, const char* data) {
        return await(db().insert(
            "INSERT INTO \"Tax\" (\"Name\", \"Description\", \"TaxType\", \"Calculator_class\", "
            "\"Data\") VALUES (?, 'added', ?, ?, ?)",
            QString::fromLatin1(name), QString::fromLatin1(type),
            calculator ? std::optional<QString>(QString::fromLatin1(calculator)) : std::nullopt,
            data ? std::optional<QString>(QString::fromLatin1(data)) : std::nullopt));
    }
    // Catches only the application's exception type, so an error of another kind escapes and fails
    // the test instead of passing as a message.
    QString failure(QCoro::Task<TaxModel> task) {
        try {
            await(std::move(task));
        } catch (const AppException& error) {
            return error.message();
        }
        return "no failure";
    }

    TaxServiceImpl taxes{service};
};

TEST_F(TaxServiceTest, GetTaxReadsTheRowWithItsRule) {
    // This row is not inserted by the test: it comes with the fixture's database.
    const TaxModel vat = await(taxes.getTax(1));
    EXPECT_EQ(vat.name(), "TVA_19");
    EXPECT_EQ(vat.description(), "TVA au taux normal de 19 %");
    ASSERT_NE(vat.tax(), nullptr);
    EXPECT_EQ(vat.tax()->fixedRate(), d("19"));

    // An unknown class or absent data doesn't prevent reading the tax; it comes back with no rule
    // attached.
    const qint64 ruleless = addTax("ECO", "others", "other_tax", R"({"value":"1"})");
    EXPECT_EQ(await(taxes.getTax(ruleless)).tax(), nullptr);
    const qint64 noData = addTax("ECO", "others", "fixed_tax", nullptr);
    EXPECT_EQ(await(taxes.getTax(noData)).tax(), nullptr);

    EXPECT_EQ(failure(taxes.getTax(999)), "Failed to get tax: Exception: No tax with id 999");
    // A missing class is treated more strictly than an unknown one: it fails the call, and the
    // message names the tax.
    const qint64 noClass = addTax("ECO", "others", nullptr, R"({"value":"1"})");
    EXPECT_EQ(failure(taxes.getTax(noClass)),
              QStringLiteral("Failed to get tax: Exception: The tax %1 has no calculator class")
                  .arg(noClass));
    const qint64 emptyClass = addTax("ECO", "others", "", R"({"value":"1"})");
    EXPECT_TRUE(failure(taxes.getTax(emptyClass)).startsWith("Failed to get tax: Exception: "));
    const qint64 unreadable = addTax("ECO", "others", "fixed_tax", R"({"value":1})");
    EXPECT_TRUE(failure(taxes.getTax(unreadable)).startsWith("Failed to get tax: "));
    // Data that can't be read keeps the wording of its own error, without the "Exception: " part
    // found in the failures above.
    EXPECT_FALSE(failure(taxes.getTax(unreadable)).contains("Exception: "));
}

// The first page only, in ascending id, with the count of all the taxes of the type.
TEST_F(TaxServiceTest, ListTaxesGivesTheFirstPageAndTheCount) {
    // Thirteen added to the two selling taxes already in the database make 15, more than one page
    // of 10.
    for (int i = 0; i < 13; ++i) addTax("SALE", "selling", "fixed_tax", R"({"value":"7"})");
    const qint64 all =
        await(db().select("SELECT count(*) AS n FROM \"Tax\"")).value(0).value("n").toLongLong();
    struct Case {
        TaxListRequest request;
        int items;
        int total;
    };
    // The total doesn't depend on the page size: a page of 10 still reports 15. Without a type all
    // taxes count, and an empty request uses a page size of 10.
    const Case cases[] = {
        {{.pageSize = 10, .taxType = TaxType::selling}, 10, 15},
        {{.pageSize = 100, .taxType = TaxType::selling}, 15, 15},
        {{.pageSize = 100}, int(all), int(all)},
        {{.pageSize = 3, .taxType = TaxType::others}, 3, int(all) - 15},
        {{}, 10, int(all)},
    };
    for (const Case& c : cases) {
        const Pagination<TaxModel> page = await(taxes.listTaxes(c.request));
        EXPECT_EQ(page.items().size(), c.items);
        EXPECT_EQ(page.page(), 1);
        EXPECT_EQ(page.pageSize(), c.request.pageSize);
        EXPECT_EQ(page.total(), c.total);
        // Each id must be greater than the one before, which also rules out duplicates.
        for (qsizetype i = 1; i < page.items().size(); ++i)
            EXPECT_LT(page.items()[i - 1].id(), page.items()[i].id());
    }
    EXPECT_EQ(await(taxes.listTaxes({.taxType = TaxType::selling})).items().first().name(),
              "TVA_19");

    // The broken row has the highest id, so the page must be large enough to reach it. One
    // unreadable rule then fails the whole list; the row is not skipped.
    addTax("BROKEN", "selling", "fixed_tax", R"({"value":}")");
    try {
        await(taxes.listTaxes({.pageSize = 100}));
        ADD_FAILURE() << "listed";
    } catch (const AppException& error) {
        EXPECT_TRUE(error.message().startsWith("Failed to list taxes: ")) << error.what();
    }
}

}  // namespace
