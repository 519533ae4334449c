/*
 * Moves recorded local changes from the outbox towards the server in chunks and brings the answers
 * back into the database. Claiming reads entries in id order, marks them and builds the records to
 * send; afterwards a chunk is settled with its results, failed as a whole, or unclaimed. The
 * "Claimed" mark is what keeps an entry from being read into a second chunk. Accepted entries are
 * deleted, while refused ones are freed with one more attempt and the error.
 */
#include "core/services/sync_service/push/outbox_push.h"

#include "core/helpers/async/failure.h"
#include "core/services/sync_service/suppressed_writes.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace kordavel::outbox_push {

namespace {

// Id lists travel as one bound JSON array, so that each statement is prepared once.
QString idList(const QList<qint64>& ids) {
    // Ids 4 and 9 become the text "[4,9]", which json_each turns back into rows; an empty list
    // would match nothing.
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

const QString kInList = QStringLiteral(" IN (SELECT value FROM json_each(?))");

// Gives entries back without touching their attempts or last error, unlike release.
void unclaim(SqlSession& s, const QList<qint64>& ids) {
    if (ids.isEmpty()) return;
    s.execute(QStringLiteral("UPDATE \"SyncOutbox\" SET \"Claimed\" = 0 WHERE \"ID\"") + kInList,
              idList(ids));
}

// Sorts the rows asked for into three groups: those with a record are added to the chunk, those
// that toWire cannot build yet are held, and those no longer in the table have their entries
// removed.
void buildRecords(SqlSession& s, const SyncTableConfig& config, const QString& deviceId,
                  const QList<qint64>& upsertRows, const QHash<qint64, QList<qint64>>& groups,
                  Chunk& chunk) {
    const QList<SyncRow> rows = config.rowsByIds(s, upsertRows);
    QSet<qint64> found;
    QList<qint64> held;
    for (const SyncRow& row : rows) {
        const qint64 localId = config.localIdOf(row);
        found.insert(localId);
        const std::optional<OrderedJson> record = config.toWire(s, row);
        if (!record) {
            held.append(groups.value(localId));
            continue;
        }
        QJsonObject wire = record->toJsonValue().toObject();
        wire.insert(QStringLiteral("client_ref"),
                    deviceId + QLatin1Char(':') + QString::number(localId));
        // These lists share one index, the one the server's results refer to, so they must be
        // appended together and in the same order.
        chunk.rows.append(row);
        chunk.rowIds.append(localId);
        chunk.rowEntries.append(groups.value(localId));
        chunk.wires.append(std::move(wire));
    }
    if (!chunk.wires.isEmpty()) chunk.wiresJson = SyncPushRows::jsonOf(chunk.wires);
    QList<qint64> gone;
    for (const qint64 rowId : upsertRows)
        if (!found.contains(rowId)) gone.append(groups.value(rowId));
    remove(s, gone);
    // Waits unclaimed, with no attempt counted, until its parent has a server id.
    unclaim(s, held);
}

}  // namespace

namespace {

// A chunk's entries as read, before they are claimed.
struct ReadChunk {
    Chunk chunk;
    QList<qint64> upsertRows;             // the rows of the upsert entries, in entry order
    QHash<qint64, QList<qint64>> groups;  // each row's upsert entries
};

// The limit counts entries, not rows. Entries 5 and 6 for row 1 and entry 7 for row 2 give the
// rows 1 and 2, the groups 1: 5, 6 and 2: 7, and a last id of 7; row 1 is then sent once.
ReadChunk readChunk(SqlSession& s, const SyncTableConfig& config, qint64 afterId) {
    ReadChunk read;
    SqlStatement select = s.prepare(QStringLiteral(
        "SELECT \"ID\", \"RowID\", \"Operation\", \"RemoteID\" FROM \"SyncOutbox\" WHERE "
        "\"SyncKey\" = ? AND \"Claimed\" = 0 AND \"ID\" > ? ORDER BY \"ID\" LIMIT ?"));
    select.bind(config.syncKey, afterId, config.chunkSize);
    Chunk& chunk = read.chunk;
    while (select.step()) {
        const qint64 id = select.int64(0);
        chunk.entryIds.append(id);
        chunk.lastId = std::max(chunk.lastId, id);
        if (select.text(2) == QLatin1String("delete")) {
            chunk.deleteIds.append(id);
            // A delete without a server id has nothing to name on the server. Its entry stays in
            // `deleteIds`, so it is still cleared when the chunk is settled.
            if (!select.isNull(3))
                if (const std::optional<qint64> server = sync_wire::parseInteger(select.text(3)))
                    chunk.serverIds.append(*server);
            continue;
        }
        const qint64 rowId = select.int64(1);
        if (!read.groups.contains(rowId)) read.upsertRows.append(rowId);
        read.groups[rowId].append(id);
    }
    return read;
}

// Marks the entries before building, because buildRecords unclaims the held ones and release
// touches just claimed entries; marking afterwards would claim the held ones again.
void claimRead(SqlSession& s, const SyncTableConfig& config, const QString& deviceId,
               ReadChunk& read) {
    Chunk& chunk = read.chunk;
    s.execute(QStringLiteral("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1 WHERE \"ID\"") + kInList,
              idList(chunk.entryIds));
    if (read.upsertRows.isEmpty()) return;
    try {
        buildRecords(s, config, deviceId, read.upsertRows, read.groups, chunk);
    } catch (...) {
        chunk.failure = std::current_exception();
        // Drops what was built before the failure, so that the chunk carries its error and no
        // partial set of records.
        chunk.rows.clear();
        chunk.rowIds.clear();
        chunk.rowEntries.clear();
        chunk.wires.clear();
        chunk.wiresJson.clear();
        release(s, chunk.entryIds, failureMessage(chunk.failure));
    }
}

}  // namespace

// Claims up to `count` chunks that may be sent side by side, each reading on from the last entry
// id of the one before. It ends early when nothing is left or a chunk would repeat a row already
// on its way.
QList<Chunk> claimChunks(SqlSession& s, const SyncTableConfig& config, qint64 afterId,
                         const QString& deviceId, int count, const QSet<qint64>& inFlight) {
    QList<Chunk> chunks;
    QSet<qint64> carried = inFlight;
    for (int k = 0; k < count; ++k) {
        ReadChunk read = readChunk(s, config, afterId);
        if (read.chunk.empty()) break;
        // Tested before the claim, so the entries stay free for a later call. If row 7 is in
        // flight and was edited again, sending both at once could let the older content arrive
        // last.
        if (std::any_of(read.upsertRows.cbegin(), read.upsertRows.cend(),
                        [&carried](qint64 row) { return carried.contains(row); }))
            break;
        claimRead(s, config, deviceId, read);
        for (const qint64 row : read.upsertRows) carried.insert(row);
        afterId = read.chunk.lastId;
        // A chunk below the size limit means no further entries were found for this key. It is
        // worked out here because the next line moves the chunk away.
        const bool last = read.chunk.failure || read.chunk.entryIds.size() < config.chunkSize;
        chunks.append(std::move(read.chunk));
        if (last) break;
    }
    return chunks;
}

// Counts each delete entry but each accepted row once, however many entries it had: 2 deletes and
// 3 accepted rows, one with two entries, give 5.
qint64 settleChunk(SqlSession& s, const SyncTableConfig& config, const Chunk& chunk,
                   const QList<SyncPushResult>& results) {
    return suppressedWrites(s, [&] {
        remove(s, chunk.deleteIds);
        qint64 settled = chunk.deleteIds.size();
        QList<qint64> failed;
        std::optional<QString> lastError;
        QList<qint64> settledEntries;
        QList<qint64> accepted;
        QHash<qint64, qint64> serverIdOf;
        QSet<int> answered;
        for (const SyncPushResult& result : results) {
            // An index outside the rows sent, or one answered twice, names no row of ours.
            if (result.index < 0 || result.index >= chunk.rows.size()) continue;
            if (answered.contains(result.index)) continue;
            answered.insert(result.index);
            const QList<qint64>& entries = chunk.rowEntries.at(result.index);
            // An answer with neither error nor id is treated as a failure too, as there would be
            // no server id to store.
            if (result.error || !result.id) {
                failed.append(entries);
                lastError = result.error;
                continue;
            }
            const QString serverId = QString::number(*result.id);
            config.setRemoteId(s, chunk.rows.at(result.index), serverId);
            settledEntries.append(entries);
            ++settled;
            const qint64 localId = chunk.rowIds.at(result.index);
            accepted.append(localId);
            serverIdOf.insert(localId, *result.id);
        }
        remove(s, settledEntries);
        release(s, failed, lastError);
        if (!accepted.isEmpty()) {
            // A row deleted here while its push was in flight: its delete could not carry the
            // server id, so the server copy is deleted by the next push.
            QSet<qint64> still;
            for (const SyncRow& row : config.rowsByIds(s, accepted))
                still.insert(config.localIdOf(row));
            // If local row 12 was deleted while the server gave it id 340, this queues a delete
            // for row 12 with "340".
            SqlStatement queue = s.prepare(QStringLiteral(
                "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\", \"RemoteID\") "
                "VALUES (?, ?, 'delete', ?)"));
            for (const qint64 localId : accepted)
                if (!still.contains(localId))
                    queue.bind(config.syncKey, localId, QString::number(serverIdOf.value(localId)))
                        .run();
        }
        return settled;
    });
}

// When the deletes did reach the server their entries go first, so the release that follows no
// longer finds them and frees the rest.
void failChunk(SqlSession& s, const Chunk& chunk, bool deletesSent, const QString& error) {
    if (deletesSent) remove(s, chunk.deleteIds);
    release(s, chunk.entryIds, error);
}

void unclaimChunk(SqlSession& s, const Chunk& chunk) {
    unclaim(s, chunk.entryIds);
}

// The condition on "Claimed" spares entries of the chunk that were already given back while
// waiting for a parent: they get no attempt and no error.
void release(SqlSession& s, const QList<qint64>& ids, const std::optional<QString>& error) {
    if (ids.isEmpty()) return;
    s.execute(QStringLiteral("UPDATE \"SyncOutbox\" SET \"Claimed\" = 0, \"Attempts\" = "
                             "\"Attempts\" + 1, \"LastError\" = ? WHERE \"ID\"") +
                  kInList + QStringLiteral(" AND \"Claimed\" = 1"),
              error, idList(ids));
}

// Works by entry id and not by row, so a change recorded for the same row after the claim stays
// queued.
void remove(SqlSession& s, const QList<qint64>& ids) {
    if (ids.isEmpty()) return;
    s.execute(QStringLiteral("DELETE FROM \"SyncOutbox\" WHERE \"ID\"") + kInList, idList(ids));
}

// Counts entries, claimed ones included, so a row edited twice may count as 2.
qint64 pendingCount(SqlSession& s) {
    SqlStatement count = s.prepare(QStringLiteral("SELECT COUNT(*) AS c FROM \"SyncOutbox\""));
    return count.bind().step() ? count.int64(0) : 0;
}

qint64 greatestEntry(SqlSession& s) {
    SqlStatement read = s.prepare(QStringLiteral("SELECT MAX(\"ID\") FROM \"SyncOutbox\""));
    // MAX over an empty table still returns one row, holding null, hence the second test.
    return read.bind().step() && !read.isNull(0) ? read.int64(0) : 0;
}

// A key is returned when it has an unclaimed entry and is either in `keys` or has one newer than
// `after`. With `after` 20, newest entries A 18 and B 25 give B alone, or both if `keys` holds A.
QSet<QString> waitingKeys(SqlSession& s, qint64 after, const QSet<QString>& keys) {
    SqlStatement read = s.prepare(QStringLiteral(
        "SELECT \"SyncKey\", MAX(\"ID\") FROM \"SyncOutbox\" WHERE \"Claimed\" = 0 GROUP BY "
        "\"SyncKey\""));
    read.bind();
    QSet<QString> waiting;
    while (read.step()) {
        const QString key = read.text(0);
        if (keys.contains(key) || read.int64(1) > after) waiting.insert(key);
    }
    return waiting;
}

// Frees claims whoever holds them, without counting an attempt. Run during a push, it would let
// entries already on their way be claimed again.
void releaseClaims(SqlSession& s) {
    s.execute(QStringLiteral("UPDATE \"SyncOutbox\" SET \"Claimed\" = 0 WHERE \"Claimed\" = 1"));
}

}  // namespace kordavel::outbox_push
