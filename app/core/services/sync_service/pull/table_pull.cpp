#include "core/services/sync_service/pull/table_pull.h"

#include "core/services/sync_service/suppressed_writes.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel::table_pull {

namespace {

QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

std::optional<qint64> serverIdOf(const QJsonObject& record) {
    const QJsonValue id = record.value(QStringLiteral("id"));
    if (id.isString()) return sync_wire::parseInteger(id.toString());
    if (!id.isDouble()) return std::nullopt;
    const double number = id.toDouble();
    const qint64 whole = qint64(number);
    if (double(whole) != number) return std::nullopt;
    return whole;
}

std::optional<qint64> adoptOwnRow(SqlSession& s, const PulledTable& table,
                                  const QJsonObject& record, const QString& remoteId,
                                  const QString& deviceId) {
    const QJsonValue ref = record.value(QStringLiteral("client_ref"));
    if (!ref.isString() || deviceId.isEmpty()) return std::nullopt;
    const QString text = ref.toString();
    if (!text.startsWith(deviceId + QLatin1Char(':'))) return std::nullopt;
    const std::optional<qint64> localId = sync_wire::parseInteger(text.mid(deviceId.size() + 1));
    if (!localId) return std::nullopt;
    SqlStatement find = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quoted(table.sqlName) +
                                  QStringLiteral(" WHERE \"ID\" = ? AND (\"Remote_ID\" IS NULL OR "
                                                 "\"Remote_ID\" = '')"));
    if (!find.bind(*localId).step()) return std::nullopt;
    sync_rows::setRemoteId(s, table.sqlName, *localId, remoteId);
    return localId;
}

qint64 writePullPage(SqlSession& s, const PulledTable& table, const QList<QJsonObject>& records,
                     const QString& deviceId) {
    const SyncTableConfig& config = *table.config;
    return suppressedWrites(s, [&] {
        qint64 written = 0;
        for (const QJsonObject& record : records) {
            const std::optional<qint64> id = serverIdOf(record);
            if (!id)
                throw SyncRecordError(
                    QStringLiteral("Pulled %1 record without a numeric id").arg(config.syncKey));
            const QString remoteId = QString::number(*id);
            if (config.hasRemoteId(s, remoteId)) continue;
            // Already here under its local id: linked, and counted as held.
            if (adoptOwnRow(s, table, record, remoteId, deviceId)) continue;
            config.applyPulled(s, record);
            ++written;
        }
        return written;
    });
}

bool hasPendingChange(SqlSession& s, const QString& syncKey, qint64 localId) {
    SqlStatement find = s.prepare(QStringLiteral(
        "SELECT 1 FROM \"SyncOutbox\" WHERE \"SyncKey\" = ? AND \"RowID\" = ? LIMIT 1"));
    return find.bind(syncKey, localId).step();
}

bool applyChange(SqlSession& s, const PulledTables& tables, const SyncChange& change,
                 const QString& deviceId) {
    const auto found = tables.constFind(change.table);
    if (found == tables.constEnd() || found->config->pushOnly) return false;
    const PulledTable& table = *found;
    const SyncTableConfig& config = *table.config;
    const QString remoteId = QString::number(change.id);
    std::optional<qint64> localId = sync_rows::localIdForRemoteId(s, table.sqlName, remoteId);
    if (!localId && !change.isDelete && change.row)
        localId = adoptOwnRow(s, table, *change.row, remoteId, deviceId);
    if (localId && hasPendingChange(s, config.syncKey, *localId)) {
        // The local change wins until it is pushed; a product still takes the server's figures.
        if (!change.isDelete && change.row && config.mergePending) {
            config.mergePending(s, *change.row);
            return true;
        }
        return false;
    }
    if (change.isDelete) {
        if (!localId) return false;
        s.execute(QStringLiteral("DELETE FROM ") + quoted(table.sqlName) +
                      QStringLiteral(" WHERE \"ID\" = ?"),
                  *localId);
        return true;
    }
    if (!change.row)
        throw SyncRecordError(QStringLiteral("Change feed upsert of %1 %2 carries no row")
                                  .arg(change.table)
                                  .arg(change.id));
    config.applyPulled(s, *change.row);
    return true;
}

namespace {

// One change in a savepoint of its own, so that a failed one leaves nothing half written.
bool applyAlone(SqlSession& s, const PulledTables& tables, const SyncChange& change,
                const QString& deviceId) {
    s.execute(QStringLiteral("SAVEPOINT feed_change"));
    try {
        const bool written = applyChange(s, tables, change, deviceId);
        s.execute(QStringLiteral("RELEASE feed_change"));
        return written;
    } catch (...) {
        s.execute(QStringLiteral("ROLLBACK TO feed_change"));
        s.execute(QStringLiteral("RELEASE feed_change"));
        throw;
    }
}

[[noreturn]] void notApplied(const SyncChange& change, const std::exception& error) {
    throw SyncRecordError(QStringLiteral("Change of %1 %2 not applied: %3")
                              .arg(change.table)
                              .arg(change.id)
                              .arg(QString::fromUtf8(error.what())));
}

}  // namespace

QMap<QString, qint64> applyFeedPages(SqlSession& s, const PulledTables& tables,
                                     const QList<SyncChangesPage>& pages, const QString& deviceId) {
    QList<const SyncChange*> changes;
    for (const SyncChangesPage& page : pages)
        for (const SyncChange& change : page.changes) changes.append(&change);
    // Checked at the commit: a parent and its lines deleted by one page go in any order.
    s.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    return suppressedWrites(s, [&] {
        QMap<QString, qint64> counts;
        // A line read before its parent is tried again once the rest is written, unless a
        // later change of the same row replaces it.
        QList<qsizetype> waiting;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            try {
                if (applyAlone(s, tables, *changes[i], deviceId)) ++counts[changes[i]->table];
            } catch (const SyncParentMissingError&) {
                waiting.append(i);
            } catch (const std::exception& error) {
                notApplied(*changes[i], error);
            }
        }
        const auto replaced = [&changes](qsizetype i) {
            for (qsizetype j = i + 1; j < changes.size(); ++j)
                if (changes[j]->table == changes[i]->table && changes[j]->id == changes[i]->id)
                    return true;
            return false;
        };
        bool progressed = true;
        while (!waiting.isEmpty() && progressed) {
            progressed = false;
            QList<qsizetype> still;
            for (const qsizetype i : waiting) {
                if (replaced(i)) {
                    progressed = true;
                    continue;
                }
                try {
                    if (applyAlone(s, tables, *changes[i], deviceId)) ++counts[changes[i]->table];
                    progressed = true;
                } catch (const SyncParentMissingError&) {
                    still.append(i);
                } catch (const std::exception& error) {
                    notApplied(*changes[i], error);
                }
            }
            waiting = still;
        }
        if (!waiting.isEmpty()) {
            const SyncChange& first = *changes[waiting.first()];
            throw SyncParentMissingError(
                QStringLiteral("Change of %1 %2 not applied: its parent is not here yet")
                    .arg(first.table)
                    .arg(first.id));
        }
        if (!pages.isEmpty()) storeCursor(s, pages.last().next);
        return counts;
    });
}

void storeCursor(SqlSession& s, const std::optional<QString>& cursor) {
    if (s.execute(QStringLiteral("UPDATE \"SyncState\" SET \"ChangeCursor\" = ? WHERE \"ID\" = 1"),
                  cursor) != 1)
        throw AppException(QStringLiteral("The change cursor was not stored: no device state row"));
}

}  // namespace kordavel::table_pull
