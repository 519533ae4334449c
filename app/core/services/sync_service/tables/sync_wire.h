#pragma once

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enum_support.h"
#include "core/models/json/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// A record received from the back end that cannot be written as it is: a value of the wrong
// kind, an unreadable decimal or date, an unknown name. Names the table, the record and the key.
class SyncRecordError : public AppException {
  public:
    using AppException::AppException;
};

// A pulled record that refers to a parent this device does not hold yet: the record is kept
// for a later try (the change-feed cursor stays before it) instead of being written unlinked.
class SyncParentMissingError : public SyncRecordError {
  public:
    using SyncRecordError::SyncRecordError;
};

// The values of a record as the back end reads them.
namespace sync_wire {

// An integer written in decimal digits, with an optional "-": none for any other text.
std::optional<qint64> parseInteger(const QString& text);

// Decimals as plain text: "12.5", "1200", "0.05", "-0.5".
OrderedJson decimal(const Decimal& value);
OrderedJson decimal(const std::optional<Decimal>& value);

// ISO-8601 with milliseconds: "2024-05-02T10:00:00.000" for a local time, "...Z" for UTC,
// "...+01:00" for a fixed offset.
QString dateTimeText(const QDateTime& value);
OrderedJson dateTime(const std::optional<QDateTime>& value);
// The wire's date-times: date and time joined by "T" (or a space), seconds and a fraction of
// any length optional, then "Z", an offset ("+01:00", "+0100", "+01") or nothing (local time).
// None for any other text.
std::optional<QDateTime> parseDateTime(const QString& text);

template <typename E>
OrderedJson enumeration(E value) {
    return OrderedJson(enumName(value));
}
template <typename E>
OrderedJson enumeration(const std::optional<E>& value) {
    return value ? OrderedJson(enumName(*value)) : OrderedJson();
}

// A server id held locally as text, as the wire carries it: its integer, null when the text is
// missing or not a number.
OrderedJson serverId(const std::optional<QString>& remoteId);
// Puts "id" into `record` when the row has a Remote_ID: a row never pushed travels without it.
void putId(OrderedJson& record, const std::optional<QString>& remoteId);

OrderedJson idList(const QList<qint64>& ids);

}  // namespace sync_wire

// One record pulled from the back end, read value by value with the kind of each checked. Every
// failure is a SyncRecordError naming the table, the record's id and the key. An absent key
// reads as null.
class PulledRecord {
  public:
    PulledRecord(QString syncKey, const QJsonObject& record);

    const QJsonObject& json() const { return _record; }
    const QString& syncKey() const { return _syncKey; }
    bool has(const QString& key) const { return _record.contains(key); }
    bool isNull(const QString& key) const;
    // The key's value, undefined when absent.
    QJsonValue value(const QString& key) const;

    // "id": an integer, required.
    qint64 id() const;
    // The decimal text of "id", the row's Remote_ID.
    QString remoteId() const { return QString::number(id()); }

    std::optional<QString> text(const QString& key) const;
    // For a NOT NULL text column: null reads as the empty text.
    QString textOrEmpty(const QString& key) const;
    // A JSON number or a text; an exponent is accepted.
    std::optional<Decimal> decimal(const QString& key) const;
    // For a NOT NULL decimal column: null reads as 0.
    Decimal decimalOrZero(const QString& key) const;
    // The value's text read as a decimal: none for null and for anything that is not one.
    std::optional<Decimal> lenientDecimal(const QString& key) const;
    std::optional<QDateTime> dateTime(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    // A server id: an integer, or a text of decimal digits.
    std::optional<qint64> serverId(const QString& key) const;
    // A list of server ids; null reads as the empty list.
    QList<qint64> serverIds(const QString& key) const;

    // The value of that enumeration named by the text; an unknown name is an error.
    template <typename E>
    std::optional<E> enumeration(const QString& key) const {
        const std::optional<QString> name = text(key);
        if (!name) return std::nullopt;
        if (std::optional<E> value = enumFromName<E>(*name)) return value;
        fail(key, QStringLiteral("names no value: \"%1\"").arg(*name));
    }
    // As enumeration, but null or an unknown name gives `fallback`.
    template <typename E>
    E enumerationOr(const QString& key, E fallback) const {
        const std::optional<QString> name = text(key);
        if (!name) return fallback;
        return enumFromName<E>(*name).value_or(fallback);
    }

    [[noreturn]] void fail(const QString& key, const QString& problem) const;

  private:
    QString _syncKey;
    QJsonObject _record;
    // A key is mostly read several times in a row (whether null, its kind, its value), and each
    // lookup searches the object's keys: the last one is kept.
    mutable QString _lastKey;
    mutable QJsonValue _lastValue;
};

}  // namespace kordavel
