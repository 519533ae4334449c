#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/tables/table_support.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <any>
#include <functional>
#include <optional>

namespace kordavel {

class AppDatabase;

// A row of a synchronised table as the engines carry it: the table's own row, opaque to them.
using SyncRow = std::any;

// How the synchronisation engines reach one local table: they know nothing of a table beyond
// this. `Row` is the table's row class; the engines hold the row-erased form, SyncTableConfig.
//
// Every operation but `table` runs on the connection's thread through the SqlSession of a unit
// of work, so that a chunk of a push or a page of a pull is one round trip however many rows and
// references it has. The writing operations (`setRemoteId`, `applyPulled`, `afterPush`,
// `mergePending`) are called inside the engine's unit of work with the outbox triggers
// suppressed. A conversion of a wrong-kinded wire value throws SyncRecordError.
template <typename Row>
struct SyncTableConfigOf {
    // Lower snake case: the outbox SyncKey, the wire "table", the key of the table's lock.
    QString syncKey;
    // The local table: its SQL name, and whose watchers hear of a delete.
    std::function<const TableInfo&(AppDatabase&)> table;
    std::function<qint64(const Row&)> localIdOf;
    // The rows whose ID is listed, in no order; an id without a row is absent.
    std::function<QList<Row>(SqlSession&, const QList<qint64>&)> rowsByIds;
    // Writes the server id into the row's Remote_ID alone; nothing when the row is gone.
    std::function<void(SqlSession&, const Row&, const QString&)> setRemoteId;
    // The greatest Remote_ID read as an integer, null and non-numeric counting 0; 0 when empty.
    std::function<qint64(SqlSession&)> maxRemoteId;
    // Whether a row's Remote_ID is exactly this text.
    std::function<bool(SqlSession&, const QString&)> hasRemoteId;
    // Writes one server record into the table, its references remapped to local ids.
    std::function<void(SqlSession&, const QJsonObject&)> applyPulled;
    // The record pushed for a row, its keys in wire order, references as server ids. None while
    // a parent the row requires has no server id yet: the row then waits in the outbox,
    // unclaimed and with no attempt counted, so that it never reaches the server unlinked.
    std::function<std::optional<OrderedJson>(SqlSession&, const Row&)> toWire;
    // Outbox rows claimed per push chunk.
    int chunkSize = 20;
    // Chunks claimed together, whose answers are written in one commit: a commit costs a flush
    // to disk, several times a chunk's request on a fast network. One for large records.
    int chunksPerCommit = 50;
    // Never pulled nor followed in the change feed; pushed under the feed's lock.
    bool pushOnly = false;
    // Run after every pushed chunk of the table; its failure fails the chunk.
    std::function<void(SqlSession&)> afterPush;
    // Run by the change feed for an upsert of a row that still has a pending outbox entry.
    std::function<void(SqlSession&, const QJsonObject&)> mergePending;
};

using SyncTableConfig = SyncTableConfigOf<SyncRow>;

// The engines' form of a typed configuration: rows travel as SyncRow holding a `Row`.
template <typename Row>
SyncTableConfig eraseRowType(SyncTableConfigOf<Row> typed) {
    SyncTableConfig erased;
    erased.syncKey = typed.syncKey;
    erased.table = typed.table;
    if (typed.localIdOf)
        erased.localIdOf = [f = typed.localIdOf](const SyncRow& row) {
            return f(std::any_cast<const Row&>(row));
        };
    if (typed.rowsByIds)
        erased.rowsByIds = [f = typed.rowsByIds](SqlSession& s, const QList<qint64>& ids) {
            QList<SyncRow> rows;
            for (Row& row : f(s, ids)) rows.append(SyncRow(std::move(row)));
            return rows;
        };
    if (typed.setRemoteId)
        erased.setRemoteId = [f = typed.setRemoteId](SqlSession& s, const SyncRow& row,
                                                     const QString& remoteId) {
            f(s, std::any_cast<const Row&>(row), remoteId);
        };
    erased.maxRemoteId = typed.maxRemoteId;
    erased.hasRemoteId = typed.hasRemoteId;
    erased.applyPulled = typed.applyPulled;
    if (typed.toWire)
        erased.toWire = [f = typed.toWire](SqlSession& s,
                                           const SyncRow& row) -> std::optional<OrderedJson> {
            return f(s, std::any_cast<const Row&>(row));
        };
    erased.chunkSize = typed.chunkSize;
    erased.chunksPerCommit = typed.chunksPerCommit;
    erased.pushOnly = typed.pushOnly;
    erased.afterPush = typed.afterPush;
    erased.mergePending = typed.mergePending;
    return erased;
}

namespace sync_rows {

// The local ID of the first row of the table whose Remote_ID is exactly `remoteId`.
std::optional<qint64> localIdForRemoteId(SqlSession& s, const QString& sqlTable,
                                         const QString& remoteId);
// Whether any row holds `remoteId`; two rows holding it are an error.
bool hasRemoteId(SqlSession& s, const QString& sqlTable, const QString& remoteId);
qint64 maxRemoteId(SqlSession& s, const QString& sqlTable);
// The same read by SQLite in one statement, MAX(CAST("Remote_ID" AS INTEGER)): the column-driven
// cash tables read it so.
qint64 maxRemoteIdCast(SqlSession& s, const QString& sqlTable);
void setRemoteId(SqlSession& s, const QString& sqlTable, qint64 localId, const QString& remoteId);
// The rows of the listed ids, in no order.
SqlRows rowsByIds(SqlSession& s, const QString& sqlTable, const QList<qint64>& ids);

// The row that holds a pulled record's server id, as the caller has just looked it up: the
// first upsert of that table and server id in its scope takes it instead of looking again. A
// server id given to a row meanwhile (setRemoteId) drops it.
class KnownPulledRow {
  public:
    KnownPulledRow(const QString& sqlTable, const QString& remoteId, std::optional<qint64> localId);
    ~KnownPulledRow();
    KnownPulledRow(const KnownPulledRow&) = delete;
    KnownPulledRow& operator=(const KnownPulledRow&) = delete;
};

// Writes a pulled row: updates the columns of `partial` in the row that holds `remoteId`, or
// inserts `partial` (which carries Remote_ID) when no row does. The row's local ID.
qint64 upsertPulled(SqlSession& s, const QString& sqlTable, const ColumnValues& partial,
                    const QString& remoteId);

}  // namespace sync_rows

template <typename Companion>
qint64 upsertPulled(SqlSession& s, const TableInfo& table, const Companion& partial,
                    const QString& remoteId) {
    return sync_rows::upsertPulled(s, table.actualTableName(), partial.toColumns(), remoteId);
}

inline std::optional<qint64> localIdForRemoteId(SqlSession& s, const TableInfo& table,
                                                const QString& remoteId) {
    return sync_rows::localIdForRemoteId(s, table.actualTableName(), remoteId);
}

// The reader of `Table`'s rows, usable on the connection's thread.
template <typename Table>
const Table& syncSchemaOf() {
    static const Table schema(nullptr);
    return schema;
}

}  // namespace kordavel
