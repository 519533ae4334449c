#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>
#include <utility>
#include <variant>

namespace kordavel {

// A JSON value that keeps the members of its objects in the order they were added. Stored
// settings, column texts and request bodies are written member by member in a fixed order,
// which QJsonObject (sorted by key) cannot keep.
class OrderedJson {
  public:
    using Member = std::pair<QString, OrderedJson>;

    OrderedJson() = default;                    // null
    OrderedJson(std::nullptr_t) {}              // NOLINT(google-explicit-constructor)
    OrderedJson(bool value) : _value(value) {}  // NOLINT(google-explicit-constructor)
    OrderedJson(int value) : _value(static_cast<qint64>(value)) {}  // NOLINT
    OrderedJson(qint64 value) : _value(value) {}          // NOLINT(google-explicit-constructor)
    OrderedJson(double value) : _value(value) {}          // NOLINT(google-explicit-constructor)
    OrderedJson(const QString& value) : _value(value) {}  // NOLINT(google-explicit-constructor)
    OrderedJson(const char* value) : _value(QString::fromUtf8(value)) {}  // NOLINT

    static OrderedJson array(QList<OrderedJson> elements = {});
    static OrderedJson object(QList<Member> members = {});
    // Objects of a QJsonValue keep QJsonObject's key order.
    static OrderedJson fromJsonValue(const QJsonValue& value);

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    bool isObject() const { return std::holds_alternative<Object>(_value); }
    bool isArray() const { return std::holds_alternative<Array>(_value); }

    // Object members: a new key is appended, an existing one replaced in place.
    OrderedJson& insert(const QString& key, OrderedJson value);
    bool contains(const QString& key) const;
    QStringList keys() const;
    // The member of that key as a QJsonValue; undefined when there is none.
    QJsonValue value(const QString& key) const;
    // Members of an object, elements of an array; 0 otherwise.
    qsizetype size() const;
    // Array elements.
    OrderedJson& append(OrderedJson value);

    // Compact text: no spaces or line breaks.
    QByteArray toJson() const;
    QString toJsonString() const { return QString::fromUtf8(toJson()); }
    QJsonValue toJsonValue() const;

    bool operator==(const OrderedJson& other) const { return toJson() == other.toJson(); }

  private:
    struct Array {
        QList<OrderedJson> elements;
    };
    struct Object {
        QList<Member> members;
    };
    void write(QByteArray& out) const;

    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> _value;
};

}  // namespace kordavel
