#pragma once

// What the generated table, row and companion classes are made of.

#include "core/errors/app_exception.h"
#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>

#include <concepts>
#include <optional>
#include <utility>

namespace kordavel {

class Database;

enum class SqlType { Integer, Text, Bool, DateTime, Real, Blob };
QString sqlTypeName(SqlType type);

// The bound values that a row or companion writes, by SQL column name, in column order.
using ColumnValues = QList<std::pair<QString, SqlValue>>;

struct ColumnInfo {
    QString name;        // SQL name, as declared
    QString memberName;  // field of the row and companion classes
    QString tableName;   // aliased name of the owning table object
    SqlType type = SqlType::Text;
    bool nullable = true;
    QString constraint;         // written after the type, exactly as declared
    QString defaultExpression;  // empty: no default
    bool requiredOnInsert = false;
    bool autoIncrement = false;
    bool primaryKey = false;
    bool converted = false;
    bool secret = false;  // masked in every text form

    // "\"Name\" TYPE constraint"
    QString definition() const;
    // "\"table\".\"column\"", for statements that name the table twice.
    QString qualifiedName() const;
};

struct IntegrityFailure {
    QString field;
    QString message;
    bool operator==(const IntegrityFailure&) const = default;
};
using VerificationResult = QList<IntegrityFailure>;

inline constexpr const char* kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be "
    "inserted.";
inline constexpr const char* kRequiredMessage = "This value was required, but isn't present";

// A write refused before any SQL ran.
class InvalidDataException : public AppException {
  public:
    InvalidDataException(const QString& objectText, VerificationResult failures);
    const VerificationResult& failures() const { return _failures; }

  private:
    VerificationResult _failures;
};

// Throws InvalidDataException when `failures` is not empty.
void requireValid(const VerificationResult& failures, const QString& objectText);

// The schema of one table and the mapper of its rows; generated classes derive from it.
class TableInfo {
  public:
    virtual ~TableInfo() = default;

    Database* database() const { return _database; }
    const QString& actualTableName() const { return _name; }
    const QString& aliasedName() const { return _alias.isEmpty() ? _name : _alias; }
    const QList<ColumnInfo>& columns() const { return _columns; }
    const ColumnInfo* columnByName(const QString& name) const;
    QList<const ColumnInfo*> primaryKey() const;
    const QStringList& customConstraints() const { return _constraints; }

    QString createTableStatement() const;
    QString addColumnStatement(const ColumnInfo& column) const;

    // The check of a write: NOT NULL columns given NULL, and, when inserting, required columns
    // left out. Converted columns are left to SQLite's own constraints.
    VerificationResult verify(const ColumnValues& values, bool isInserting) const;

  protected:
    TableInfo(Database* database, QString name, QString alias, QList<ColumnInfo> columns,
              QStringList constraints);

  private:
    Database* _database;
    QString _name;
    QString _alias;
    QList<ColumnInfo> _columns;
    QStringList _constraints;
};

// A companion slot: absent, or present with a value (which may be null for nullable columns).
template <typename T>
class Value {
  public:
    Value() = default;
    template <typename U>
    requires std::constructible_from<T, U&&> &&
        (!std::same_as<std::remove_cvref_t<U>, Value>)Value(U&& value)
        : _present(true), _value(std::forward<U>(value)) {}

    static Value absent() { return Value(); }
    bool present() const { return _present; }
    const T& value() const { return _value; }
    bool operator==(const Value& other) const {
        return _present == other._present && (!_present || _value == other._value);
    }

  private:
    bool _present = false;
    T _value{};
};

// Reading and writing single values (generated code calls these).
namespace sql {

// The one stored form of a date-time: its UTC instant, "yyyy-MM-ddTHH:mm:ss.zzzZ". Throws on an
// offset that is not a whole number of minutes. Reading takes this form and the older one of a
// local time followed by a blank and its offset.
QString dateTimeText(const QDateTime& value);
QDateTime parseDateTime(const QString& text);

SqlValue bind(qint64 value);
SqlValue bind(const QString& value);
SqlValue bind(bool value);
SqlValue bind(const QDateTime& value);
SqlValue bind(double value);
SqlValue bind(const QByteArray& value);
template <typename T>
SqlValue bind(const std::optional<T>& value) {
    return value ? bind(*value) : SqlValue();
}

qint64 readInteger(const SqlValue& value, const QString& label);
QString readText(const SqlValue& value, const QString& label);
bool readBool(const SqlValue& value, const QString& label);
QDateTime readDateTime(const SqlValue& value, const QString& label);
double readReal(const SqlValue& value, const QString& label);
QByteArray readBlob(const SqlValue& value, const QString& label);
// A NULL in a NOT NULL column is a failure, never a default.
[[noreturn]] void nullValue(const QString& label);

QString text(qint64 value);
QString text(const QString& value);
QString text(bool value);
QString text(const QDateTime& value);
QString text(double value);
QString text(const QByteArray& value);

OrderedJson json(qint64 value);
OrderedJson json(const QString& value);
OrderedJson json(bool value);
OrderedJson json(const QDateTime& value);  // milliseconds since the epoch
OrderedJson json(double value);
OrderedJson json(const QByteArray& value);

inline QString label(const QString& prefix, const QString& column) {
    return prefix.isEmpty() ? column : prefix + QLatin1Char('.') + column;
}

// Equality of fields: date-times by instant and by zone mode.
template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}
inline bool same(const QDateTime& a, const QDateTime& b) {
    return a == b && a.timeSpec() == b.timeSpec();
}
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

template <typename T>
size_t hashOf(const T& value, size_t seed) {
    return qHash(value, seed);
}
template <typename T>
size_t hashOf(const std::optional<T>& value, size_t seed) {
    return value ? hashOf(*value, seed) : qHash(0, seed);
}

// Equality and hash of converted fields: through the converter when it defines them.
template <typename Converter, typename T>
bool sameBy(const T& a, const T& b) {
    if constexpr (requires { Converter::equal(a, b); }) {
        return Converter::equal(a, b);
    } else {
        return same(a, b);
    }
}
template <typename Converter, typename T>
bool sameBy(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameBy<Converter>(*a, *b);
}
template <typename Converter, typename T>
size_t hashBy(const T& value, size_t seed) {
    if constexpr (requires { Converter::hash(value, seed); }) {
        return Converter::hash(value, seed);
    } else {
        return hashOf(value, seed);
    }
}
template <typename Converter, typename T>
size_t hashBy(const std::optional<T>& value, size_t seed) {
    return value ? hashBy<Converter>(*value, seed) : qHash(0, seed);
}

inline QString valueText(const QString& inner) {
    return QStringLiteral("Value(") + inner + QLatin1Char(')');
}
inline QString absentText() {
    return QStringLiteral("Value.absent()");
}
inline QString maskText() {
    return QString::fromLatin1(kArgumentMask);
}

}  // namespace sql

}  // namespace kordavel
