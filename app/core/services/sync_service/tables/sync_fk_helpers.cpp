/*
 * Translates between local row ids and back end ids by reading the ID and Remote_ID columns of a
 * given table. Pushing goes from local to server id, through parentLink or serverIdForLocalId, and
 * pulling goes the other way, through pulledReference and localIdForRemoteId. Remote_ID is held as
 * text, so each numeric server id is formatted or parsed on the way.
 */
#include "core/services/sync_service/tables/sync_fk_helpers.h"

#include "core/errors/app_exception.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

// A table name cannot be bound as a parameter, so it is quoted as an SQL identifier with inner
// quotes doubled: a"b becomes "a""b".
QString quotedTable(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

std::optional<QString> SyncFkHelpers::remoteIdForLocalId(SqlSession& s, const QString& sqlTable,
                                                         std::optional<qint64> localId) {
    if (!localId) return std::nullopt;
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"Remote_ID\" FROM ") +
                                quotedTable(sqlTable) + QStringLiteral(" WHERE \"ID\" = ?"));
    // A missing row and a row without a server id give the same answer here; parentLink tells them
    // apart.
    if (!st.bind(*localId).step() || st.isNull(0)) return std::nullopt;
    return st.text(0);
}

std::optional<qint64> SyncFkHelpers::localIdForRemoteId(SqlSession& s, const QString& sqlTable,
                                                        std::optional<qint64> serverId) {
    if (!serverId) return std::nullopt;
    // Two rows are enough to detect a duplicate without reading further.
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quotedTable(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" = ? LIMIT 2"));
    // The id is bound as decimal text to match the column, so 42 is looked up as "42".
    if (!st.bind(QString::number(*serverId)).step()) return std::nullopt;
    // The id has to be read before the second step, which moves the statement off this row.
    const qint64 id = st.int64(0);
    if (st.step())
        throw AppException(
            QStringLiteral("Two rows of %1 hold the server id %2").arg(sqlTable).arg(*serverId));
    return id;
}

std::optional<qint64> SyncFkHelpers::serverIdForLocalId(SqlSession& s, const QString& sqlTable,
                                                        std::optional<qint64> localId) {
    const std::optional<QString> remote = remoteIdForLocalId(s, sqlTable, localId);
    if (!remote) return std::nullopt;
    // A server id that is no integer gives none, just like a missing one.
    return sync_wire::parseInteger(*remote);
}

// Tells three cases apart: no parent or a vanished row gives the default link, a row without a
// server id is pending, and a synchronised row carries its id, so "42" goes out as the number 42.
// A server id that is no integer is not pending but has an empty wire value.
SyncParentLink SyncFkHelpers::parentLink(SqlSession& s, const QString& sqlTable,
                                         std::optional<qint64> localId) {
    if (!localId) return {};
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"Remote_ID\" FROM ") +
                                quotedTable(sqlTable) + QStringLiteral(" WHERE \"ID\" = ?"));
    if (!st.bind(*localId).step()) return {};
    if (st.isNull(0)) return {.pending = true, .wire = OrderedJson()};
    const std::optional<qint64> id = sync_wire::parseInteger(st.text(0));
    return {.pending = false, .wire = id ? OrderedJson(*id) : OrderedJson()};
}

// The result separates "store null" from "leave the column alone". A record naming no parent
// yields an empty id, which clears the link; a parent held here yields its local id. For an
// unknown parent, a required reference throws SyncParentMissingError and an optional one returns
// absent, which keeps the stored link.
Value<std::optional<qint64>> SyncFkHelpers::pulledReference(SqlSession& s,
                                                            const PulledRecord& record,
                                                            const QString& key,
                                                            const QString& sqlTable,
                                                            bool required) {
    const std::optional<qint64> serverId = record.serverId(key);
    if (!serverId) return std::optional<qint64>();
    if (const std::optional<qint64> local = localIdForRemoteId(s, sqlTable, serverId))
        return std::optional<qint64>(local);
    if (required)
        throw SyncParentMissingError(
            QStringLiteral("Pulled %1 record %2: \"%3\" names %4 %5, not held here yet")
                .arg(record.syncKey(), record.remoteId(), key, sqlTable)
                .arg(*serverId));
    return Value<std::optional<qint64>>::absent();
}

// Taxes without a usable server id are left out, so the result can be shorter than the input and
// positions need not match: if 1 and 3 map to 10 and 30 and 2 has none, 1, 2, 3 gives 10, 30.
QList<qint64> SyncFkHelpers::remoteIdsForLocalTaxIds(SqlSession& s, const QList<qint64>& localIds) {
    QList<qint64> ids;
    for (const qint64 localId : localIds) {
        if (const std::optional<qint64> id = serverIdForLocalId(s, QStringLiteral("Tax"), localId))
            ids.append(*id);
    }
    return ids;
}

// Order and duplicates are kept, and taxes not held here are skipped. Two Tax rows with the same
// server id make the whole call throw.
QList<qint64> SyncFkHelpers::localIdsForRemoteTaxIds(SqlSession& s,
                                                     const QList<qint64>& serverIds) {
    QList<qint64> ids;
    for (const qint64 serverId : serverIds) {
        if (const std::optional<qint64> id = localIdForRemoteId(s, QStringLiteral("Tax"), serverId))
            ids.append(*id);
    }
    return ids;
}

}  // namespace kordavel
