/*
 * Checks how CompanyModel is read from a back-end JSON object, written back, copied and asked for
 * its tax figures. Reading tests pass JSON text through the object helper into fromRemoteJson and
 * look at the getters; writing tests start from a designated initializer and compare the exact
 * bytes of toRemoteJson. A field that was not given is std::nullopt, which is kept apart from one
 * given as an empty text. The tests share no state and can run in any order.
 */
#include "core/models/company/company_model.h"
#include "core/models/errors/model_errors.h"
#include "tests/support/model_values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::object;

TEST(CompanyModelTest, ReadsTheBackEndObject) {
    const auto company = CompanyModel::fromRemoteJson(object(
        R"({"id":4,"nif":"123","company_name":"Sarl X","code":"C1","activity_category":"store",)"
        R"("currency_symbol":"DA","tax_regime":"ifu","ifu_activity":"services",)"
        R"("ifu_threshold":8000000,"ifu_minimum_tax":"12000.50","stamp_duty":"{}"})"));
    EXPECT_EQ(company.id(), 4);
    EXPECT_EQ(company.companyName(), QStringLiteral("Sarl X"));
    EXPECT_EQ(company.businessProfile(), BusinessProfile::store);
    EXPECT_EQ(company.taxRegime(), TaxRegime::ifu);
    EXPECT_EQ(company.ifuActivity(), IfuActivity::services);
    // The threshold comes as a JSON number and the minimum tax as a string, yet both end up as
    // Decimal. Trailing zeros do not count, so "12000.50" equals 12000.5.
    EXPECT_EQ(company.ifuThreshold(), Decimal(8000000));
    EXPECT_EQ(company.ifuMinimumTax(), Decimal::parse(u"12000.5"));
    EXPECT_EQ(company.logo(), std::nullopt);
    EXPECT_EQ(company.addressesIDs(), std::nullopt);
}

TEST(CompanyModelTest, LenientRegimeActivityAndFigures) {
    struct Case {
        const char* json;
        std::optional<TaxRegime> regime;
        std::optional<IfuActivity> activity;
        bool threshold;
    };
    // A regime that is present but not recognised, by case or by type, becomes real, while null or
    // a missing key stays unset. An unknown activity is dropped, and so is a threshold with a
    // comma, without an exception.
    const Case cases[] = {
        {R"({"tax_regime":"IFU"})", TaxRegime::real, std::nullopt, false},
        {R"({"tax_regime":3})", TaxRegime::real, std::nullopt, false},
        {R"({"tax_regime":null})", std::nullopt, std::nullopt, false},
        {R"({})", std::nullopt, std::nullopt, false},
        {R"({"ifu_activity":"Goods","ifu_threshold":"8000000,5"})", std::nullopt, std::nullopt,
         false},
        {R"({"ifu_activity":"goods","ifu_threshold":"100.5"})", std::nullopt, IfuActivity::goods,
         true},
    };
    for (const auto& c : cases) {
        const auto company = CompanyModel::fromRemoteJson(object(c.json));
        EXPECT_EQ(company.taxRegime(), c.regime) << c.json;
        EXPECT_EQ(company.ifuActivity(), c.activity) << c.json;
        EXPECT_EQ(company.ifuThreshold().has_value(), c.threshold) << c.json;
    }
    // These fields are strict where the tax fields are lenient: a wrong JSON type throws, and so
    // does a fraction such as 1.5 for the id.
    for (const char* bad : {R"({"id":"4"})", R"({"nif":12})", R"({"company_name":true})",
                            R"({"currency_symbol":[]})", R"({"id":1.5})"})
        EXPECT_THROW(CompanyModel::fromRemoteJson(object(bad)), TypeError) << bad;
}

TEST(CompanyModelTest, WritesOnlyTheFieldsHeld) {
    EXPECT_EQ(CompanyModel({.companyName = QStringLiteral("Sarl X")}).toRemoteJson().toJson(),
              QByteArray(R"({"company_name":"Sarl X"})"));
    // The id and code are held but do not appear in the output. The nif holds a null QString,
    // which is still a value and is written as "". The bytes also fix the key order and show the
    // threshold as a string without its ".00".
    const CompanyModel full({.id = 1,
                             .nif = QString(),
                             .rc = QStringLiteral("RC"),
                             .code = QStringLiteral("C"),
                             .taxRegime = TaxRegime::ifu,
                             .ifuActivity = IfuActivity::autoEntrepreneur,
                             .ifuThreshold = Decimal::parse(u"5000000.00")});
    EXPECT_EQ(
        full.toRemoteJson().toJson(),
        QByteArray(
            R"({"nif":"","rc":"RC","tax_regime":"ifu","ifu_activity":"autoEntrepreneur","ifu_threshold":"5000000"})"));
}

TEST(CompanyModelTest, CopyKeepsWhatItCannotChange) {
    const CompanyModel company({.companyName = QStringLiteral("A"),
                                .code = QStringLiteral("C1"),
                                .currencySymbol = QStringLiteral("DA"),
                                .addressesIDs = QList<qint64>{1, 2}});
    // Only the name is passed; the other values must come from the source object.
    const auto renamed = company.copyWith({.companyName = QStringLiteral("B")});
    EXPECT_EQ(renamed.companyName(), QStringLiteral("B"));
    EXPECT_EQ(renamed.code(), QStringLiteral("C1"));
    EXPECT_EQ(renamed.currencySymbol(), QStringLiteral("DA"));
    EXPECT_EQ(renamed.addressesIDs(), (QList<qint64>{1, 2}));
}

TEST(CompanyModelTest, EffectiveIfuFigures) {
    EXPECT_EQ(CompanyModel().effectiveIfuThreshold(), std::nullopt);
    EXPECT_EQ(CompanyModel({.ifuActivity = IfuActivity::autoEntrepreneur}).effectiveIfuThreshold(),
              Decimal(5000000));
    // A threshold held by the company wins over the one its activity implies, so goods with 7
    // gives 7.
    EXPECT_EQ(CompanyModel({.ifuActivity = IfuActivity::goods, .ifuThreshold = Decimal(7)})
                  .effectiveIfuThreshold(),
              Decimal(7));
    EXPECT_EQ(CompanyModel().effectiveIfuMinimumTax(), Decimal(10000));
    EXPECT_EQ(CompanyModel({.ifuMinimumTax = Decimal(500)}).effectiveIfuMinimumTax(), Decimal(500));
}

}  // namespace
}  // namespace kordavel
