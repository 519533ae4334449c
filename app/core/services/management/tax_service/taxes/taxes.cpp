/*
 * Decodes, encodes and applies the two kinds of tax rule. loadData() picks the class by name and
 * builds it from the row's JSON; the resulting object then computes the tax of a base. Both kinds
 * end in the same percentage helper, so they round alike. Decimals travel as JSON text in both
 * directions.
 */
#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/management/tax_service/taxes/fixed_tax.h"
#include "core/services/management/tax_service/taxes/progressive_tax.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace kordavel {

namespace {

const Decimal& percentBase() {
    static const Decimal hundred(100);
    return hundred;
}

Decimal percentOf(const Decimal& base, const Decimal& rate) {
    // Multiplies first and rounds to cents last: 19 percent of 50.50 is 959.50 / 100 = 9.595,
    // which becomes 9.60.
    return (base * rate).divide(percentBase(), 10).round(2);
}

Decimal requireDecimal(const QJsonObject& json, const QString& key) {
    return Decimal::parse(json::requireString(json, key));
}

}  // namespace

FixedTax FixedTax::fromJson(const QJsonObject& json) {
    return FixedTax(requireDecimal(json, QStringLiteral("value")));
}

OrderedJson FixedTax::toJson() const {
    return OrderedJson::object({{QStringLiteral("value"), _value.toString()}});
}

Decimal FixedTax::apply(const Decimal& base) const {
    return percentOf(base, _value);
}

TaxRrang TaxRrang::fromJson(const QJsonObject& json) {
    std::optional<Decimal> end;
    // Only "end" may be absent; the other two members go through requireDecimal(), which throws.
    if (const auto text = json::optString(json, QStringLiteral("end"))) end = Decimal::parse(*text);
    return TaxRrang(requireDecimal(json, QStringLiteral("start")), std::move(end),
                    requireDecimal(json, QStringLiteral("pourcentage")));
}

OrderedJson TaxRrang::toJson() const {
    // The "end" key is written even for a range without an end, with a default OrderedJson as its
    // value.
    return OrderedJson::object(
        {{QStringLiteral("start"), _start.toString()},
         {QStringLiteral("end"), _end ? OrderedJson(_end->toString()) : OrderedJson()},
         {QStringLiteral("pourcentage"), _pourcentage.toString()}});
}

ProgressiveTax::ProgressiveTax(QList<TaxRrang> ranges) : _ranges(std::move(ranges)) {
    // apply() depends on this ascending order. The sort is stable, so ranges with equal starts
    // keep their given order and the later one wins in apply().
    std::stable_sort(_ranges.begin(), _ranges.end(),
                     [](const TaxRrang& a, const TaxRrang& b) { return a.start() < b.start(); });
}

ProgressiveTax ProgressiveTax::fromJson(const QJsonObject& json) {
    QList<TaxRrang> ranges;
    for (const QJsonValue& element : json::requireArray(json, QStringLiteral("ranges")))
        ranges.append(TaxRrang::fromJson(json::objectElement(element, QStringLiteral("ranges"))));
    return ProgressiveTax(std::move(ranges));
}

OrderedJson ProgressiveTax::toJson() const {
    OrderedJson ranges = OrderedJson::array();
    for (const TaxRrang& range : _ranges) ranges.append(range.toJson());
    return OrderedJson::object({{QStringLiteral("ranges"), ranges}});
}

Decimal ProgressiveTax::apply(const Decimal& base) const {
    // A zero or negative base pays nothing under this rule, while FixedTax computes a negative
    // amount for a negative base.
    if (base.sign() <= 0) return Decimal();
    // Ends on the last range whose start is not above the base. With 10 percent from 0 and 20
    // percent from 1000, a base of 500 gives 50.00, and a base of exactly 1000 already takes the
    // second rate and gives 200.00.
    const TaxRrang* reached = nullptr;
    for (const TaxRrang& range : _ranges)
        if (range.start() <= base) reached = &range;
    // The base lies below the first start, or there are no ranges.
    if (reached == nullptr) return Decimal();
    return percentOf(base, reached->pourcentage());
}

namespace business_tax {

std::shared_ptr<const BusinessTax> loadData(const QString& calculatorClass,
                                            const std::optional<QString>& data) {
    // Tested before the class name, so a known class without data also gives a null rule and
    // callers must expect one.
    if (!data || data->isEmpty()) return nullptr;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data->toUtf8(), &error);
    // The JSON is checked before the class is looked at: broken text throws even under a class
    // that would have given no rule.
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("The tax rule is not JSON: %1").arg(error.errorString()));
    if (!document.isObject()) throw TypeError(QStringLiteral("The tax rule must be an object"));
    if (calculatorClass == QStringLiteral("progressive_tax"))
        return std::make_shared<const ProgressiveTax>(ProgressiveTax::fromJson(document.object()));
    if (calculatorClass == QStringLiteral("fixed_tax"))
        return std::make_shared<const FixedTax>(FixedTax::fromJson(document.object()));
    return nullptr;
}

}  // namespace business_tax

}  // namespace kordavel
