#include "core/services/sync_service/table_sync_engine.h"

#include "core/helpers/async/failure.h"
#include "core/helpers/async/wait_list.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/sync_service/pull/table_pull.h"
#include "core/services/sync_service/push/outbox_push.h"
#include "core/services/sync_service/suppressed_writes.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/transport/sync_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kordavel {

namespace {

// A batch of claimed chunks as its sends left it.
struct SentBatch {
    QList<outbox_push::Chunk> chunks;
    QList<QList<SyncPushResult>> answers;  // of the first chunks, in order
    std::exception_ptr failure;            // what ended the sends early
    qsizetype failedAt = -1;               // the chunk whose request failed
    bool deletesSent = false;              // whether that chunk's deletes had reached the server
};

struct SettledBatch {
    QList<qint64> counts;  // entries settled per chunk sent
    std::exception_ptr hookFailure;
    QList<outbox_push::Chunk> next;
};

// Writes what the sends of a batch left: the answers, the failed chunk released with one more
// attempt and the unsent ones unclaimed, like the chunks claimed ahead (`unsent`), then the
// table's hook. Then claims the batch after `readAfter`, when given.
SettledBatch settleBatch(SqlSession& s, const SyncTableConfig& config, const SentBatch& sent,
                         const QList<outbox_push::Chunk>& unsent, std::optional<qint64> readAfter,
                         const QString& deviceId, int perCommit) {
    SettledBatch done;
    for (qsizetype i = 0; i < sent.answers.size(); ++i)
        done.counts.append(
            outbox_push::settleChunk(s, config, sent.chunks.at(i), sent.answers.at(i)));
    if (sent.failedAt >= 0) {
        outbox_push::failChunk(s, sent.chunks.at(sent.failedAt), sent.deletesSent,
                               failureMessage(sent.failure));
        for (qsizetype i = sent.failedAt + 1; i < sent.chunks.size(); ++i)
            outbox_push::unclaimChunk(s, sent.chunks.at(i));
    }
    for (const outbox_push::Chunk& chunk : unsent) outbox_push::unclaimChunk(s, chunk);
    if (config.afterPush && !sent.answers.isEmpty()) {
        // Its failure keeps what the answers settled.
        s.execute(QStringLiteral("SAVEPOINT after_push"));
        try {
            suppressedWrites(s, [&] { config.afterPush(s); });
            s.execute(QStringLiteral("RELEASE after_push"));
        } catch (...) {
            done.hookFailure = std::current_exception();
            s.execute(QStringLiteral("ROLLBACK TO after_push"));
            s.execute(QStringLiteral("RELEASE after_push"));
            const QString hookError = failureMessage(done.hookFailure);
            for (const outbox_push::Chunk& chunk : sent.chunks)
                outbox_push::release(s, chunk.entryIds, hookError);
        }
    }
    if (readAfter && !done.hookFailure)
        done.next = outbox_push::claimChunks(s, config, *readAfter, deviceId, perCommit);
    return done;
}

// Pages read together when one cannot be applied alone (its lines deleted on the next page).
constexpr int kPagesHeldTogether = 5;
// Pages of the change feed written in one commit while more follow.
constexpr int kPagesPerCommit = 10;
// Pages of the change feed read ahead of the one being written, at most.
constexpr int kPagesReadAhead = 2 * kPagesPerCommit;

QString freshStartRefused() {
    return QStringLiteral("Change feed failed: it asked for a fresh start again right after one");
}

QCoro::Task<QList<SyncPushResult>> sendChunk(SyncService& transport,
                                             const outbox_push::Chunk& chunk, qint64 companyId,
                                             const QString& deviceId, std::optional<qint64> epoch,
                                             const QString& syncKey, bool& deletesSent) {
    if (!chunk.serverIds.isEmpty())
        co_await transport.deleteRows(companyId, deviceId, epoch, chunk.serverIds, syncKey);
    deletesSent = true;
    if (chunk.wires.isEmpty()) co_return QList<SyncPushResult>();
    co_return co_await transport.push(companyId, deviceId, epoch,
                                      SyncPushRows(chunk.wires, chunk.wiresJson), syncKey);
}

// Sends the chunks of a batch one after the other, until one fails.
QCoro::Task<void> sendBatch(SyncService& transport, SentBatch& sent, qint64 companyId,
                            const QString& deviceId, std::optional<qint64> epoch,
                            const QString& syncKey) {
    for (qsizetype i = 0; i < sent.chunks.size(); ++i) {
        const outbox_push::Chunk& chunk = sent.chunks.at(i);
        // Its entries were released when it was claimed; no chunk follows it.
        if (chunk.failure) {
            sent.failure = chunk.failure;
            co_return;
        }
        sent.deletesSent = false;
        Outcome<QList<SyncPushResult>> answer = co_await capture(
            sendChunk(transport, chunk, companyId, deviceId, epoch, syncKey, sent.deletesSent));
        if (!answer.ok()) {
            sent.failure = answer.failure();
            sent.failedAt = i;
            co_return;
        }
        sent.answers.append(std::move(answer.value()));
    }
}

table_pull::PulledTables feedTablesOf(AppDatabase& db) {
    table_pull::PulledTables tables;
    for (const SyncTableConfig& config : syncTables())
        if (!config.pushOnly && !tables.contains(config.syncKey))
            tables.insert(config.syncKey, {&config, config.table(db).actualTableName()});
    return tables;
}

std::optional<table_pull::FeedChangeRefused> refusedChange(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const table_pull::FeedChangeRefused& refused) {
        return refused;
    } catch (...) {
        return std::nullopt;
    }
}

QStringList tablesOf(const QList<SyncChangesPage>& pages, const table_pull::PulledTables& tables) {
    QSet<QString> keys;
    for (const SyncChangesPage& page : pages)
        for (const SyncChange& change : page.changes)
            if (tables.contains(change.table)) keys.insert(change.table);
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Feed pages read one after the other (each asked for after the cursor of the one before),
// with the failure that ended the run, if one did.
struct PagesRead {
    QList<SyncChangesPage> pages;
    std::exception_ptr failure;
};

// Reads feed pages one after the other, each asked for after the cursor of the one before,
// while the engine writes the pages before them: up to `limit` pages wait to be taken, and the
// reading goes on as they are, so that neither a slow answer nor a slow write holds the other
// up. It stops after a page that is the last, asks for a fresh start or says the company was
// wiped, and at a failure, which the taker receives with the last pages read before it.
class FeedReader {
  public:
    FeedReader(SyncService& transport, qint64 companyId, int limit)
        : _transport(transport), _companyId(companyId), _state(std::make_shared<State>()) {
        _state->limit = limit;
    }
    FeedReader(const FeedReader&) = delete;
    FeedReader& operator=(const FeedReader&) = delete;
    // A request in flight is left to end unheard: the reading shares its state, not this.
    ~FeedReader() { stopAsking(); }

    bool started() const { return _task.has_value(); }
    void start(QString after) {
        _state->reading = true;
        _task.emplace(read(_transport, _state, std::move(after), _companyId));
    }

    // Up to `count` pages, once that many wait or the reading has ended.
    QCoro::Task<PagesRead> take(int count) {
        const std::shared_ptr<State> state = _state;
        while (state->reading && state->pages.size() < count) co_await state->arrived.wait();
        PagesRead taken;
        const qsizetype n = std::min<qsizetype>(count, state->pages.size());
        taken.pages = state->pages.first(n);
        state->pages.remove(0, n);
        if (!state->reading && state->pages.isEmpty()) taken.failure = state->failure;
        state->room.resumeAll();
        co_return taken;
    }

    // Asks for no further page and waits for the answer in flight.
    QCoro::Task<void> finish() {
        const std::shared_ptr<State> state = _state;
        stopAsking();
        while (state->reading) co_await state->arrived.wait();
    }

  private:
    struct State {
        QList<SyncChangesPage> pages;
        std::exception_ptr failure;
        int limit = 1;
        bool reading = false;
        bool stopping = false;
        WaitList arrived;  // the taker, for more pages or the end
        WaitList room;     // the reading, while `limit` pages wait
    };

    void stopAsking() {
        _state->stopping = true;
        _state->room.resumeAll();
    }

    static QCoro::Task<void> read(SyncService& transport, std::shared_ptr<State> state,
                                  QString after, qint64 companyId) {
        try {
            for (;;) {
                while (!state->stopping && state->pages.size() >= state->limit)
                    co_await state->room.wait();
                if (state->stopping) break;
                SyncChangesPage page =
                    co_await transport.changes(after, companyId, SyncService::kFeedPageSize);
                const bool last = !page.hasMore || page.reset || page.wiped;
                after = page.next;
                state->pages.append(std::move(page));
                state->arrived.resumeAll();
                if (last) break;
            }
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->reading = false;
        state->arrived.resumeAll();
    }

    SyncService& _transport;
    qint64 _companyId;
    std::shared_ptr<State> _state;
    std::optional<QCoro::Task<void>> _task;
};

void addCounts(QMap<QString, qint64>& into, const QMap<QString, qint64>& counts) {
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > 0) into[it.key()] += it.value();
}

}  // namespace

TableSyncEngine::TableSyncEngine(DatabaseService& database, SyncService& transport)
    : _database(database), _transport(transport), _binding(database) {}

QCoro::Task<qint64> TableSyncEngine::pushOutbox(const SyncTableConfig& config, qint64 companyId,
                                                Progress onProgress) {
    const KeyedMutex::Guard guard =
        co_await _locks.lock(config.pushOnly ? kFeedLock : config.syncKey);
    co_return co_await pushLocked(config, companyId, std::move(onProgress));
}

QCoro::Task<qint64> TableSyncEngine::pushLocked(const SyncTableConfig& config, qint64 companyId,
                                                Progress onProgress) {
    AppDatabase& db = _database.database();
    const QString deviceId = co_await _binding.deviceId();
    const std::optional<qint64> epoch = co_await _binding.dataEpoch();
    const int perCommit = std::max(1, config.chunksPerCommit);
    qint64 settled = 0;
    const auto report = [&settled, &onProgress](const SettledBatch& done) {
        for (const qint64 count : done.counts) {
            settled += count;
            if (onProgress) onProgress(count);
        }
    };
    // Chunks are claimed, and their answers written, a batch at a time: one commit per batch.
    // While a batch's requests go one after the other, the database thread writes the answers of
    // the batch before it and claims the batch after it, so neither waits on the other.
    const auto claimFirst = [&config, &deviceId, perCommit](SqlSession& s) {
        return outbox_push::claimChunks(s, config, 0, deviceId, perCommit);
    };
    QList<outbox_push::Chunk> batch = co_await db.unitOfWork(claimFirst);
    SentBatch settling;  // the batch whose answers are being written
    std::optional<QCoro::Task<Outcome<SettledBatch>>> settlingDone;
    while (!batch.isEmpty()) {
        SentBatch sent;
        sent.chunks = std::move(batch);
        // A batch that ended short found the outbox drained: the next claim waits for its answers.
        const outbox_push::Chunk& last = sent.chunks.last();
        const bool claimAhead = !last.failure && last.entryIds.size() >= config.chunkSize;
        QSet<qint64> inFlight;
        if (claimAhead)
            for (const outbox_push::Chunk& chunk : sent.chunks)
                for (const qint64 row : chunk.rowIds) inFlight.insert(row);
        const qint64 lastId = last.lastId;
        const auto claimNext = [&config, &deviceId, perCommit, lastId, &inFlight](SqlSession& s) {
            return outbox_push::claimChunks(s, config, lastId, deviceId, perCommit, inFlight);
        };
        std::optional<QCoro::Task<Outcome<QList<outbox_push::Chunk>>>> ahead;
        if (claimAhead) ahead.emplace(capture(db.unitOfWork(claimNext)));
        co_await sendBatch(_transport, sent, companyId, deviceId, epoch, config.syncKey);

        // Both units are awaited before anything else can throw: they hold references here.
        std::optional<Outcome<SettledBatch>> before;
        if (settlingDone) {
            QCoro::Task<Outcome<SettledBatch>> awaited = std::move(*settlingDone);
            settlingDone.reset();
            before.emplace(co_await std::move(awaited));
        }
        QList<outbox_push::Chunk> next;
        std::exception_ptr claimFailure;
        if (ahead) {
            QCoro::Task<Outcome<QList<outbox_push::Chunk>>> awaited = std::move(*ahead);
            ahead.reset();
            Outcome<QList<outbox_push::Chunk>> claimed = co_await std::move(awaited);
            if (claimed.ok())
                next = std::move(claimed.value());
            else
                claimFailure = claimed.failure();
        }
        std::exception_ptr writeFailure;  // the unit writing the batch before failed
        std::exception_ptr earlier;       // the hook of the batch before failed
        if (before && !before->ok()) {
            writeFailure = before->failure();
        } else if (before) {
            report(before->value());
            earlier = before->value().hookFailure;
        }
        if (writeFailure) {
            const QString error = failureMessage(writeFailure);
            const auto release = [&settling, &sent, &next, &error](SqlSession& s) {
                for (const outbox_push::Chunk& chunk : settling.chunks)
                    outbox_push::release(s, chunk.entryIds, error);
                for (const outbox_push::Chunk& chunk : sent.chunks)
                    outbox_push::release(s, chunk.entryIds, error);
                for (const outbox_push::Chunk& chunk : next) outbox_push::unclaimChunk(s, chunk);
            };
            co_await db.unitOfWork(release);
            std::rethrow_exception(writeFailure);
        }
        const bool stops = earlier || sent.failure || claimFailure;
        if (!stops && !next.isEmpty()) {
            settling = std::move(sent);
            const auto write = [&config, &settling](SqlSession& s) {
                return settleBatch(s, config, settling, {}, std::nullopt, QString(), 0);
            };
            settlingDone.emplace(capture(db.unitOfWork(write)));
            batch = std::move(next);
            continue;
        }
        // The last batch, or one that failed: its answers are written, what was claimed ahead is
        // given back, and an outbox that was drained, or held back behind this batch's rows, is
        // read again.
        const std::optional<qint64> readAgain =
            stops ? std::nullopt : std::optional<qint64>(lastId);
        const auto write = [&config, &sent, &next, readAgain, &deviceId, perCommit](SqlSession& s) {
            return settleBatch(s, config, sent, next, readAgain, deviceId, perCommit);
        };
        Outcome<SettledBatch> done = co_await capture(db.unitOfWork(write));
        if (!done.ok()) {
            const QString error = failureMessage(done.failure());
            const auto release = [&sent, &next, &error](SqlSession& s) {
                for (const outbox_push::Chunk& chunk : sent.chunks)
                    outbox_push::release(s, chunk.entryIds, error);
                for (const outbox_push::Chunk& chunk : next) outbox_push::unclaimChunk(s, chunk);
            };
            co_await db.unitOfWork(release);
            done.rethrow();
        }
        report(done.value());
        for (const std::exception_ptr& failure :
             {earlier, sent.failure, claimFailure, done.value().hookFailure})
            if (failure) std::rethrow_exception(failure);
        batch = std::move(done.value().next);
    }
    co_return settled;
}

QCoro::Task<qint64> TableSyncEngine::pendingCount() {
    co_return co_await _database.database().unitOfWork(
        [](SqlSession& s) { return outbox_push::pendingCount(s); });
}

QCoro::Task<void> TableSyncEngine::releaseClaims() {
    co_await _database.database().unitOfWork([](SqlSession& s) { outbox_push::releaseClaims(s); });
}

QCoro::Task<qint64> TableSyncEngine::skippedChanges() {
    co_return co_await _database.database().unitOfWork(
        [](SqlSession& s) { return table_pull::skippedChanges(s); });
}

QCoro::Task<qint64> TableSyncEngine::greatestOutboxEntry() {
    co_return co_await _database.database().unitOfWork(
        [](SqlSession& s) { return outbox_push::greatestEntry(s); });
}

QCoro::Task<QSet<QString>> TableSyncEngine::waitingKeys(qint64 after, QSet<QString> keys) {
    const auto read = [after, &keys](SqlSession& s) {
        return outbox_push::waitingKeys(s, after, keys);
    };
    co_return co_await _database.database().unitOfWork(read);
}

QCoro::Task<qint64> TableSyncEngine::pullNew(const SyncTableConfig& config, qint64 companyId,
                                             Progress onProgress) {
    if (config.pushOnly) co_return 0;
    const KeyedMutex::Guard guard = co_await _locks.lock(config.syncKey);
    co_return co_await pullLocked(config, companyId, std::move(onProgress));
}

QCoro::Task<qint64> TableSyncEngine::pullLocked(const SyncTableConfig& config, qint64 companyId,
                                                Progress onProgress) {
    AppDatabase& db = _database.database();
    const table_pull::PulledTable table{&config, config.table(db).actualTableName()};
    const QString deviceId = co_await _binding.deviceId();
    const auto greatest = [&config](SqlSession& s) { return config.maxRemoteId(s); };
    qint64 after = co_await db.unitOfWork(greatest);
    qint64 written = 0;
    for (;;) {
        const QList<QJsonObject> page =
            co_await _transport.pull(after, companyId, SyncService::kPullPageSize, config.syncKey);
        if (page.isEmpty()) break;
        const auto write = [&table, &page, &deviceId](SqlSession& s) {
            return table_pull::writePullPage(s, table, page, deviceId);
        };
        written += co_await db.unitOfWork(write);
        if (onProgress) onProgress(page.size());
        qint64 next = after;
        for (const QJsonObject& record : page)
            next = std::max(next, table_pull::serverIdOf(record).value_or(after));
        if (next <= after) break;
        after = next;
    }
    co_return written;
}

QCoro::Task<QMap<QString, qint64>> TableSyncEngine::followFeed(qint64 companyId,
                                                               Progress onProgress) {
    FeedBudget budget;
    co_return co_await followFeed(companyId, std::move(onProgress), budget);
}

QCoro::Task<QMap<QString, qint64>> TableSyncEngine::followFeed(qint64 companyId,
                                                               Progress onProgress,
                                                               FeedBudget& budget) {
    const KeyedMutex::Guard guard = co_await _locks.lock(kFeedLock);
    co_return co_await feedLocked(companyId, std::move(onProgress), budget);
}

QCoro::Task<void> TableSyncEngine::bootstrap(qint64 companyId, const Progress& onProgress,
                                             QMap<QString, qint64>& counts) {
    // Taken first: what the server writes during the pulls lies after it and comes by the feed.
    const QString head = co_await _transport.changesHead(companyId);
    for (const SyncTableConfig& config : pullOrder(syncTables())) {
        if (!feedTables().contains(config.syncKey)) continue;
        const KeyedMutex::Guard table = co_await _locks.lock(config.syncKey);
        const qint64 written = co_await pullLocked(config, companyId, onProgress);
        if (written > 0) counts[config.syncKey] += written;
    }
    // The seeded taxes the server did not hold are adopted by now; the others go to it.
    const auto start = [&head](SqlSession& s) {
        table_pull::storeCursor(s, head);
        queueUnlinkedTaxes(s);
    };
    co_await _database.database().unitOfWork(start);
}

QCoro::Task<QMap<QString, qint64>> TableSyncEngine::feedLocked(qint64 companyId,
                                                               Progress onProgress,
                                                               FeedBudget& budget) {
    AppDatabase& db = _database.database();
    const QString deviceId = co_await _binding.deviceId();  // makes the state row
    QMap<QString, qint64> counts;
    std::optional<QString> cursor = co_await _binding.changeCursor();
    if (budget.downloads < 0) budget.downloads = cursor ? 1 : 2;
    if (!cursor) {
        if (budget.downloads <= 0) throw SyncException(freshStartRefused());
        --budget.downloads;
        co_await bootstrap(companyId, onProgress, counts);
        cursor = co_await _binding.changeCursor();
    }
    const table_pull::PulledTables tables = feedTablesOf(db);
    QString after = cursor.value_or(QString());
    table_pull::FeedPages held;
    // The pages of the next commits are read while this one is written: pages read after a
    // cursor do not change, so their requests then cost no time beside the writing.
    FeedReader reader(_transport, companyId, kPagesReadAhead);
    QList<SyncChangesPage> ready;
    std::exception_ptr readFailure;
    // Pages read again one at a time, with the cursor each was read after, once they could not
    // be written together.
    QList<std::pair<SyncChangesPage, QString>> reread;
    bool pageByPage = false;
    for (;;) {
        SyncChangesPage page;
        if (!reread.isEmpty()) {
            std::tie(page, after) = reread.takeFirst();
        } else {
            if (ready.isEmpty()) {
                if (readFailure) std::rethrow_exception(readFailure);
                if (!reader.started()) reader.start(after);
                PagesRead read = co_await reader.take(kPagesPerCommit);
                if (read.pages.isEmpty()) std::rethrow_exception(read.failure);
                ready = std::move(read.pages);
                readFailure = read.failure;
            }
            page = ready.takeFirst();
        }
        if (page.wiped) throw CompanyResetException();
        if (page.reset) {
            co_await _binding.saveChangeCursor(std::nullopt);
            if (budget.downloads <= 0) throw SyncException(freshStartRefused());
            addCounts(counts, co_await feedLocked(companyId, onProgress, budget));
            co_return counts;
        }
        const bool hasMore = page.hasMore;
        const QString next = page.next;
        held.pages.append(std::move(page));
        held.after.append(after);
        // Several pages are written in one commit, which costs a flush to disk.
        if (!pageByPage && hasMore && held.pages.size() < kPagesPerCommit) {
            after = next;
            continue;
        }
        std::optional<Outcome<table_pull::FeedApplied>> applied;
        for (;;) {
            // Changes of a table wait for its push in flight, whose answer names the pushed rows.
            std::vector<KeyedMutex::Guard> tableGuards;
            for (const QString& key : tablesOf(held.pages, tables))
                tableGuards.push_back(co_await _locks.lock(key));
            const auto apply = [&tables, &held, &deviceId](SqlSession& s) {
                return table_pull::applyFeedPages(s, tables, held, deviceId, kFeedChangeAttempts);
            };
            Outcome<table_pull::FeedApplied> attempt = co_await capture(db.unitOfWork(apply));
            applied.emplace(std::move(attempt));
            tableGuards.clear();
            if (applied->ok()) break;
            // Pages that fail together are read again one at a time, so that the ones before
            // the change that fails are written and its attempts are counted as for one page.
            if (!pageByPage && held.pages.size() > 1) break;
            if (hasMore && held.pages.size() < kPagesHeldTogether) break;
            // Given up for this read: one more attempt of the change that failed; once it has
            // had its attempts it is passed over and the rest is written.
            const std::optional<table_pull::FeedChangeRefused> refused =
                refusedChange(applied->failure());
            if (!refused) break;
            const auto record = [&refused](SqlSession& s) {
                return table_pull::recordRefusal(s, *refused);
            };
            const qint64 attempts = co_await db.unitOfWork(record);
            if (attempts < kFeedChangeAttempts) break;
            Logger::warning(QStringLiteral("Change feed: skipped after %1 attempts: %2")
                                .arg(attempts)
                                .arg(refused->message()));
        }
        if (!applied->ok()) {
            if (!pageByPage && held.pages.size() > 1) {
                for (qsizetype i = held.pages.size() - 1; i >= 0; --i)
                    reread.prepend({std::move(held.pages[i]), held.after.at(i)});
                held = {};
                pageByPage = true;
                continue;
            }
            if (hasMore && held.pages.size() < kPagesHeldTogether) {
                after = next;
                continue;
            }
            Logger::warning(
                QStringLiteral("Change feed held at %1: %2")
                    .arg(cursor.value_or(QString()), failureMessage(applied->failure())));
            // The answer in flight is not needed: awaited so that nothing is left running.
            co_await reader.finish();
            applied->rethrow();
        }
        addCounts(counts, applied->value().written);
        if (onProgress)
            for (const SyncChangesPage& done : held.pages) onProgress(done.changes.size());
        held = {};
        after = next;
        cursor = next;
        if (reread.isEmpty()) pageByPage = false;
        if (!hasMore) break;
    }
    co_return counts;
}

QList<SyncTableConfig> TableSyncEngine::pullOrder(QList<SyncTableConfig> configs) {
    static const QString catalog = QStringLiteral("product_catalog");
    static const QString product = QStringLiteral("product");
    const bool hasProduct = std::any_of(configs.cbegin(), configs.cend(),
                                        [](const auto& c) { return c.syncKey == product; });
    if (!hasProduct) return configs;
    QList<SyncTableConfig> catalogs;
    QList<SyncTableConfig> others;
    for (SyncTableConfig& config : configs)
        (config.syncKey == catalog ? catalogs : others).append(std::move(config));
    QList<SyncTableConfig> ordered;
    bool placed = false;
    for (SyncTableConfig& config : others) {
        if (config.syncKey == product && !placed) {
            ordered.append(catalogs);
            placed = true;
        }
        ordered.append(std::move(config));
    }
    return ordered;
}

}  // namespace kordavel
