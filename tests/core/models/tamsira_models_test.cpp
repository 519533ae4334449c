/*
 * Builds a small category tree from JSON and checks the models read from it: strict typing,
 * defaults for absent fields, attributes inherited by a subcategory, names by language, readiness
 * and a company's delivery settings. The tree is rebuilt by each test that needs it, so no state
 * is shared. Reading and writing are checked separately for the delivery settings, because they
 * accept more than they write.
 */
#include "core/models/errors/model_errors.h"
#include "core/models/tamsira/tamsira_category.h"
#include "tests/support/model_values.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::object;

// The shape matters to the tests below. Root 1 has an active and an inactive attribute, child 2
// has one of its own, and category 3 sits on a third level. Root 5 has an empty English name and
// no attributes.
QList<TamsiraCategory> tree() {
    const auto doc = QJsonDocument::fromJson(QByteArray(R"([
      {"id":1,"slug":"mode","name_fr":"Mode","attributes":[
          {"id":10,"category_id":1,"key":"color","name_fr":"Couleur","kind":"color"},
          {"id":11,"category_id":1,"key":"old","name_fr":"Ancien","active":false}],
       "children":[
          {"id":2,"parent_id":1,"slug":"robes","name_fr":"Robes","attributes":[
              {"id":20,"category_id":2,"key":"size","name_fr":"Taille","kind":"choice","required":true,
               "options":[{"id":1,"key":"s","name_fr":"S"}]}],
           "children":[{"id":3,"slug":"longues","name_fr":"Longues"}]},
          {"id":4,"slug":"vestes","name_fr":"Vestes"}]},
      {"id":5,"slug":"maison","name_fr":"Maison","name_en":"","children":[
          {"id":6,"slug":"cuisine","name_fr":"Cuisine"},{"id":7,"slug":"salon","name_fr":"Salon"}]}
    ])"));
    QList<TamsiraCategory> roots;
    for (const QJsonValue& value : doc.array())
        roots.append(TamsiraCategory::fromJson(value.toObject()));
    return roots;
}

// Reduces attributes to their ids, so that both selection and order can be compared at once.
QList<qint64> ids(const QList<TamsiraAttribute>& attributes) {
    QList<qint64> result;
    for (const auto& attribute : attributes) result.append(attribute.id());
    return result;
}

TEST(TamsiraModelsTest, ReadsTheTree) {
    const auto roots = tree();
    ASSERT_EQ(roots.size(), 2);
    const auto& color = roots[0].attributes()[0];
    // "color" isn't a known kind, so the attribute falls back to text instead of failing.
    EXPECT_EQ(color.kind(), TamsiraAttributeKind::text);
    // Absent fields take defaults: active is true, required is false and position is 0.
    EXPECT_TRUE(color.active());
    EXPECT_FALSE(color.required());
    EXPECT_EQ(color.position(), 0);
    const auto& size = roots[0].children()[0].attributes()[0];
    EXPECT_EQ(size.kind(), TamsiraAttributeKind::choice);
    ASSERT_EQ(size.options().size(), 1);
    EXPECT_TRUE(size.options()[0].active());
    // Writing, reading and writing again must give the same JSON, so nothing is lost on the way,
    // options included.
    EXPECT_EQ(TamsiraAttribute::fromJson(size.toJson().toJsonValue().toObject()).toJson(),
              size.toJson());
    // Key order is part of the expectation, and every key is written even when its value is
    // absent.
    EXPECT_EQ(
        size.toJson().keys(),
        (QStringList{"id", "category_id", "key", "name_fr", "name_en", "name_ar", "kind", "unit",
                     "required", "filterable", "per_variant", "position", "active", "options"}));
    // A missing translation is written as an explicit null, not left out.
    EXPECT_TRUE(size.toJson().toJson().contains(R"("name_en":null)"));
}

TEST(TamsiraModelsTest, StrictReaders) {
    // Each text breaks one thing: no id, an id given as text, a non-boolean active, a product
    // count given as text, a child that isn't an object, and an attribute without its category_id.
    // The last two show that errors in nested lists reach the caller.
    for (const char* bad : {
             R"({"slug":"a","name_fr":"A"})",
             R"({"id":"1","slug":"a","name_fr":"A"})",
             R"({"id":1,"slug":"a","name_fr":"A","active":"yes"})",
             R"({"id":1,"slug":"a","name_fr":"A","products":"3"})",
             R"({"id":1,"slug":"a","name_fr":"A","children":[1]})",
             R"({"id":1,"slug":"a","name_fr":"A","attributes":[{"id":1,"key":"k","name_fr":"K"}]})",
         })
        EXPECT_THROW(TamsiraCategory::fromJson(object(bad)), TypeError) << bad;
}

TEST(TamsiraModelsTest, EffectiveAttributesAndFlatten) {
    const auto roots = tree();
    // The parent's attributes come first, then the category's own: 10 from root 1, then 20 from
    // category 2. The inactive 11 is left out.
    EXPECT_EQ(ids(TamsiraCategory::effectiveAttributes(roots, 2)), (QList<qint64>{10, 20}));
    EXPECT_EQ(ids(TamsiraCategory::effectiveAttributes(roots, 1)), (QList<qint64>{10}));
    // Category 3 is on the third level and yields nothing, not even the attributes of its
    // ancestors. No id and an unknown id give the same empty list.
    EXPECT_TRUE(TamsiraCategory::effectiveAttributes(roots, 3).isEmpty());
    EXPECT_TRUE(TamsiraCategory::effectiveAttributes(roots, std::nullopt).isEmpty());
    EXPECT_TRUE(TamsiraCategory::effectiveAttributes(roots, 99).isEmpty());

    QList<qint64> flat;
    for (const auto& category : TamsiraCategory::flatten(roots)) flat.append(category.id());
    // Each root is followed by its direct children, and the third-level 3 is left out, in line
    // with the lookup above.
    EXPECT_EQ(flat, (QList<qint64>{1, 2, 4, 5, 6, 7}));
}

TEST(TamsiraModelsTest, NamesByLanguage) {
    const auto roots = tree();
    const auto& home = roots[1];
    // The empty English name counts as absent, so French is used, as it is for an unsupported
    // language such as "de".
    EXPECT_EQ(home.name(QStringLiteral("en")), QStringLiteral("Maison"));
    EXPECT_EQ(home.name(QStringLiteral("de")), QStringLiteral("Maison"));
    const TamsiraAttributeOption option({.nameFr = QStringLiteral("Rouge"),
                                         .nameEn = QStringLiteral("Red"),
                                         .nameAr = QStringLiteral("أحمر")});
    EXPECT_EQ(option.name(QStringLiteral("en")), QStringLiteral("Red"));
    EXPECT_EQ(option.name(QStringLiteral("ar")), QStringLiteral("أحمر"));
    EXPECT_EQ(option.name(QStringLiteral("fr")), QStringLiteral("Rouge"));
}

TEST(TamsiraModelsTest, Readiness) {
    EXPECT_TRUE(TamsiraReadiness(true).ready());
    EXPECT_FALSE(TamsiraReadiness(false).ready());
    // A category alone isn't enough: one missing required attribute keeps the product from being
    // ready.
    EXPECT_FALSE(TamsiraReadiness(true, {tree()[0].attributes()[0]}).ready());
    EXPECT_FALSE(TamsiraReadiness().hasCategory());
}

TEST(TamsiraModelsTest, DeliverySettings) {
    const auto defaults = TamsiraDeliverySettings::fromCompanyJson(object("{}"));
    // An empty company object gives a zero fee, no free-delivery threshold, both payment ways
    // accepted and an enabled store.
    EXPECT_EQ(defaults.deliveryFee(), Decimal(0));
    EXPECT_EQ(defaults.freeDeliveryFrom(), std::nullopt);
    EXPECT_TRUE(defaults.acceptsCard());
    EXPECT_TRUE(defaults.acceptsCashOnDelivery());
    EXPECT_FALSE(defaults.storeDisabled());
    EXPECT_TRUE(defaults.includedInPrices());

    // Amounts may come as text or as a number, as the fee and the threshold show.
    const auto set = TamsiraDeliverySettings::fromCompanyJson(
        object(R"({"tamsira_delivery_fee":"400.50","tamsira_free_delivery_from":5000,)"
               R"("tamsira_accepts_card":"false","tamsira_accepts_cash_on_delivery":false,)"
               R"("tamsira_store_disabled":true,"tamsira_store_disabled_reason":"KYC"})"));
    // The text "false" isn't a boolean, so the default, true, applies; the real false for cash on
    // delivery is honoured.
    EXPECT_TRUE(set.acceptsCard());
    EXPECT_FALSE(set.acceptsCashOnDelivery());
    EXPECT_TRUE(set.storeDisabled());
    EXPECT_FALSE(set.includedInPrices());
    // The store-disabled flag and its reason are read but not written back. Amounts go out as text
    // in normal form, so 400.50 becomes "400.5".
    EXPECT_EQ(
        set.toCompanyJson().toJson(),
        QByteArray(R"({"tamsira_delivery_fee":"400.5","tamsira_free_delivery_from":"5000",)"
                   R"("tamsira_accepts_card":true,"tamsira_accepts_cash_on_delivery":false})"));
    // An absent threshold is sent as null, so the key is always present in the two outputs checked
    // here.
    EXPECT_EQ(
        defaults.toCompanyJson().toJson(),
        QByteArray(R"({"tamsira_delivery_fee":"0","tamsira_free_delivery_from":null,)"
                   R"("tamsira_accepts_card":true,"tamsira_accepts_cash_on_delivery":true})"));
    // The reason is strict, unlike the card flag: a number throws instead of being ignored.
    EXPECT_THROW(
        TamsiraDeliverySettings::fromCompanyJson(object(R"({"tamsira_store_disabled_reason":1})")),
        TypeError);
}

}  // namespace
}  // namespace kordavel
