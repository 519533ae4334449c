/*
 * Maps a company to and from its remote JSON, makes changed copies and works out the IFU figures
 * in force. The two JSON directions are not mirror images: id and code are read but not sent, and
 * unset members are left out when writing. The stored IFU amounts stay optional; defaults come in
 * only through the two effective methods, so code that needs a figure to compute with should call
 * those.
 */
#include "core/models/company/company_model.h"

#include "core/models/accounting/ifu_declaration_model.h"
#include "core/models/json/json_read.h"

namespace kordavel {

// Address and logo are not read here, so they keep their defaults from Fields.
CompanyModel CompanyModel::fromRemoteJson(const QJsonObject& json) {
    using namespace json;
    Fields f;
    f.id = optInt(json, QStringLiteral("id"));
    f.nif = optString(json, QStringLiteral("nif"));
    f.nis = optString(json, QStringLiteral("nis"));
    f.rc = optString(json, QStringLiteral("rc"));
    f.art = optString(json, QStringLiteral("art"));
    f.companyName = optString(json, QStringLiteral("company_name"));
    f.phone = optString(json, QStringLiteral("phone"));
    f.email = optString(json, QStringLiteral("email"));
    f.website = optString(json, QStringLiteral("website"));
    f.code = optString(json, QStringLiteral("code"));
    f.activityCategory = optString(json, QStringLiteral("activity_category"));
    f.currencySymbol = optString(json, QStringLiteral("currency_symbol"));

    const QJsonValue regime = json.value(QStringLiteral("tax_regime"));
    // A missing key reads as undefined, so missing and null alike leave the regime at its default.
    if (!regime.isUndefined() && !regime.isNull()) {
        const auto named =
            regime.isString() ? enumFromName<TaxRegime>(regime.toString()) : std::nullopt;
        // A value that is present but unusable, such as a number or an unknown name, becomes real
        // instead of being dropped.
        f.taxRegime = named.value_or(TaxRegime::real);
    }
    const QJsonValue activity = json.value(QStringLiteral("ifu_activity"));
    // Has no such fallback: an unknown name leaves the activity empty, and effectiveIfuThreshold
    // then depends on a stored threshold alone.
    if (activity.isString()) f.ifuActivity = enumFromName<IfuActivity>(activity.toString());
    f.ifuThreshold = lenientDecimal(json.value(QStringLiteral("ifu_threshold")));
    f.ifuMinimumTax = lenientDecimal(json.value(QStringLiteral("ifu_minimum_tax")));
    return CompanyModel(std::move(f));
}

OrderedJson CompanyModel::toRemoteJson() const {
    OrderedJson json = OrderedJson::object();
    // An unset member is omitted and not sent as null, whereas a string that is set but empty is
    // still sent.
    auto text = [&](const char* key, const std::optional<QString>& value) {
        if (value) json.insert(QLatin1String(key), *value);
    };
    text("nif", _f.nif);
    text("nis", _f.nis);
    text("rc", _f.rc);
    text("art", _f.art);
    text("company_name", _f.companyName);
    text("phone", _f.phone);
    text("email", _f.email);
    text("website", _f.website);
    text("activity_category", _f.activityCategory);
    text("currency_symbol", _f.currencySymbol);
    if (_f.taxRegime) json.insert(QStringLiteral("tax_regime"), enumName(*_f.taxRegime));
    if (_f.ifuActivity) json.insert(QStringLiteral("ifu_activity"), enumName(*_f.ifuActivity));
    // Amounts travel as text, which keeps their decimal digits clear of the floating-point numbers
    // of JSON.
    if (_f.ifuThreshold) json.insert(QStringLiteral("ifu_threshold"), _f.ifuThreshold->toString());
    if (_f.ifuMinimumTax)
        json.insert(QStringLiteral("ifu_minimum_tax"), _f.ifuMinimumTax->toString());
    return json;
}

// An empty member of Changes keeps the old value, so a field can be replaced but not cleared this
// way. The code of the company carries over untouched.
CompanyModel CompanyModel::copyWith(const Changes& c) const {
    Fields f = _f;
    if (c.activityCategory) f.activityCategory = c.activityCategory;
    if (c.address) f.address = c.address;
    if (c.art) f.art = c.art;
    if (c.companyName) f.companyName = c.companyName;
    if (c.currencySymbol) f.currencySymbol = c.currencySymbol;
    if (c.email) f.email = c.email;
    if (c.id) f.id = c.id;
    if (c.ifuActivity) f.ifuActivity = c.ifuActivity;
    if (c.ifuMinimumTax) f.ifuMinimumTax = c.ifuMinimumTax;
    if (c.ifuThreshold) f.ifuThreshold = c.ifuThreshold;
    if (c.logo) f.logo = c.logo;
    if (c.nif) f.nif = c.nif;
    if (c.nis) f.nis = c.nis;
    if (c.phone) f.phone = c.phone;
    if (c.rc) f.rc = c.rc;
    if (c.taxRegime) f.taxRegime = c.taxRegime;
    if (c.website) f.website = c.website;
    return CompanyModel(std::move(f));
}

// The order decides: a threshold stored for the company wins over the default of its activity.
// With neither there is no figure, and the caller must handle the empty result.
std::optional<Decimal> CompanyModel::effectiveIfuThreshold() const {
    if (_f.ifuThreshold) return _f.ifuThreshold;
    if (_f.ifuActivity) return ifuDefaultThreshold(*_f.ifuActivity);
    return std::nullopt;
}

// Unlike the threshold this gives a figure in either case, as its default needs no activity. A
// stored 0 counts as set and is returned as it is.
Decimal CompanyModel::effectiveIfuMinimumTax() const {
    return _f.ifuMinimumTax.value_or(ifuDefaultMinimumTax());
}

}  // namespace kordavel
