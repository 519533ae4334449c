/*
 * Writes records received from the server into the local tables, for a first pull and for the
 * change feed. A record is matched to a local row by its server id, or by the client reference
 * this device once sent, before it is written as a new one. Feed pages are queued, written page by
 * page, then their waiting changes are retried, and the cursor is stored last. A change that
 * cannot be written leaves as an exception naming its cursor, table and id, which is what the
 * refusal table counts attempts by.
 */
#include "core/services/sync_service/pull/table_pull.h"

#include "core/services/sync_service/suppressed_writes.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QPair>
#include <QSet>

namespace kordavel::table_pull {

namespace {

// Quotes a name as an SQL identifier; a quote inside it is doubled, so a"b becomes "a""b".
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
    // The cast drops any fraction, so comparing back detects one: 12.0 gives 12, while 12.5
    // becomes 12, differs and yields none.
    if (double(whole) != number) return std::nullopt;
    return whole;
}

std::optional<qint64> adoptOwnRow(SqlSession& s, const PulledTable& table,
                                  const QJsonObject& record, const QString& remoteId,
                                  const QString& deviceId) {
    const QJsonValue ref = record.value(QStringLiteral("client_ref"));
    if (!ref.isString() || deviceId.isEmpty()) return std::nullopt;
    const QString text = ref.toString();
    // The length is compared first so that `at` stays in range. With device id "ab", "ab:17"
    // passes and leaves "17" to parse, while "ab" and "abc:17" do not.
    if (text.size() <= deviceId.size() || text.at(deviceId.size()) != QLatin1Char(':') ||
        !text.startsWith(deviceId))
        return std::nullopt;
    const std::optional<qint64> localId = sync_wire::parseInteger(text.mid(deviceId.size() + 1));
    if (!localId) return std::nullopt;
    // A row that already has a server id is not found here, so an existing link is not overwritten
    // by a second record with the same reference.
    SqlStatement find = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quoted(table.sqlName) +
                                  QStringLiteral(" WHERE \"ID\" = ? AND (\"Remote_ID\" IS NULL OR "
                                                 "\"Remote_ID\" = '')"));
    if (!find.bind(*localId).step()) return std::nullopt;
    sync_rows::setRemoteId(s, table.sqlName, *localId, remoteId);
    return localId;
}

// Runs in the order skip, adopt, insert, and counts just the inserts: of five records with one
// already held and one adopted, it returns 3. A record without a usable id throws and ends the
// page.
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
            // Lets the same page be read twice without doubling rows; a row already held keeps its
            // local content.
            if (config.hasRemoteId(s, remoteId)) continue;
            // Already here under its local id: linked, and counted as held.
            if (adoptOwnRow(s, table, record, remoteId, deviceId)) continue;
            config.applyPulled(s, record);
            ++written;
        }
        return written;
    });
}

// Looks at claimed and unclaimed entries alike, so a row whose push is under way still counts as
// pending.
bool hasPendingChange(SqlSession& s, const QString& syncKey, qint64 localId) {
    SqlStatement find = s.prepare(QStringLiteral(
        "SELECT 1 FROM \"SyncOutbox\" WHERE \"SyncKey\" = ? AND \"RowID\" = ? LIMIT 1"));
    return find.bind(syncKey, localId).step();
}

// Finds the local row first, then lets a pending local change decide, and only then deletes or
// upserts. The order matters: a server delete or upsert applied before the pending check would
// overwrite work not yet pushed.
bool applyChange(SqlSession& s, const PulledTables& tables, const SyncChange& change,
                 const QString& deviceId) {
    const auto found = tables.constFind(change.table);
    if (found == tables.constEnd() || found->config->pushOnly) return false;
    const PulledTable& table = *found;
    const SyncTableConfig& config = *table.config;
    const QString remoteId = QString::number(change.id);
    std::optional<qint64> localId = sync_rows::localIdForRemoteId(s, table.sqlName, remoteId);
    // Adoption links the row before the pending check, so a row whose push was received but not
    // answered is recognised as local, and its remaining outbox entries still protect it.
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
        // The row is not here, so there is nothing to delete and nothing to count.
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
    const sync_rows::KnownPulledRow known(table.sqlName, remoteId, localId);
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
        // ROLLBACK TO undoes the writes but keeps the savepoint open; the RELEASE after it takes
        // it off the stack.
        s.execute(QStringLiteral("ROLLBACK TO feed_change"));
        s.execute(QStringLiteral("RELEASE feed_change"));
        throw;
    }
}

// Turns a failure into the exception that recordRefusal needs: its cursor, table and id form the
// key under which attempts are counted.
[[noreturn]] void notApplied(const QString& cursor, const SyncChange& change,
                             const QString& reason) {
    throw FeedChangeRefused(cursor, change.table, change.id,
                            QStringLiteral("Change of %1 %2 not applied: %3")
                                .arg(change.table)
                                .arg(change.id)
                                .arg(reason));
}

QString reasonOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Points into the caller's FeedPages instead of copying, so those pages must outlive the queue and
// stay unmodified while it is used.
struct QueuedChange {
    const SyncChange* change;
    const QString* cursor;  // the one its page was read after
};

// Writes the changes from `begin` to `end` in one savepoint and counts them; false, with
// nothing written, when one of them waits for its parent.
bool applyPage(SqlSession& s, const PulledTables& tables, const QList<QueuedChange>& changes,
               qsizetype begin, qsizetype end, const QString& deviceId,
               QMap<QString, qint64>& counts) {
    const auto undo = [&s] {
        s.execute(QStringLiteral("ROLLBACK TO feed_page"));
        s.execute(QStringLiteral("RELEASE feed_page"));
    };
    s.execute(QStringLiteral("SAVEPOINT feed_page"));
    // Kept apart from `counts` until the savepoint is released: an undone page is written again
    // one change at a time, and would otherwise be counted twice.
    QMap<QString, qint64> written;
    // Declared outside the try so that the handlers can tell which change failed.
    qsizetype i = begin;
    try {
        for (; i < end; ++i)
            if (applyChange(s, tables, *changes[i].change, deviceId))
                ++written[changes[i].change->table];
    } catch (const SyncParentMissingError&) {
        undo();
        return false;
    } catch (const std::exception& error) {
        undo();
        notApplied(*changes[i].cursor, *changes[i].change, reasonOf(error));
    } catch (...) {
        undo();
        throw;
    }
    s.execute(QStringLiteral("RELEASE feed_page"));
    for (auto it = written.constBegin(); it != written.constEnd(); ++it)
        counts[it.key()] += it.value();
    return true;
}

// The changes read after `cursor` that have failed often enough to be passed over.
QSet<QPair<QString, qint64>> givenUp(SqlSession& s, const QString& cursor, int attempts) {
    SqlStatement read = s.prepare(QStringLiteral(
        "SELECT \"SyncKey\", \"ServerID\" FROM \"SyncFeedRefusal\" WHERE \"Cursor\" = ? AND "
        "\"Attempts\" >= ?"));
    read.bind(cursor, attempts);
    QSet<QPair<QString, qint64>> changes;
    while (read.step()) changes.insert({read.text(0), read.int64(1)});
    return changes;
}

}  // namespace

// Works in three steps: queue the changes not given up, write them page by page, then retry those
// that waited for a parent. A refusal in any step throws before the cursor is stored, so the
// caller has to undo the whole unit of work.
FeedApplied applyFeedPages(SqlSession& s, const PulledTables& tables, const FeedPages& feed,
                           const QString& deviceId, int attemptsBeforeSkip) {
    QList<QueuedChange> changes;
    // Where each page's changes start in `changes`, and where the last one ends.
    QList<qsizetype> pageStarts;
    FeedApplied result;
    // The test on "SkippedAt" keeps the time of the first skip when the same pages are read again.
    SqlStatement skip = s.prepare(QStringLiteral(
        "UPDATE \"SyncFeedRefusal\" SET \"SkippedAt\" = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
        "WHERE \"Cursor\" = ? AND \"SyncKey\" = ? AND \"ServerID\" = ? AND \"SkippedAt\" IS "
        "NULL"));
    for (qsizetype p = 0; p < feed.pages.size(); ++p) {
        const QString& cursor = feed.after.at(p);
        const QSet<QPair<QString, qint64>> passedOver = givenUp(s, cursor, attemptsBeforeSkip);
        // Page p covers the range from its start up to the next one. Pages of 3, 0 and 2 changes
        // give 0, 3, 3 and, with the closing entry, 5; the empty page shows as two equal starts.
        pageStarts.append(changes.size());
        for (const SyncChange& change : feed.pages.at(p).changes) {
            if (passedOver.contains({change.table, change.id})) {
                skip.bind(cursor, change.table, change.id).run();
                ++result.skipped;
                continue;
            }
            changes.append({&change, &cursor});
        }
    }
    pageStarts.append(changes.size());
    // Checked at the commit: a parent and its lines deleted by one page go in any order.
    s.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    // The deferral set above lasts until the transaction ends, so this needs the caller's
    // transaction to be open already.
    result.written = suppressedWrites(s, [&] {
        QMap<QString, qint64> counts;
        // A line read before its parent is tried again once the rest is written, unless a
        // later change of the same row replaces it.
        QList<qsizetype> waiting;
        for (qsizetype p = 0; p + 1 < pageStarts.size(); ++p) {
            const qsizetype begin = pageStarts.at(p);
            const qsizetype end = pageStarts.at(p + 1);
            if (begin == end) continue;
            // A page goes in one savepoint while all its changes can be written; one whose line
            // waits for its parent is undone and written again a change at a time, so that the
            // waiting change leaves nothing half written.
            if (applyPage(s, tables, changes, begin, end, deviceId, counts)) continue;
            for (qsizetype i = begin; i < end; ++i) {
                const SyncChange& change = *changes[i].change;
                try {
                    if (applyAlone(s, tables, change, deviceId)) ++counts[change.table];
                } catch (const SyncParentMissingError&) {
                    waiting.append(i);
                } catch (const std::exception& error) {
                    notApplied(*changes[i].cursor, change, reasonOf(error));
                }
            }
        }
        // Looks through the whole rest of the queue, later pages included. If change 4 waits and
        // change 9 is for the same table and id, change 4 is dropped, as writing it now would put
        // old content over newer.
        const auto replaced = [&changes](qsizetype i) {
            for (qsizetype j = i + 1; j < changes.size(); ++j)
                if (changes[j].change->table == changes[i].change->table &&
                    changes[j].change->id == changes[i].change->id)
                    return true;
            return false;
        };
        // Rounds go on while one settles something, so the waiting list shrinks each time and the
        // loop ends. If C waits for B and B for A, which is written, the first round writes B and
        // the second writes C.
        bool progressed = true;
        while (!waiting.isEmpty() && progressed) {
            progressed = false;
            QList<qsizetype> still;
            for (const qsizetype i : waiting) {
                const SyncChange& change = *changes[i].change;
                if (replaced(i)) {
                    progressed = true;
                    continue;
                }
                try {
                    if (applyAlone(s, tables, change, deviceId)) ++counts[change.table];
                    progressed = true;
                } catch (const SyncParentMissingError&) {
                    still.append(i);
                } catch (const std::exception& error) {
                    notApplied(*changes[i].cursor, change, reasonOf(error));
                }
            }
            waiting = still;
        }
        // Just the first waiting change is named, so one read adds an attempt to one change. The
        // throw also keeps the cursor from being stored.
        if (!waiting.isEmpty())
            notApplied(*changes[waiting.first()].cursor, *changes[waiting.first()].change,
                       QStringLiteral("its parent is not here yet"));
        // Last on purpose: the cursor moves in the same unit of work as the rows, so neither can
        // be kept without the other. With no pages it stays as it is.
        if (!feed.pages.isEmpty()) storeCursor(s, feed.pages.last().next);
        return counts;
    });
    return result;
}

// Inserts the first refusal with 1 attempt and raises it on later ones. With a limit of 3, the
// third refusal returns 3 and the next read from that cursor passes the change over. It needs a
// unit of work that is committed, since a count rolled back with the failed pages would be lost.
qint64 recordRefusal(SqlSession& s, const FeedChangeRefused& refused) {
    SqlStatement record = s.prepare(QStringLiteral(
        "INSERT INTO \"SyncFeedRefusal\" (\"Cursor\", \"SyncKey\", \"ServerID\", \"Attempts\", "
        "\"Refusal\") VALUES (?, ?, ?, 1, ?) ON CONFLICT (\"Cursor\", \"SyncKey\", \"ServerID\") "
        "DO UPDATE SET \"Attempts\" = \"Attempts\" + 1, \"Refusal\" = excluded.\"Refusal\" "
        "RETURNING \"Attempts\""));
    if (!record.bind(refused.cursor, refused.table, refused.id, refused.message()).step()) return 0;
    const qint64 attempts = record.int64(0);
    record.run();  // to its end, so that the write is reported
    return attempts;
}

// Counts refusal records, which are kept per cursor, so a change skipped after two different
// cursors counts twice.
qint64 skippedChanges(SqlSession& s) {
    SqlStatement count = s.prepare(
        QStringLiteral("SELECT COUNT(*) FROM \"SyncFeedRefusal\" WHERE \"SkippedAt\" IS NOT NULL"));
    return count.bind().step() ? count.int64(0) : 0;
}

// Relies on the number of rows updated: anything but one row throws, so a missing state row cannot
// pass for a stored cursor.
void storeCursor(SqlSession& s, const std::optional<QString>& cursor) {
    if (s.execute(QStringLiteral("UPDATE \"SyncState\" SET \"ChangeCursor\" = ? WHERE \"ID\" = 1"),
                  cursor) != 1)
        throw AppException(QStringLiteral("The change cursor was not stored: no device state row"));
}

}  // namespace kordavel::table_pull
