/*
 * Reads a failed back-end answer into its status, text, code and values. BackendError::of lets
 * Qt's parser judge the body first; only then does a small scanner walk the same text again to
 * recover numbers as they were written. The scanner's helpers share one cursor, `at`, which they
 * move forward by reference, and they count on the text being valid JSON. The two passes are
 * matched by position in the list.
 */
#include "core/services/api/backend_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

namespace kordavel {

namespace {

// May stop at the end of the text, so callers test `at` again before they read a character.
void skipSpace(const QByteArray& text, qsizetype& at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
}

// Moves past one JSON value of valid JSON text.
void skipValue(const QByteArray& text, qsizetype& at) {
    skipSpace(text, at);
    if (at >= text.size()) return;
    const char first = text[at];
    if (first == '"') {
        // A backslash also skips the character after it, so the escaped quote in "a\"b" does not
        // end the string.
        for (++at; at < text.size() && text[at] != '"'; ++at)
            if (text[at] == '\\') ++at;
        ++at;
    } else if (first == '[' || first == '{') {
        const char close = first == '[' ? ']' : '}';
        ++at;
        skipSpace(text, at);
        while (at < text.size() && text[at] != close) {
            // Lists and objects share this loop: in {"a":[1,2]} the name is skipped as a value,
            // then the colon leads to the list, which recurses. List elements have no colon after
            // them and go straight to the comma.
            skipValue(text, at);  // an element, or a member's name
            skipSpace(text, at);
            if (at < text.size() && text[at] == ':') {
                ++at;
                skipValue(text, at);
                skipSpace(text, at);
            }
            if (at < text.size() && text[at] == ',') ++at;
            skipSpace(text, at);
        }
        ++at;
    } else {
        while (at < text.size() && !QByteArrayView(",]} \t\r\n").contains(text[at])) ++at;
    }
}

// The numbers of the top-level "values" list as the back end wrote them, by position (none for
// the elements that are not numbers). QJsonValue keeps only a double: 99.99 would come back as
// 99.989999999999995.
QList<QByteArray> rawNumbersOfValues(const QByteArray& text) {
    QList<QByteArray> numbers;
    qsizetype at = 0;
    skipSpace(text, at);
    if (at >= text.size() || text[at] != '{') return numbers;
    ++at;
    while (at < text.size()) {
        skipSpace(text, at);
        if (at >= text.size() || text[at] == '}') break;
        const qsizetype nameStart = at;
        skipValue(text, at);
        // The slice keeps its quotes, hence the quoted name in the comparison below. A "values"
        // member deeper in the body is never seen here, as skipValue passes over nested objects
        // whole.
        const QByteArray name = text.mid(nameStart, at - nameStart);
        skipSpace(text, at);
        ++at;  // ':'
        skipSpace(text, at);
        if (name == "\"values\"" && at < text.size() && text[at] == '[') {
            // A repeated "values" member replaces the earlier list instead of adding to it, which
            // would shift the positions.
            numbers.clear();
            ++at;
            skipSpace(text, at);
            while (at < text.size() && text[at] != ']') {
                const qsizetype start = at;
                skipValue(text, at);
                const QByteArray element = text.mid(start, at - start).trimmed();
                // In valid JSON only a number starts with a minus sign or a digit.
                const bool numeric =
                    !element.isEmpty() &&
                    (element[0] == '-' || (element[0] >= '0' && element[0] <= '9'));
                // Other elements leave an empty entry to hold their place: ["a", 99.99] gives ""
                // and "99.99".
                numbers.append(numeric ? element : QByteArray());
                skipSpace(text, at);
                if (at < text.size() && text[at] == ',') ++at;
                skipSpace(text, at);
            }
            ++at;
        } else {
            skipValue(text, at);
        }
        skipSpace(text, at);
        if (at < text.size() && text[at] == ',') ++at;
    }
    return numbers;
}

QString valueText(const QJsonValue& value, const QByteArray& raw) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            // The text as written wins; without it, the shortest form that reads back as the same
            // double is used.
            if (!raw.isEmpty()) return QString::fromLatin1(raw);
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

}  // namespace

BackendError BackendError::of(const HttpResponse& response) {
    BackendError error;
    error.status = response.status;
    QStringDecoder utf8(QStringDecoder::Utf8);
    error.text = utf8.decode(response.body);
    // Each early return keeps the status and whatever was read so far; here that is the text
    // alone, with no object and no code.
    if (utf8.hasError()) return error;
    QJsonParseError parse{};
    // The decoded text is encoded again so that the parser and the scanner below work on the same
    // characters.
    const QJsonDocument document = QJsonDocument::fromJson(error.text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) return error;
    error.object = document.object();
    const QJsonValue values = error.object->value(QStringLiteral("values"));
    const QJsonValue message = error.object->value(QStringLiteral("message"));
    // Either member having the wrong type discards both, but the object stays set for callers that
    // read it directly.
    if (!(values.isUndefined() || values.isNull() || values.isArray()) ||
        !(message.isUndefined() || message.isNull() || message.isString()))
        return error;
    const QList<QByteArray> raw = rawNumbersOfValues(error.text.toUtf8());
    const QJsonArray elements = values.toArray();
    // The written numbers are used only when both passes counted the same number of elements;
    // otherwise a number could be paired with the wrong one, so the double's form is used.
    for (qsizetype i = 0; i < elements.size(); ++i)
        error.values.append(
            valueText(elements.at(i), raw.size() == elements.size() ? raw.at(i) : QByteArray()));
    if (message.isString()) error.code = message.toString();
    return error;
}

bool BackendError::isCompanyReset() const {
    // Reads the object, not `code`, so a reset is recognised even when an ill-typed "values" left
    // the code unset.
    return status == 409 && object &&
           object->value(QStringLiteral("message")) == QLatin1String("COMPANY_RESET");
}

}  // namespace kordavel
