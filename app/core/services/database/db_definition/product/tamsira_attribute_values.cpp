#include "core/services/database/db_definition/product/tamsira_attribute_values.h"

#include <QJsonDocument>

namespace kordavel {

std::optional<QString> tamsiraAttributeValuesToColumn(const QJsonObject& values) {
    QJsonObject kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isNull() || value.isUndefined()) continue;
        if (value.isString() && value.toString().trimmed().isEmpty()) continue;
        kept.insert(it.key(), value);
    }
    if (kept.isEmpty()) return std::nullopt;
    return QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

QJsonObject tamsiraAttributeValuesFromColumn(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    QJsonObject values = document.object();
    for (auto it = values.begin(); it != values.end();) {
        if (it.value().isNull())
            it = values.erase(it);
        else
            ++it;
    }
    return values;
}

}  // namespace kordavel
