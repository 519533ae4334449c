/*
 * Converts values between local types and the JSON of the wire. The sync_wire functions write ids,
 * decimals and date-times for a push and parse their texts, while PulledRecord reads the fields of
 * one pulled record. Its typed readers go through value() and share one convention: a null or
 * absent key gives none, and a value of the wrong kind ends in fail(), which throws
 * SyncRecordError naming the table, record and key. The lenient decimal reader and the list reader
 * depart from this in part.
 */
#include "core/services/sync_service/tables/sync_wire.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kordavel {

namespace sync_wire {

// Accepts an optional minus and digits only, so "", "-", "+5", " 5" and "1.0" give none, while
// "007" gives 7.
std::optional<qint64> parseInteger(const QString& text) {
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // The greatest qint64 has 19 digits, so anything longer is refused at once. A 19-digit value
    // can still overflow, which toLongLong reports below.
    if (text.size() == start || text.size() - start > 19) return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Sent as text, so that the digits do not pass through a binary floating-point number.
OrderedJson decimal(const Decimal& value) {
    return OrderedJson(value.toString());
}

OrderedJson decimal(const std::optional<Decimal>& value) {
    return value ? decimal(*value) : OrderedJson();
}

// The suffix tells how to read the text back: Z for UTC, none for local time, otherwise the
// offset. An offset of -12600 seconds is 210 minutes and is written as -03:30.
QString dateTimeText(const QDateTime& value) {
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    switch (value.timeSpec()) {
        case Qt::UTC:
            return value.toString(format) + QLatin1Char('Z');
        case Qt::LocalTime:
            return value.toString(format);
        default: {
            const int offset = value.offsetFromUtc();
            // The suffix has no place for seconds, so an offset that is not a whole number of
            // minutes is written as the same instant in UTC.
            if (offset % 60 != 0) return value.toUTC().toString(format) + QLatin1Char('Z');
            // The sign is written separately. Dividing a negative offset would put a minus into
            // both the hours and the minutes.
            const int minutes = std::abs(offset) / 60;
            return value.toString(format) + QLatin1Char(offset < 0 ? '-' : '+') +
                   QStringLiteral("%1:%2")
                       .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                       .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        }
    }
}

OrderedJson dateTime(const std::optional<QDateTime>& value) {
    return value ? OrderedJson(dateTimeText(*value)) : OrderedJson();
}

std::optional<QDateTime> parseDateTime(const QString& text) {
    // Seconds, fraction and zone are optional, and the zone may be Z, +02, +0200 or +02:00.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "(Z|z|[-+]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Below a millisecond the fraction is cut: the local columns keep milliseconds.
    const int millis = m.captured(7).isEmpty() ? 0 : (m.captured(7) + "00").left(3).toInt();
    // Missing seconds are captured as an empty text, which toInt reads as 0. A short fraction is
    // padded on the right first, so .5 means 500 ms and not 5.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    // The pattern checks digits only; a date such as 2023-02-30 is refused here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    // A text without a zone is taken as local time, which matches what dateTimeText writes for
    // one.
    if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
    if (zone == QLatin1String("Z") || zone == QLatin1String("z"))
        return QDateTime(date, time, Qt::UTC);
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    // With the colon removed, +05:30 and +0530 both give 5 and 30, thus 19800 seconds; +05 alone
    // leaves the minutes at 0.
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
    if (hours > 18 || minutes > 59) return std::nullopt;
    int offset = hours * 3600 + minutes * 60;
    if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
    // The same instant, expressed in this device's time zone.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

// The stored text "42" becomes the number 42; none or a text that is no integer becomes null.
OrderedJson serverId(const std::optional<QString>& remoteId) {
    if (!remoteId) return OrderedJson();
    const std::optional<qint64> id = parseInteger(*remoteId);
    return id ? OrderedJson(*id) : OrderedJson();
}

// A row never pushed has no "id" key at all. One whose stored text is no integer has the key with
// null.
void putId(OrderedJson& record, const std::optional<QString>& remoteId) {
    if (remoteId) record.insert(QStringLiteral("id"), serverId(remoteId));
}

OrderedJson idList(const QList<qint64>& ids) {
    QList<OrderedJson> elements;
    elements.reserve(ids.size());
    for (const qint64 id : ids) elements.append(OrderedJson(id));
    return OrderedJson::array(std::move(elements));
}

}  // namespace sync_wire

namespace {

QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("null");
    }
}

// The integer a JSON number holds exactly; none for a fraction or a value beyond 2^53.
std::optional<qint64> exactInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // The minimum serves as the mark for "no integer". A value that really is the minimum goes on
    // to the test below and is refused there as too large.
    const qint64 integer = value.toInteger(std::numeric_limits<qint64>::min());
    if (integer != std::numeric_limits<qint64>::min()) return integer;
    const double number = value.toDouble();
    // The 2^53 limit applies only to numbers for which toInteger gave nothing. Up to that size a
    // double holds whole numbers exactly; 2.5 fails the first test.
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0) return std::nullopt;
    return qint64(number);
}

// References may come as the number 42 or the text "42". The record's own id is stricter:
// PulledRecord::id takes a number only.
std::optional<qint64> serverIdOf(const QJsonValue& value) {
    if (value.isString()) return sync_wire::parseInteger(value.toString());
    return exactInteger(value);
}

}  // namespace

PulledRecord::PulledRecord(QString syncKey, const QJsonObject& record)
    : _syncKey(std::move(syncKey)), _record(record) {}

QJsonValue PulledRecord::value(const QString& key) const {
    // Remembers the last key, so that asking isNull and then reading the field searches the record
    // once. The isNull test forces the first look-up even for an empty key. Because this const
    // method changes the memory, one record must not be read from two threads at once.
    if (_lastKey.isNull() || key != _lastKey) {
        _lastValue = _record.value(key);
        _lastKey = key;
    }
    return _lastValue;
}

bool PulledRecord::isNull(const QString& key) const {
    const QJsonValue v = value(key);
    return v.isNull() || v.isUndefined();
}

// Must never return: callers go on to dereference the value they have just found missing. It reads
// the raw "id" and does not call id(), which itself calls fail() on a bad id and would recurse
// without end.
void PulledRecord::fail(const QString& key, const QString& problem) const {
    const QJsonValue id = _record.value(QStringLiteral("id"));
    const std::optional<qint64> integral = exactInteger(id);
    const QString which = integral        ? QString::number(*integral)
                          : id.isDouble() ? QString::number(id.toDouble())
                          : id.isString() ? id.toString()
                                          : QStringLiteral("without id");
    throw SyncRecordError(
        QStringLiteral("Pulled %1 record %2: \"%3\" %4").arg(_syncKey, which, key, problem));
}

qint64 PulledRecord::id() const {
    const QJsonValue v = value(QStringLiteral("id"));
    if (v.isNull() || v.isUndefined()) fail(QStringLiteral("id"), QStringLiteral("is missing"));
    const std::optional<qint64> id = exactInteger(v);
    if (!id) fail(QStringLiteral("id"), QStringLiteral("is not an integer but %1").arg(kindOf(v)));
    return *id;
}

// A number is not turned into text but refused. An empty text is kept as such and is distinct from
// none.
std::optional<QString> PulledRecord::text(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (!v.isString()) fail(key, QStringLiteral("is not a text but %1").arg(kindOf(v)));
    return v.toString();
}

QString PulledRecord::textOrEmpty(const QString& key) const {
    return text(key).value_or(QString());
}

std::optional<Decimal> PulledRecord::decimal(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    QString written;
    if (v.isString()) {
        written = v.toString();
    } else if (v.isDouble()) {
        // Whole numbers are written digit by digit, because the 'g' format would turn 1000000 into
        // 1e+06.
        if (const std::optional<qint64> whole = exactInteger(v))
            written = QString::number(*whole);
        else
            written = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    } else {
        fail(key, QStringLiteral("is not a decimal but %1").arg(kindOf(v)));
    }
    const std::optional<Decimal> parsed = Decimal::tryParse(written);
    // Only the first 32 characters are quoted, to keep the error message short.
    if (!parsed) fail(key, QStringLiteral("is not a decimal: \"%1\"").arg(written.left(32)));
    return parsed;
}

Decimal PulledRecord::decimalOrZero(const QString& key) const {
    return decimal(key).value_or(Decimal(0));
}

// Text that is no decimal gives none here where decimal() would throw, and so does a boolean, list
// or object. A number still goes through decimal().
std::optional<Decimal> PulledRecord::lenientDecimal(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isString()) return Decimal::tryParse(v.toString());
    if (v.isDouble()) return decimal(key);
    return std::nullopt;
}

std::optional<QDateTime> PulledRecord::dateTime(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (!v.isString()) fail(key, QStringLiteral("is not a date-time text but %1").arg(kindOf(v)));
    const std::optional<QDateTime> parsed = sync_wire::parseDateTime(v.toString());
    if (!parsed) fail(key, QStringLiteral("is not a date-time: \"%1\"").arg(v.toString().left(40)));
    return parsed;
}

// A number such as 3.0 counts as an integer, while 3.5 and the text "3" are refused.
std::optional<qint64> PulledRecord::integer(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    const std::optional<qint64> integer = exactInteger(v);
    if (!integer) fail(key, QStringLiteral("is not an integer but %1").arg(kindOf(v)));
    return integer;
}

std::optional<double> PulledRecord::real(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (!v.isDouble()) fail(key, QStringLiteral("is not a number but %1").arg(kindOf(v)));
    return v.toDouble();
}

// Only true and false are accepted; 0 and 1 are numbers and fail.
std::optional<bool> PulledRecord::flag(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    if (!v.isBool()) fail(key, QStringLiteral("is not a boolean but %1").arg(kindOf(v)));
    return v.toBool();
}

std::optional<qint64> PulledRecord::serverId(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    const std::optional<qint64> id = serverIdOf(v);
    if (!id) fail(key, QStringLiteral("is not a server id but %1").arg(kindOf(v)));
    return id;
}

// Order and repeated ids are kept. A null or absent key gives an empty list, so the caller cannot
// tell it from a list sent empty.
QList<qint64> PulledRecord::serverIds(const QString& key) const {
    const QJsonValue v = value(key);
    if (v.isNull() || v.isUndefined()) return {};
    if (!v.isArray())
        fail(key, QStringLiteral("is not a list of server ids but %1").arg(kindOf(v)));
    QList<qint64> ids;
    for (const QJsonValue element : v.toArray()) {
        // A null names no row: it is dropped, like a server id no local row holds.
        if (element.isNull()) continue;
        const std::optional<qint64> id = serverIdOf(element);
        // One unreadable element fails the whole record, so that a list is not stored with an
        // entry silently lost.
        if (!id)
            fail(key, QStringLiteral("holds %1 where a server id belongs").arg(kindOf(element)));
        ids.append(*id);
    }
    return ids;
}

}  // namespace kordavel
