/*
 * Converts JSON values from the back end into the feed and push structs, throwing AppException at
 * the first member of the wrong shape. The helpers in the unnamed namespace check one value each
 * and build the error text; the fromJson methods combine them. The page and list parsers call the
 * parser of a single entry, so one malformed entry fails the whole page or list and no partial
 * result is returned. In the other direction, jsonOf writes rows as the array text that a push can
 * carry.
 */
#include "core/services/sync_service/transport/sync_records.h"

#include "core/errors/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace kordavel {

namespace {

// Being noreturn, it lets callers use the value right after the check without an else branch. A
// wrong table gives: Malformed change: "table" is not a text.
[[noreturn]] void recordShapeError(const QString& record, const QString& member,
                                   const QString& expected) {
    throw AppException(
        QStringLiteral("Malformed %1: \"%2\" is not %3").arg(record, member, expected));
}

QJsonObject recordObject(const QJsonValue& value, const QString& record) {
    if (!value.isObject())
        throw AppException(QStringLiteral("Malformed %1: not a JSON object").arg(record));
    return value.toObject();
}

// Accepts only whole numbers that fit a qint64; a numeric text such as "12" gives none. The caller
// decides whether none is an error.
std::optional<qint64> recordInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const qint64 integer = value.toInteger();
    const double number = value.toDouble();
    // toInteger gives 0 for a number it can't represent, so 1.5 becomes 0, differs from 1.5 and is
    // refused, while 3.0 gives 3. The integer itself is returned, not the double, so ids above
    // 2^53 keep their last digits.
    if (!std::isfinite(number) || static_cast<double>(integer) != number) return std::nullopt;
    return integer;
}

qint64 recordRequiredInteger(const QJsonObject& o, const QString& key, const QString& record) {
    const std::optional<qint64> n = recordInteger(o.value(key));
    if (!n) recordShapeError(record, key, QStringLiteral("an integer"));
    return *n;
}

// Absent and null both read as none, but a present value of another kind still throws.
std::optional<qint64> recordNullableInteger(const QJsonObject& o, const QString& key,
                                            const QString& record) {
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    const std::optional<qint64> n = recordInteger(v);
    if (!n) recordShapeError(record, key, QStringLiteral("an integer or null"));
    return n;
}

// Absent and null read as false. There is no loose conversion: 0 or "false" throws.
bool recordFlag(const QJsonObject& o, const QString& key, const QString& record) {
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined()) return false;
    if (!v.isBool()) recordShapeError(record, key, QStringLiteral("a boolean"));
    return v.toBool();
}

}  // namespace

SyncChange SyncChange::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("change");
    const QJsonObject o = recordObject(value, record);
    SyncChange change;
    const QJsonValue table = o.value(QStringLiteral("table"));
    if (!table.isString())
        recordShapeError(record, QStringLiteral("table"), QStringLiteral("a text"));
    change.table = table.toString();
    // Required for deletes as well as upserts, since the id is what names the row.
    change.id = recordRequiredInteger(o, QStringLiteral("id"), record);
    // Only the exact text "delete" sets the flag; an absent or different "op" reads as an upsert.
    change.isDelete = o.value(QStringLiteral("op")).toString() == QLatin1String("delete");
    const QJsonValue row = o.value(QStringLiteral("row"));
    // A null or absent row leaves the optional empty whatever the "op" is, so code that applies an
    // upsert must check it.
    if (row.isObject())
        change.row = row.toObject();
    else if (!row.isNull() && !row.isUndefined())
        recordShapeError(record, QStringLiteral("row"), QStringLiteral("an object or null"));
    return change;
}

SyncChangesPage SyncChangesPage::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("change page");
    const QJsonObject o = recordObject(value, record);
    SyncChangesPage page;
    const QJsonValue changes = o.value(QStringLiteral("changes"));
    if (!changes.isArray())
        recordShapeError(record, QStringLiteral("changes"), QStringLiteral("an array"));
    const QJsonArray list = changes.toArray();
    page.changes.reserve(list.size());
    for (const QJsonValue& entry : list) page.changes.append(SyncChange::fromJson(entry));
    const QJsonValue next = o.value(QStringLiteral("next"));
    // The cursor is required even when "has_more" is false.
    if (!next.isString())
        recordShapeError(record, QStringLiteral("next"), QStringLiteral("a text"));
    page.next = next.toString();
    page.hasMore = recordFlag(o, QStringLiteral("has_more"), record);
    page.reset = recordFlag(o, QStringLiteral("reset"), record);
    page.wiped = recordFlag(o, QStringLiteral("wiped"), record);
    return page;
}

// The id and the error are read independently: both may be missing, and nothing here demands that
// exactly one is set.
SyncPushResult SyncPushResult::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("push result");
    const QJsonObject o = recordObject(value, record);
    SyncPushResult result;
    result.index = static_cast<int>(recordRequiredInteger(o, QStringLiteral("index"), record));
    result.id = recordNullableInteger(o, QStringLiteral("id"), record);
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (error.isString())
        result.error = error.toString();
    else if (!error.isNull() && !error.isUndefined())
        recordShapeError(record, QStringLiteral("error"), QStringLiteral("a text or null"));
    return result;
}

// An empty list gives "[]", not an empty byte array, which SyncPushRows reserves for "not made
// yet".
QByteArray SyncPushRows::jsonOf(const QList<QJsonObject>& rows) {
    QJsonArray array;
    for (const QJsonObject& row : rows) array.append(row);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The number of results is not compared with the number of rows pushed; an entry is tied to its
// row by its index.
QList<SyncPushResult> SyncPushResult::listFromJson(const QJsonValue& value) {
    if (!value.isArray())
        throw AppException(QStringLiteral("Malformed push results: not an array"));
    const QJsonArray list = value.toArray();
    QList<SyncPushResult> results;
    results.reserve(list.size());
    for (const QJsonValue& entry : list) results.append(fromJson(entry));
    return results;
}

}  // namespace kordavel
