#include "core/services/sync_service/tables/stock_sync_wire.h"

#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>

namespace kordavel::stock_wire {

OrderedJson flag(const std::optional<bool>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

OrderedJson textList(const std::optional<QStringList>& values) {
    if (!values) return OrderedJson();
    OrderedJson array = OrderedJson::array();
    for (const QString& value : *values) array.append(value);
    return array;
}

std::optional<QStringList> pulledTextList(const PulledRecord& record, const QString& key) {
    const QJsonValue value = record.json().value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of texts"));
    QStringList texts;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            record.fail(key, QStringLiteral("holds an element that is no text"));
        texts.append(element.toString());
    }
    return texts;
}

bool putRequiredParent(SqlSession& s, OrderedJson& record, const QString& key,
                       const QString& sqlTable, qint64 localId) {
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"Remote_ID\" FROM \"") + sqlTable +
                                QStringLiteral("\" WHERE \"ID\" = ?"));
    if (!st.bind(localId).step()) return true;
    if (st.isNull(0)) return false;
    record.insert(key, sync_wire::serverId(st.text(0)));
    return true;
}

std::optional<qint64> requiredParent(SqlSession& s, const PulledRecord& record, const QString& key,
                                     const QString& sqlTable) {
    const Value<std::optional<qint64>> local =
        SyncFkHelpers::pulledReference(s, record, key, sqlTable, true);
    if (!local.value())
        Logger::warning(QStringLiteral("Pulled %1 record %2 skipped: it names no \"%3\"")
                            .arg(record.syncKey(), record.remoteId(), key));
    return local.value();
}

std::optional<QDateTime> lenientDateTime(const PulledRecord& record, const QString& key) {
    const QJsonValue value = record.json().value(key);
    if (!value.isString()) return std::nullopt;
    return sync_wire::parseDateTime(value.toString());
}

}  // namespace kordavel::stock_wire
