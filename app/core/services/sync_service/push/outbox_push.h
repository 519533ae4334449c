#pragma once

#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/transport/sync_records.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace kordavel::outbox_push {

// One claimed chunk of a table's outbox, ready to send.
struct Chunk {
    qint64 lastId = 0;                // the greatest outbox id read; the next read starts after it
    QList<qint64> entryIds;           // every entry read
    QList<qint64> deleteIds;          // the "delete" entries
    QList<qint64> serverIds;          // the numeric server ids those entries carry
    QList<SyncRow> rows;              // the rows to push, in the order of `wires`
    QList<qint64> rowIds;             // their local ids
    QList<QList<qint64>> rowEntries;  // the upsert entries of each row
    QList<QJsonObject> wires;         // the pushed records, "client_ref" added
    QByteArray wiresJson;             // their JSON array, made here rather than on the way out
    // Set when the chunk could not be prepared: its entries are already released with it.
    std::exception_ptr failure;

    bool empty() const { return entryIds.isEmpty(); }
};

// Reads up to `count` consecutive chunks after `afterId` and claims them together, so that one
// commit serves them all; drops the entries whose row is gone and builds the records. Rows
// waiting for a parent's server id are unclaimed again with no attempt counted. A failure while
// building a chunk releases that chunk with its text and is handed back in its `failure` (the
// claim and the release commit together). The batch ends early before a chunk that carries a row an
// earlier chunk of the batch already carries (sent after that one's answer, it goes with its server
// id), and after a chunk that could not be prepared (`failure` set, its entries released).
// `inFlight` names the rows of chunks sent whose answers are not written yet: the batch ends
// before a chunk that carries one of them too.
QList<Chunk> claimChunks(SqlSession& s, const SyncTableConfig& config, qint64 afterId,
                         const QString& deviceId, int count, const QSet<qint64>& inFlight = {});

// Writes back the server's answer (triggers suppressed): server ids of accepted rows, their
// entries removed, refused rows released with the last error, the delete entries removed (they
// were sent), and a delete queued for every accepted row deleted here meanwhile. The entries
// settled: deletes plus accepted rows. A row without a result keeps its claim until the next
// start.
qint64 settleChunk(SqlSession& s, const SyncTableConfig& config, const Chunk& chunk,
                   const QList<SyncPushResult>& results);

// After a failed send: the delete entries that did reach the server go, the rest is released
// with the error and one more attempt.
void failChunk(SqlSession& s, const Chunk& chunk, bool deletesSent, const QString& error);

// A claimed chunk that was never sent: its entries become unclaimed, no attempt counted.
void unclaimChunk(SqlSession& s, const Chunk& chunk);

// Claimed entries become unclaimed with one more attempt and `error`; others are untouched.
void release(SqlSession& s, const QList<qint64>& ids, const std::optional<QString>& error);
void remove(SqlSession& s, const QList<qint64>& ids);

qint64 pendingCount(SqlSession& s);
qint64 greatestEntry(SqlSession& s);
// The keys of the unclaimed entries that are among `keys` or newer than the entry `after`.
QSet<QString> waitingKeys(SqlSession& s, qint64 after, const QSet<QString>& keys);
void releaseClaims(SqlSession& s);

}  // namespace kordavel::outbox_push
