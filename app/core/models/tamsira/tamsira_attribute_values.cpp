/*
 * Converts attribute values between JSON objects and stored text, and works out which required
 * attributes still lack a value. encode and missingRequired share hasValue as their test. decode
 * drops only nulls, so a blank text survives it but still counts as missing later.
 */
#include "core/models/tamsira/tamsira_attribute_values.h"

#include <QJsonDocument>

namespace kordavel {

std::optional<QString> TamsiraAttributeValues::encode(const QJsonObject& values) {
    QJsonObject kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (hasValue(it.value())) kept.insert(it.key(), it.value());
    }
    // Gives none rather than "{}": {"3": " ", "4": null} loses both entries and ends here.
    if (kept.isEmpty()) return std::nullopt;
    return QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

QJsonObject TamsiraAttributeValues::decode(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    QJsonObject values = document.object();
    // erase already returns the next position, so only the other branch advances.
    for (auto it = values.begin(); it != values.end();) {
        if (it.value().isNull() || it.value().isUndefined())
            it = values.erase(it);
        else
            ++it;
    }
    return values;
}

bool TamsiraAttributeValues::hasValue(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return false;
    if (value.isString()) return !value.toString().trimmed().isEmpty();
    // Zero, false and empty arrays count as values.
    return true;
}

QList<TamsiraAttribute> TamsiraAttributeValues::missingRequired(
    const QList<TamsiraAttribute>& attributes, const QJsonObject& catalogueValues,
    const QList<QJsonObject>& variantValues) {
    QList<TamsiraAttribute> missing;
    for (const TamsiraAttribute& attribute : attributes) {
        if (!attribute.required()) continue;
        // Values are keyed by the id as text: attribute 12 is found under "12".
        const QString key = QString::number(attribute.id());
        if (hasValue(catalogueValues.value(key))) continue;
        // Without the isEmpty test, a catalogue with no variants would pass as filled.
        if (attribute.perVariant() && !variantValues.isEmpty()) {
            bool everyVariant = true;
            for (const QJsonObject& values : variantValues) {
                if (!hasValue(values.value(key))) {
                    everyVariant = false;
                    break;
                }
            }
            if (everyVariant) continue;
        }
        missing.append(attribute);
    }
    return missing;
}

}  // namespace kordavel
