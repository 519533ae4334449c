/*
 * Reads the marketplace category tree from JSON, writes attributes and their options back, picks
 * names by language and gathers the attributes that apply to a category. Reading nests: a category
 * reads its attributes and children, and an attribute reads its options, so an exception at any
 * depth leaves the whole call. The reader accepts any depth, but effectiveAttributes and flatten
 * look only at roots and their direct children. The company's delivery settings are handled
 * separately, with more forgiving rules for most members.
 */
#include "core/models/tamsira/tamsira_category.h"

#include "core/models/json/json_read.h"

namespace kordavel {

namespace {

// Codes must match exactly, so "en-GB" or "EN" gets the French name, as any other code does. A
// missing Arabic name also falls to French, not to English.
QString localName(const QString& languageCode, const QString& fr, const std::optional<QString>& en,
                  const std::optional<QString>& ar) {
    if (languageCode == u"en" && en && !en->isEmpty()) return *en;
    if (languageCode == u"ar" && ar && !ar->isEmpty()) return *ar;
    return fr;
}

// A missing position counts as 0. It only fills the field: nothing in these readers sorts by it,
// so lists keep the order of the JSON arrays.
int readPosition(const QJsonObject& json) {
    return static_cast<int>(json::optInt(json, QStringLiteral("position")).value_or(0));
}

}  // namespace

TamsiraAttributeOption TamsiraAttributeOption::fromJson(const QJsonObject& json) {
    using namespace json;
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    f.key = requireString(json, QStringLiteral("key"));
    f.nameFr = requireString(json, QStringLiteral("name_fr"));
    f.nameEn = optString(json, QStringLiteral("name_en"));
    f.nameAr = optString(json, QStringLiteral("name_ar"));
    f.position = readPosition(json);
    // An option sent without the flag counts as active.
    f.active = optBool(json, QStringLiteral("active")).value_or(true);
    return TamsiraAttributeOption(std::move(f));
}

OrderedJson TamsiraAttributeOption::toJson() const {
    // Absent names are still written, as members holding a default OrderedJson, so the set of keys
    // is the same for each option.
    return OrderedJson::object(
        {{QStringLiteral("id"), _f.id},
         {QStringLiteral("key"), _f.key},
         {QStringLiteral("name_fr"), _f.nameFr},
         {QStringLiteral("name_en"), _f.nameEn ? OrderedJson(*_f.nameEn) : OrderedJson()},
         {QStringLiteral("name_ar"), _f.nameAr ? OrderedJson(*_f.nameAr) : OrderedJson()},
         {QStringLiteral("position"), _f.position},
         {QStringLiteral("active"), _f.active}});
}

QString TamsiraAttributeOption::name(const QString& languageCode) const {
    return localName(languageCode, _f.nameFr, _f.nameEn, _f.nameAr);
}

TamsiraAttribute TamsiraAttribute::fromJson(const QJsonObject& json) {
    using namespace json;
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    f.categoryId = requireInt(json, QStringLiteral("category_id"));
    f.key = requireString(json, QStringLiteral("key"));
    f.nameFr = requireString(json, QStringLiteral("name_fr"));
    f.nameEn = optString(json, QStringLiteral("name_en"));
    f.nameAr = optString(json, QStringLiteral("name_ar"));
    const QJsonValue kind = json.value(QStringLiteral("kind"));
    // A kind that is missing or not a string falls back to text. A string goes to
    // tamsiraAttributeKindFromName, which decides what an unknown name becomes.
    f.kind = kind.isString() ? tamsiraAttributeKindFromName(kind.toString())
                             : TamsiraAttributeKind::text;
    f.unit = optString(json, QStringLiteral("unit"));
    // The three flags that ask for special treatment default to false, while `active` below
    // defaults to true, so a sparse attribute is optional and visible.
    f.required = optBool(json, QStringLiteral("required")).value_or(false);
    f.filterable = optBool(json, QStringLiteral("filterable")).value_or(false);
    f.perVariant = optBool(json, QStringLiteral("per_variant")).value_or(false);
    f.position = readPosition(json);
    f.active = optBool(json, QStringLiteral("active")).value_or(true);
    // A missing array leaves the list empty; when it is there, each element has to be an object
    // that its own reader accepts.
    if (const auto options = optArray(json, QStringLiteral("options"))) {
        for (const QJsonValue& option : *options)
            f.options.append(
                TamsiraAttributeOption::fromJson(objectElement(option, QStringLiteral("options"))));
    }
    return TamsiraAttribute(std::move(f));
}

// The member names repeat those of fromJson, so renaming one means changing both methods.
OrderedJson TamsiraAttribute::toJson() const {
    OrderedJson options = OrderedJson::array();
    for (const auto& option : _f.options) options.append(option.toJson());
    auto text = [](const std::optional<QString>& value) {
        return value ? OrderedJson(*value) : OrderedJson();
    };
    return OrderedJson::object({{QStringLiteral("id"), _f.id},
                                {QStringLiteral("category_id"), _f.categoryId},
                                {QStringLiteral("key"), _f.key},
                                {QStringLiteral("name_fr"), _f.nameFr},
                                {QStringLiteral("name_en"), text(_f.nameEn)},
                                {QStringLiteral("name_ar"), text(_f.nameAr)},
                                {QStringLiteral("kind"), enumName(_f.kind)},
                                {QStringLiteral("unit"), text(_f.unit)},
                                {QStringLiteral("required"), _f.required},
                                {QStringLiteral("filterable"), _f.filterable},
                                {QStringLiteral("per_variant"), _f.perVariant},
                                {QStringLiteral("position"), _f.position},
                                {QStringLiteral("active"), _f.active},
                                {QStringLiteral("options"), options}});
}

QString TamsiraAttribute::name(const QString& languageCode) const {
    return localName(languageCode, _f.nameFr, _f.nameEn, _f.nameAr);
}

TamsiraCategory TamsiraCategory::fromJson(const QJsonObject& json) {
    using namespace json;
    Fields f;
    f.id = requireInt(json, QStringLiteral("id"));
    f.parentId = optInt(json, QStringLiteral("parent_id"));
    f.slug = requireString(json, QStringLiteral("slug"));
    f.nameFr = requireString(json, QStringLiteral("name_fr"));
    f.nameEn = optString(json, QStringLiteral("name_en"));
    f.nameAr = optString(json, QStringLiteral("name_ar"));
    f.position = readPosition(json);
    // Read only to check their kind.
    optBool(json, QStringLiteral("active"));
    optBool(json, QStringLiteral("has_image"));
    optInt(json, QStringLiteral("products"));
    if (const auto attributes = optArray(json, QStringLiteral("attributes"))) {
        for (const QJsonValue& attribute : *attributes)
            f.attributes.append(
                TamsiraAttribute::fromJson(objectElement(attribute, QStringLiteral("attributes"))));
    }
    if (const auto children = optArray(json, QStringLiteral("children"))) {
        // Each child goes through this same reader, so a child without a slug makes its parent
        // fail too.
        for (const QJsonValue& child : *children)
            f.children.append(
                TamsiraCategory::fromJson(objectElement(child, QStringLiteral("children"))));
    }
    return TamsiraCategory(std::move(f));
}

QString TamsiraCategory::name(const QString& languageCode) const {
    return localName(languageCode, _f.nameFr, _f.nameEn, _f.nameAr);
}

// Example: root 1 has active A and inactive B, and its child 5 has active C. Asking for 5 gives A,
// C; asking for 1 gives A; asking for an id that is neither a root nor a root's child gives an
// empty list.
QList<TamsiraAttribute> TamsiraCategory::effectiveAttributes(const QList<TamsiraCategory>& tree,
                                                             std::optional<qint64> categoryId) {
    QList<TamsiraAttribute> result;
    // No chosen category gives the same empty list as an unknown one or one without active
    // attributes, so the result alone cannot tell them apart.
    if (!categoryId) return result;
    auto addActive = [&result](const TamsiraCategory& category) {
        for (const auto& attribute : category.attributes())
            if (attribute.active()) result.append(attribute);
    };
    for (const auto& root : tree) {
        if (root.id() == *categoryId) {
            addActive(root);
            return result;
        }
        for (const auto& child : root.children()) {
            if (child.id() == *categoryId) {
                // The root goes first because the order here is the order callers get. Nothing
                // merges duplicates: an attribute listed on both levels appears twice.
                addActive(root);
                addActive(child);
                return result;
            }
        }
    }
    return result;
}

// Roots 1 (children 2 and 3) and 4 give 1, 2, 3, 4. The entries are full copies, so a root in the
// flat list still carries its children; walking those again would visit them twice.
QList<TamsiraCategory> TamsiraCategory::flatten(const QList<TamsiraCategory>& tree) {
    QList<TamsiraCategory> flat;
    for (const auto& root : tree) {
        flat.append(root);
        for (const auto& child : root.children()) flat.append(child);
    }
    return flat;
}

TamsiraDeliverySettings TamsiraDeliverySettings::fromCompanyJson(const QJsonObject& json) {
    Fields f;
    // When lenientDecimal yields nothing, the fee becomes a default Decimal, while the free
    // delivery threshold below stays none so that "no threshold" remains distinct from an amount.
    f.deliveryFee = json::lenientDecimal(json.value(QStringLiteral("tamsira_delivery_fee")))
                        .value_or(Decimal());
    f.freeDeliveryFrom =
        json::lenientDecimal(json.value(QStringLiteral("tamsira_free_delivery_from")));
    // Only a literal JSON false switches a payment method off; a missing member, null or the text
    // "false" leaves it on.
    f.acceptsCard = json.value(QStringLiteral("tamsira_accepts_card")) != QJsonValue(false);
    f.acceptsCashOnDelivery =
        json.value(QStringLiteral("tamsira_accepts_cash_on_delivery")) != QJsonValue(false);
    // The test is reversed here: only a literal true disables the store, so a missing member
    // leaves it enabled.
    f.storeDisabled = json.value(QStringLiteral("tamsira_store_disabled")) == QJsonValue(true);
    f.storeDisabledReason = json::optString(json, QStringLiteral("tamsira_store_disabled_reason"));
    return TamsiraDeliverySettings(std::move(f));
}

// Amounts are written as text. The store flag and its reason are left out, so reading this output
// back gives an enabled store whatever these settings held.
OrderedJson TamsiraDeliverySettings::toCompanyJson() const {
    return OrderedJson::object(
        {{QStringLiteral("tamsira_delivery_fee"), _f.deliveryFee.toString()},
         {QStringLiteral("tamsira_free_delivery_from"),
          _f.freeDeliveryFrom ? OrderedJson(_f.freeDeliveryFrom->toString()) : OrderedJson()},
         {QStringLiteral("tamsira_accepts_card"), _f.acceptsCard},
         {QStringLiteral("tamsira_accepts_cash_on_delivery"), _f.acceptsCashOnDelivery}});
}

}  // namespace kordavel
