/*
 * Turns lists of model values into the text of one database column and back. Ids, tags, file ids
 * and partner types are joined with commas and read through splitPieces; bank accounts, product
 * extensions, option values and options are JSON arrays read through readObjectArray. No state is
 * kept between calls, and both forms keep the order of the elements. Text that cannot be read
 * throws, so the caller never gets a partial list.
 */
#include "core/services/database/type_converters/type_converters.h"

#include "core/models/errors/model_errors.h"
#include "core/models/json/json_read.h"
#include "core/models/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kordavel {

namespace {

// Splitting an empty string gives one empty piece, not none; without the check, an empty id list,
// stored as "", would throw when read. Other empty pieces are kept: "1,,2" gives "1", "" and "2".
QStringList splitPieces(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(u',');
}

// The stored text as an array of objects.
QList<QJsonObject> readObjectArray(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Tested before isArray because a failed parse leaves a null document, which would be reported
    // as a non-array. Empty text fails here too: an empty list must be stored as "[]".
    if (error.error != QJsonParseError::NoError)
        throw FormatError(quotedInput(text) + QStringLiteral(" is not valid JSON: ") +
                          error.errorString());
    if (!document.isArray()) throw TypeError(QStringLiteral("Stored value must be a JSON array"));
    QList<QJsonObject> objects;
    for (const QJsonValue& element : document.array())
        objects.append(json::objectElement(element, QStringLiteral("element")));
    return objects;
}

template <typename T>
QString writeArray(const QList<T>& values) {
    OrderedJson array = OrderedJson::array();
    for (const auto& value : values) array.append(value.toJson());
    return array.toJsonString();
}

template <typename T>
QList<T> readArray(const QString& text) {
    QList<T> values;
    for (const QJsonObject& object : readObjectArray(text)) values.append(T::fromJson(object));
    return values;
}

// Stricter than toLongLong, which ignores surrounding spaces: one optional sign, then ASCII digits
// to the end. " 5", "" and a lone "-" are refused, "+7" and "007" pass.
bool isPlainInteger(const QString& piece) {
    qsizetype i = 0;
    if (i < piece.size() && (piece[i] == u'-' || piece[i] == u'+')) ++i;
    if (i == piece.size()) return false;
    for (; i < piece.size(); ++i)
        if (piece[i] < u'0' || piece[i] > u'9') return false;
    return true;
}

}  // namespace

QString ListIDsConverter::toSql(const QList<qint64>& ids) const {
    QStringList pieces;
    for (qint64 id : ids) pieces.append(QString::number(id));
    return pieces.join(u',');
}

QList<qint64> ListIDsConverter::fromSql(const QString& text) const {
    QList<qint64> ids;
    for (const QString& piece : splitPieces(text)) {
        bool ok = false;
        // ok stays false when the check refuses the piece and also when the number leaves the
        // qint64 range, as 9223372036854775808 does, so one test covers both.
        const qint64 id = isPlainInteger(piece) ? piece.toLongLong(&ok) : 0;
        if (!ok) throw FormatError(quotedInput(piece) + QStringLiteral(" is not a valid integer"));
        ids.append(id);
    }
    return ids;
}

QStringList ListTagsConverter::fromSql(const QString& text) const {
    return splitPieces(text);
}

QStringList FileGalleryConverter::fromSql(const QString& text) const {
    return splitPieces(text);
}

QString PartnerTypeConverter::toSql(const QList<PartnerType>& types) const {
    QStringList pieces;
    for (PartnerType type : types) pieces.append(enumName(type));
    return pieces.join(u',');
}

QList<PartnerType> PartnerTypeConverter::fromSql(const QString& text) const {
    QList<PartnerType> types;
    for (const QString& piece : splitPieces(text)) types.append(enumByName<PartnerType>(piece));
    return types;
}

QString BankInfoConverter::toSql(const QList<BankInfo>& accounts) const {
    return writeArray(accounts);
}

QList<BankInfo> BankInfoConverter::fromSql(const QString& text) const {
    return readArray<BankInfo>(text);
}

QString ProductExtensionConverter::toSql(const QList<ProductExtension>& extensions) const {
    return writeArray(extensions);
}

QList<ProductExtension> ProductExtensionConverter::fromSql(const QString& text) const {
    return readArray<ProductExtension>(text);
}

QString ProductOptionValuesConverter::toSql(const QList<ProductOptionValue>& values) const {
    return writeArray(values);
}

QList<ProductOptionValue> ProductOptionValuesConverter::fromSql(const QString& text) const {
    return readArray<ProductOptionValue>(text);
}

// The elements are pointers, so writeArray, which calls toJson on the value itself, does not fit.
// Each pointer must be non-null.
QString ProductOptionConverter::toSql(const QList<ProductOptionPtr>& options) const {
    OrderedJson array = OrderedJson::array();
    for (const auto& option : options) array.append(option->toJson());
    return array.toJsonString();
}

QList<ProductOptionPtr> ProductOptionConverter::fromSql(const QString& text) const {
    QList<ProductOptionPtr> options;
    // Taken by copy because the last branch changes the object before parsing it.
    for (QJsonObject object : readObjectArray(text)) {
        // A missing member gives an undefined value, which equals neither string and so reaches
        // the last branch. So does "Image", as the comparison is case-sensitive.
        const QJsonValue type = object.value(QStringLiteral("type"));
        if (type == QJsonValue(QStringLiteral("image"))) {
            options.append(
                std::make_shared<ImageProductOption>(ImageProductOption::fromJson(object)));
        } else if (type == QJsonValue(QStringLiteral("color"))) {
            options.append(
                std::make_shared<ColorProductOption>(ColorProductOption::fromJson(object)));
        } else {
            // "text", a missing type and any other type are read as a text option.
            object.insert(QStringLiteral("type"), QStringLiteral("text"));
            options.append(
                std::make_shared<TextProductOption>(TextProductOption::fromJson(object)));
        }
    }
    return options;
}

}  // namespace kordavel
