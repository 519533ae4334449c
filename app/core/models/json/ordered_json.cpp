/*
 * Holds a JSON value as one variant and turns it into compact text or into Qt's own JSON types,
 * keeping object members in list order. Values come in through the factories or fromJsonValue,
 * grow through insert and append, and leave through toJson or toJsonValue. Writing is one
 * recursive walk in which nested values add to the same byte buffer. The header's equality
 * compares that text, so a change in escaping, number format or member order also changes which
 * values count as equal.
 */
#include "core/models/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace kordavel {

namespace {

// Works on the UTF-8 bytes rather than on characters: quote, backslash and control bytes are
// escaped, and the bytes of longer UTF-8 sequences pass through unchanged. Used for both object
// keys and text values.
void writeString(QByteArray& out, const QString& text) {
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        // Plain char may be signed, in which case bytes from 0x80 up are negative and would pass
        // the test for control characters below. The unsigned copy keeps them out of it.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                if (byte < 0x20) {
                    out.append("\\u00");
                    out.append("0123456789abcdef"[byte >> 4]);
                    out.append("0123456789abcdef"[byte & 0xf]);
                } else {
                    out.append(c);
                }
        }
    }
    out.append('"');
}

}  // namespace

OrderedJson OrderedJson::array(QList<OrderedJson> elements) {
    OrderedJson json;
    json._value = Array{std::move(elements)};
    return json;
}

// The list is taken as it stands, without looking for repeated keys. Callers pass distinct keys,
// since the lookups below stop at the first match while write emits every entry.
OrderedJson OrderedJson::object(QList<Member> members) {
    OrderedJson json;
    json._value = Object{std::move(members)};
    return json;
}

// Converts recursively, so the depth of the calls follows the nesting of the input.
OrderedJson OrderedJson::fromJsonValue(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return OrderedJson(value.toBool());
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // Whole numbers are kept as qint64 and the rest as double: 3.0 is stored as 3, while
            // 2.5 stays 2.5. The bound lies just under 2^63 (about 9.223e18), so that what passes
            // fits a qint64. Infinity and NaN fail the test and stay doubles.
            if (std::trunc(number) == number && std::fabs(number) < 9.2e18)
                return OrderedJson(value.toInteger());
            return OrderedJson(number);
        }
        case QJsonValue::String:
            return OrderedJson(value.toString());
        case QJsonValue::Array: {
            OrderedJson json = array();
            for (const QJsonValue& element : value.toArray()) json.append(fromJsonValue(element));
            return json;
        }
        case QJsonValue::Object: {
            OrderedJson json = object();
            const QJsonObject source = value.toObject();
            for (auto it = source.begin(); it != source.end(); ++it)
                json.insert(it.key(), fromJsonValue(it.value()));
            return json;
        }
        // Null and undefined both end up as null, so the difference between them is lost here.
        default:
            return OrderedJson();
    }
}

// Scans the members for the key, so the cost grows with their number. Replacing keeps the
// position: setting a to 3 in {a:1, b:2} gives {a:3, b:2}. Returns the object itself, so calls can
// be chained.
OrderedJson& OrderedJson::insert(const QString& key, OrderedJson value) {
    // A value of another kind, null included, is dropped and replaced by an empty object. This
    // must come before the std::get below, which throws when the variant holds something else.
    if (!isObject()) _value = Object{};
    auto& members = std::get<Object>(_value).members;
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members.append({key, std::move(value)});
    return *this;
}

bool OrderedJson::contains(const QString& key) const {
    if (!isObject()) return false;
    for (const auto& member : std::get<Object>(_value).members)
        if (member.first == key) return true;
    return false;
}

// Undefined means that the key is missing or this is not an object, while a member that holds null
// comes back as null. A nested object is returned as a QJsonObject, so its own members are then
// sorted by key.
QJsonValue OrderedJson::value(const QString& key) const {
    if (!isObject()) return QJsonValue(QJsonValue::Undefined);
    for (const auto& member : std::get<Object>(_value).members)
        if (member.first == key) return member.second.toJsonValue();
    return QJsonValue(QJsonValue::Undefined);
}

qsizetype OrderedJson::size() const {
    if (isObject()) return std::get<Object>(_value).members.size();
    if (isArray()) return std::get<Array>(_value).elements.size();
    return 0;
}

QStringList OrderedJson::keys() const {
    QStringList keys;
    if (!isObject()) return keys;
    for (const auto& member : std::get<Object>(_value).members) keys.append(member.first);
    return keys;
}

// Like insert, first turns a value of another kind into an empty container, so appending to a null
// value starts an array and appending to an object discards its members.
OrderedJson& OrderedJson::append(OrderedJson value) {
    if (!isArray()) _value = Array{};
    std::get<Array>(_value).elements.append(std::move(value));
    return *this;
}

QByteArray OrderedJson::toJson() const {
    QByteArray out;
    write(out);
    return out;
}

// Appends to the caller's buffer without clearing it, which is what lets arrays and objects write
// their children in place. A new alternative in the variant needs a branch here, as an unhandled
// one would write nothing and leave broken text.
void OrderedJson::write(QByteArray& out) const {
    if (std::holds_alternative<std::monostate>(_value)) {
        out.append("null");
    } else if (const bool* b = std::get_if<bool>(&_value)) {
        out.append(*b ? "true" : "false");
    } else if (const qint64* i = std::get_if<qint64>(&_value)) {
        out.append(QByteArray::number(*i));
    } else if (const double* d = std::get_if<double>(&_value)) {
        // JSON has no notation for infinity or NaN, so these are written as null. Other doubles
        // get the shortest digits that read back as the same number, so 0.1 is written as 0.1 and
        // not with a tail of rounding digits.
        out.append(std::isfinite(*d) ? QByteArray::number(*d, 'g', QLocale::FloatingPointShortest)
                                     : QByteArray("null"));
    } else if (const QString* s = std::get_if<QString>(&_value)) {
        writeString(out, *s);
    } else if (const Array* a = std::get_if<Array>(&_value)) {
        out.append('[');
        for (qsizetype k = 0; k < a->elements.size(); ++k) {
            if (k > 0) out.append(',');
            a->elements[k].write(out);
        }
        out.append(']');
    } else if (const Object* o = std::get_if<Object>(&_value)) {
        out.append('{');
        for (qsizetype k = 0; k < o->members.size(); ++k) {
            if (k > 0) out.append(',');
            writeString(out, o->members[k].first);
            out.append(':');
            o->members[k].second.write(out);
        }
        out.append('}');
    }
}

// Rebuilds the tree from Qt's types. Array order survives, but QJsonObject sorts its members by
// key, so text that depends on member order has to come from toJson. Null matches none of the
// tests and falls through to the last line.
QJsonValue OrderedJson::toJsonValue() const {
    if (const bool* b = std::get_if<bool>(&_value)) return *b;
    if (const qint64* i = std::get_if<qint64>(&_value)) return *i;
    if (const double* d = std::get_if<double>(&_value)) return *d;
    if (const QString* s = std::get_if<QString>(&_value)) return *s;
    if (const Array* a = std::get_if<Array>(&_value)) {
        QJsonArray array;
        for (const auto& element : a->elements) array.append(element.toJsonValue());
        return array;
    }
    if (const Object* o = std::get_if<Object>(&_value)) {
        QJsonObject object;
        for (const auto& member : o->members)
            object.insert(member.first, member.second.toJsonValue());
        return object;
    }
    return QJsonValue(QJsonValue::Null);
}

}  // namespace kordavel
