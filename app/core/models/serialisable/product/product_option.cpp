/*
 * Turns product options, picture items, paid extras and chosen option values into JSON and back.
 * The static readers pull members out through the json helpers and hand them to a constructor, so
 * an object exists only once its members have been read. Writing is split: ProductOption::toJson
 * lays out the shared name and type and calls the virtual valuesJson for the part that differs by
 * subclass. Text and colour options share the same helpers for their string lists, while image
 * options pass each entry through ImageProductOptionItem.
 */
#include "core/models/serialisable/product/product_option.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"

#include <QJsonArray>

namespace kordavel {

namespace {

// Builds the list from the enum itself, so a new option type appears in decodeType's error
// messages without an edit here.
QString supportedTypes() {
    return enumNames<ProductOptionType>().join(QStringLiteral(", "));
}

QStringList readTexts(const QJsonObject& json) {
    QStringList values;
    for (const QJsonValue& value : json::requireArray(json, QStringLiteral("values")))
        values.append(json::stringElement(value, QStringLiteral("values")));
    return values;
}

}  // namespace

ImageProductOptionItem ImageProductOptionItem::fromJson(const QJsonObject& json) {
    return ImageProductOptionItem(json::requireString(json, QStringLiteral("text")),
                                  json::requireString(json, QStringLiteral("fileId")));
}

OrderedJson ImageProductOptionItem::toJson() const {
    return OrderedJson::object(
        {{QStringLiteral("text"), _text}, {QStringLiteral("fileId"), _fileId}});
}

ProductOptionType ProductOption::decodeType(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        throw ArgumentError(QStringLiteral("A value must be provided. Supported values: ") +
                            supportedTypes());
    // The text is taken from non-strings too because the error message quotes it; the isString
    // test keeps such a value from being matched against the type names.
    const auto text = json::scalarText(value);
    const auto type =
        text && value.isString() ? enumFromName<ProductOptionType>(*text) : std::nullopt;
    if (!type) {
        // A value with no scalar text is shown as `?` in the message.
        throw ArgumentError(u'`' + text.value_or(QStringLiteral("?")) +
                            QStringLiteral("` is not one of the supported values: ") +
                            supportedTypes());
    }
    return *type;
}

OrderedJson ProductOption::toJson() const {
    return OrderedJson::object({{QStringLiteral("name"), _name},
                                {QStringLiteral("type"), enumName(_type)},
                                {QStringLiteral("values"), valuesJson()}});
}

TextProductOption TextProductOption::fromJson(const QJsonObject& json) {
    QString name = json::requireString(json, QStringLiteral("name"));
    QStringList values = readTexts(json);
    // Decoded last, so a bad name or values member is reported before a bad type. The decoded type
    // is passed on rather than fixed to text, so toJson writes back what was read.
    const ProductOptionType type = decodeType(json.value(QStringLiteral("type")));
    return TextProductOption(std::move(name), type, std::move(values));
}

namespace {
OrderedJson textArray(const QStringList& texts) {
    OrderedJson array = OrderedJson::array();
    for (const QString& text : texts) array.append(text);
    return array;
}
}  // namespace

OrderedJson TextProductOption::valuesJson() const {
    return textArray(_values);
}

ColorProductOption ColorProductOption::fromJson(const QJsonObject& json) {
    QString name = json::requireString(json, QStringLiteral("name"));
    QStringList values = readTexts(json);
    const ProductOptionType type = decodeType(json.value(QStringLiteral("type")));
    return ColorProductOption(std::move(name), type, std::move(values));
}

OrderedJson ColorProductOption::valuesJson() const {
    return textArray(_values);
}

ImageProductOption ImageProductOption::fromJson(const QJsonObject& json) {
    QString name = json::requireString(json, QStringLiteral("name"));
    QList<ImageProductOptionItem> items;
    for (const QJsonValue& value : json::requireArray(json, QStringLiteral("values")))
        items.append(
            ImageProductOptionItem::fromJson(json::objectElement(value, QStringLiteral("values"))));
    const ProductOptionType type = decodeType(json.value(QStringLiteral("type")));
    return ImageProductOption(std::move(name), type, std::move(items));
}

// Keeps the item order but drops the texts: items ("Red", "f1") and ("Blue", "f2") give f1, f2.
QStringList ImageProductOption::getValues() const {
    QStringList ids;
    for (const auto& item : _values) ids.append(item.fileId());
    return ids;
}

OrderedJson ImageProductOption::valuesJson() const {
    OrderedJson array = OrderedJson::array();
    for (const auto& item : _values) array.append(item.toJson());
    return array;
}

ProductExtension ProductExtension::fromJson(const QJsonObject& json) {
    QString description = json::requireString(json, QStringLiteral("description"));
    // The cost travels as text in both directions, which spares it the binary rounding of a JSON
    // number held as a double.
    return ProductExtension(std::move(description),
                            Decimal::parse(json::requireString(json, QStringLiteral("addedCost"))));
}

OrderedJson ProductExtension::toJson() const {
    return OrderedJson::object({{QStringLiteral("description"), _description},
                                {QStringLiteral("addedCost"), _addedCost.toString()}});
}

ProductOptionValue ProductOptionValue::fromJson(const QJsonObject& json) {
    return ProductOptionValue(json::requireString(json, QStringLiteral("name")),
                              json::requireString(json, QStringLiteral("value")));
}

OrderedJson ProductOptionValue::toJson() const {
    return OrderedJson::object(
        {{QStringLiteral("name"), _name}, {QStringLiteral("value"), _value}});
}

}  // namespace kordavel
