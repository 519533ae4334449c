#include "core/services/sync_service/transport/sync_records.h"

#include "core/errors/app_exception.h"

#include <QJsonArray>

#include <cmath>

namespace kordavel {

namespace {

[[noreturn]] void badShape(const QString& record, const QString& member, const QString& expected) {
    throw AppException(
        QStringLiteral("Malformed %1: \"%2\" is not %3").arg(record, member, expected));
}

QJsonObject objectOf(const QJsonValue& value, const QString& record) {
    if (!value.isObject())
        throw AppException(QStringLiteral("Malformed %1: not a JSON object").arg(record));
    return value.toObject();
}

std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const qint64 integer = value.toInteger();
    const double number = value.toDouble();
    if (!std::isfinite(number) || static_cast<double>(integer) != number) return std::nullopt;
    return integer;
}

qint64 requiredInteger(const QJsonObject& o, const QString& key, const QString& record) {
    const std::optional<qint64> n = integerOf(o.value(key));
    if (!n) badShape(record, key, QStringLiteral("an integer"));
    return *n;
}

std::optional<qint64> nullableInteger(const QJsonObject& o, const QString& key,
                                      const QString& record) {
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    const std::optional<qint64> n = integerOf(v);
    if (!n) badShape(record, key, QStringLiteral("an integer or null"));
    return n;
}

bool flag(const QJsonObject& o, const QString& key, const QString& record) {
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined()) return false;
    if (!v.isBool()) badShape(record, key, QStringLiteral("a boolean"));
    return v.toBool();
}

}  // namespace

SyncChange SyncChange::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("change");
    const QJsonObject o = objectOf(value, record);
    SyncChange change;
    const QJsonValue table = o.value(QStringLiteral("table"));
    if (!table.isString()) badShape(record, QStringLiteral("table"), QStringLiteral("a text"));
    change.table = table.toString();
    change.id = requiredInteger(o, QStringLiteral("id"), record);
    change.isDelete = o.value(QStringLiteral("op")).toString() == QLatin1String("delete");
    const QJsonValue row = o.value(QStringLiteral("row"));
    if (row.isObject())
        change.row = row.toObject();
    else if (!row.isNull() && !row.isUndefined())
        badShape(record, QStringLiteral("row"), QStringLiteral("an object or null"));
    return change;
}

SyncChangesPage SyncChangesPage::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("change page");
    const QJsonObject o = objectOf(value, record);
    SyncChangesPage page;
    const QJsonValue changes = o.value(QStringLiteral("changes"));
    if (!changes.isArray()) badShape(record, QStringLiteral("changes"), QStringLiteral("an array"));
    const QJsonArray list = changes.toArray();
    page.changes.reserve(list.size());
    for (const QJsonValue& entry : list) page.changes.append(SyncChange::fromJson(entry));
    const QJsonValue next = o.value(QStringLiteral("next"));
    if (!next.isString()) badShape(record, QStringLiteral("next"), QStringLiteral("a text"));
    page.next = next.toString();
    page.hasMore = flag(o, QStringLiteral("has_more"), record);
    page.reset = flag(o, QStringLiteral("reset"), record);
    page.wiped = flag(o, QStringLiteral("wiped"), record);
    return page;
}

SyncPushResult SyncPushResult::fromJson(const QJsonValue& value) {
    const QString record = QStringLiteral("push result");
    const QJsonObject o = objectOf(value, record);
    SyncPushResult result;
    result.index = static_cast<int>(requiredInteger(o, QStringLiteral("index"), record));
    result.id = nullableInteger(o, QStringLiteral("id"), record);
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (error.isString())
        result.error = error.toString();
    else if (!error.isNull() && !error.isUndefined())
        badShape(record, QStringLiteral("error"), QStringLiteral("a text or null"));
    return result;
}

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
