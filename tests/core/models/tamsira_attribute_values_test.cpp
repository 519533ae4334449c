/*
 * Exercises the values given to catalogue attributes, held as a JSON object keyed by attribute id.
 * Encoding and decoding move them to and from stored text, hasValue decides what counts as filled,
 * and missingRequired applies that idea to a product and its variants.
 */
#include "core/models/tamsira/tamsira_attribute_values.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// Stored text: null and blank values dropped, nothing stored when nothing is left; reading
// forgives any text that is not a JSON object.
TEST(TamsiraAttributeValuesTest, EncodesAndDecodesTheStoredText) {
    struct EncodeCase {
        const char* values;
        std::optional<QString> stored;
    };
    // In the first case 4 is null and 5 is blank, so both go, while 12, false and the array stay:
    // only null and blank text count as nothing. When no key survives, the result is nullopt
    // rather than "{}".
    const EncodeCase encodes[] = {
        {R"({"3":"red","4":null,"5":"  ","6":12,"7":false,"8":["a"]})",
         QStringLiteral(R"({"3":"red","6":12,"7":false,"8":["a"]})")},
        {R"({"4":null,"5":""})", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const EncodeCase& c : encodes)
        EXPECT_EQ(TamsiraAttributeValues::encode(test::object(c.values)), c.stored) << c.values;

    struct DecodeCase {
        std::optional<QString> stored;
        const char* values;
    };
    // Reading is looser than writing: the last case drops the null under 2 but keeps the blank
    // text under 3, which encode would have removed.
    const DecodeCase decodes[] = {
        {std::nullopt, "{}"},
        {QString(), "{}"},
        {QStringLiteral("   "), "{}"},
        {QStringLiteral("{not json"), "{}"},
        {QStringLiteral("[1, 2]"), "{}"},
        {QStringLiteral("\"text\""), "{}"},
        {QStringLiteral(R"({"1":"x","2":null,"3":" "})"), R"({"1":"x","3":" "})"},
    };
    for (const DecodeCase& c : decodes)
        EXPECT_EQ(TamsiraAttributeValues::decode(c.stored), test::object(c.values))
            << c.stored.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(TamsiraAttributeValuesTest, TellsAValueFromNothing) {
    EXPECT_FALSE(TamsiraAttributeValues::hasValue(QJsonValue()));
    EXPECT_FALSE(TamsiraAttributeValues::hasValue(QJsonValue(QJsonValue::Undefined)));
    EXPECT_FALSE(TamsiraAttributeValues::hasValue(QJsonValue(QStringLiteral(" \t "))));
    EXPECT_TRUE(TamsiraAttributeValues::hasValue(QJsonValue(QStringLiteral("x"))));
    // False and zero are real answers, so a required yes/no or numeric attribute can be filled
    // with them.
    EXPECT_TRUE(TamsiraAttributeValues::hasValue(QJsonValue(false)));
    EXPECT_TRUE(TamsiraAttributeValues::hasValue(QJsonValue(0)));
}

// Required attributes left empty by the catalogue, in the attributes' order; one given per
// variant is filled when every variant (and at least one) has it.
TEST(TamsiraAttributeValuesTest, ListsTheMissingRequiredAttributes) {
    auto attribute = [](qint64 id, bool required, bool perVariant) {
        return TamsiraAttribute({.id = id, .required = required, .perVariant = perVariant});
    };
    // Attribute 2 is optional and so never appears in the results below; 3 is the one given per
    // variant.
    const QList<TamsiraAttribute> attributes{attribute(1, true, false), attribute(2, false, false),
                                             attribute(3, true, true), attribute(4, true, false)};
    auto missing = [&](const char* catalogue, QList<QJsonObject> variants) {
        QList<qint64> ids;
        for (const TamsiraAttribute& a :
             TamsiraAttributeValues::missingRequired(attributes, test::object(catalogue), variants))
            ids.append(a.id());
        return ids;
    };
    EXPECT_EQ(missing("{}", {}), (QList<qint64>{1, 3, 4}));
    // The blank text under 4 doesn't fill it, and 3 has no variant to supply it.
    EXPECT_EQ(missing(R"({"1":"a","4":" "})", {}), (QList<qint64>{3, 4}));
    EXPECT_EQ(
        missing(R"({"1":"a","4":0})", {test::object(R"({"3":"s"})"), test::object(R"({"3":"m"})")}),
        QList<qint64>{});
    // One blank variant is enough to leave 3 missing.
    EXPECT_EQ(
        missing(R"({"1":"a","4":0})", {test::object(R"({"3":"s"})"), test::object(R"({"3":""})")}),
        QList<qint64>{3});
    // A value for 3 in the catalogue itself fills it, even though the single variant has none.
    EXPECT_EQ(missing(R"({"1":"a","3":"all","4":true})", {test::object("{}")}), QList<qint64>{});
}

}  // namespace
