#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"

#include "core/helpers/async/debouncer.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/models/labels/label_translator.h"
#include "core/services/api/token_source.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/bus_service/events/sync_changed_event.h"
#include "core/services/bus_service/events/sync_pulled_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/transport/sync_exceptions.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <utility>

namespace kordavel {

namespace {

bool isCompanyReset(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CompanyResetException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Passes of a debounced push after the first, for the rows the earlier ones made ready.
constexpr int kFollowUpPasses = 3;

qint64 sumOf(const QMap<QString, qint64>& counts) {
    qint64 total = 0;
    for (const qint64 n : counts) total += n;
    return total;
}

}  // namespace

void SyncCoordinatorImpl::SweepTally::record(const std::exception_ptr& failure) {
    if (failure && !error) error = failureMessage(failure);
}

void SyncCoordinatorImpl::SweepTally::recordText(const QString& text) {
    if (!error) error = text;
}

SyncCoordinatorImpl::SyncCoordinatorImpl(Collaborators with, SyncCoordinatorTimings timings)
    : _bus(with.bus),
      _account(with.account),
      _selection(with.selection),
      _company(with.company),
      _clock(with.clock),
      _series(with.series),
      _timings(timings),
      _binding(with.database),
      _engine(with.database, with.transport) {
    _feedTimer = std::make_unique<Debouncer>(
        _timings.feedDelay, [this] { return readFeedAfterNotice(); },
        QStringLiteral("Change feed after a notice"));
    _sweepTimer.setInterval(_timings.sweepInterval);
    QObject::connect(&_sweepTimer, &QTimer::timeout, &_sweepTimer,
                     [this] { startSweep(QStringLiteral("Periodic sync")); });
}

SyncCoordinatorImpl::~SyncCoordinatorImpl() = default;

QCoro::Task<void> SyncCoordinatorImpl::start() {
    if (!_started) {
        _started = true;
        listen();
    }
    // A claim left by an earlier run would hold its entries back for good. Its failure does not
    // keep the device from synchronising: every sync of this run releases them first, and the
    // caller may start again (a database another program held locked).
    co_await releaseEarlierClaims();
}

QCoro::Task<void> SyncCoordinatorImpl::releaseEarlierClaims() {
    if (_claimsReleased) co_return;
    // One release at a time: a second one during the first sync's claims would undo them.
    if (!_releasing || _releasing->failed()) _releasing = Latch::of(releaseClaimsOnce());
    const std::shared_ptr<Latch> releasing = _releasing;
    co_await releasing->wait();
}

QCoro::Task<void> SyncCoordinatorImpl::releaseClaimsOnce() {
    co_await _engine.releaseClaims();
    _claimsReleased = true;
}

void SyncCoordinatorImpl::listen() {
    _subscriptions.push_back(_bus.on<LocalDataChangedEvent>(
        [this](const LocalDataChangedEvent& event) { onLocalChange(event.syncKey()); }));
    _subscriptions.push_back(_bus.on<SyncChangedEvent>(
        [this](const SyncChangedEvent& event) { onServerChange(event.table()); }));
    _subscriptions.push_back(
        _bus.on<ConnectivityRestoredEvent>([this](const ConnectivityRestoredEvent&) {
            startSweep(QStringLiteral("Sync on network"));
        }));
    _subscriptions.push_back(_bus.on<SyncRequestedEvent>(
        [this](const SyncRequestedEvent&) { startSweep(QStringLiteral("Requested sync")); }));
    // Runs for the life of the process.
    _sweepTimer.start();
}

void SyncCoordinatorImpl::onLocalChange(const QString& syncKey) {
    if (!configFor(syncKey)) return;
    std::unique_ptr<Debouncer>& timer = _pushTimers[syncKey];
    if (!timer)
        timer = std::make_unique<Debouncer>(
            _timings.pushDelay, [this, syncKey] { return pushAfterChange(syncKey); },
            QStringLiteral("Push of ") + syncKey);
    timer->trigger();
}

void SyncCoordinatorImpl::onServerChange(const QString& table) {
    const SyncTableConfig* config = configFor(table);
    if (!config) return;
    // One timer for every table: the last notice names the table pulled if the feed fails.
    _lastNotice = table;
    _feedTimer->trigger();
}

void SyncCoordinatorImpl::startSweep(const QString& why) {
    startDetached([this] { return syncNow(); }, why);
}

QCoro::Task<SyncSummary> SyncCoordinatorImpl::syncNow() {
    std::shared_ptr<Sweep> sweep = _sweep;
    if (!sweep) {
        sweep = std::make_shared<Sweep>();
        _sweep = sweep;
        Latch::settleWith(std::shared_ptr<Latch>(sweep, &sweep->done), runSweep(sweep));
    }
    co_await sweep->done.wait();
    SyncSummary summary = sweep->summary;
    co_return summary;
}

QCoro::Task<void> SyncCoordinatorImpl::runSweep(std::shared_ptr<Sweep> sweep) {
    Outcome<SyncSummary> outcome = co_await capture(fullSweep());
    if (_sweep == sweep) _sweep.reset();
    sweep->summary = std::move(outcome).value();
}

QCoro::Task<qint64> SyncCoordinatorImpl::pendingCount() {
    co_return co_await _engine.pendingCount();
}

QCoro::Task<SyncSummary> SyncCoordinatorImpl::fullSweep() {
    SweepTally tally;
    const CompanyWork body = [this, &tally](qint64 companyId) {
        return sweepBody(companyId, tally);
    };
    // A check that could not be made is this sweep's error, not a sweep that found nothing to do.
    std::exception_ptr checkFailure;
    co_await withCompany(body, &checkFailure);
    tally.record(checkFailure);
    // The sweep's end is published even when the outbox cannot be counted: a progress left
    // running would never end.
    Outcome<qint64> counted = co_await capture(_engine.pendingCount());
    tally.record(counted.failure());
    Outcome<qint64> skipped = co_await capture(_engine.skippedChanges());
    tally.record(skipped.failure());
    const SyncProgress& now = _progress.value();
    const std::optional<qint64> pending =
        counted.ok() ? std::optional<qint64>(counted.value()) : now.pending;
    SyncSummary summary{.sent = tally.sent,
                        .received = tally.received,
                        .pending = pending.value_or(0),
                        .error = tally.error,
                        .skipped = skipped.ok() ? skipped.value() : now.skipped};

    SyncProgress done;
    done.sent = tally.sent;
    done.received = tally.received;
    done.pending = pending;
    done.lastError = tally.error;
    done.blockedReason = now.blockedReason;
    done.lastSyncAt = now.lastSyncAt;
    done.skipped = summary.skipped;
    if (!tally.error && !now.blockedReason) done.lastSyncAt = _clock.now().toLocalTime();
    publish(std::move(done));
    co_return summary;
}

QCoro::Task<void> SyncCoordinatorImpl::sweepBody(qint64 companyId, SweepTally& tally) {
    SyncProgress fresh;
    fresh.running = true;
    fresh.skipped = _progress.value().skipped;
    fresh.toSend = co_await _engine.pendingCount();
    publish(fresh);

    // Before it numbers a document in this company the device needs its series; a back end that
    // cannot give one now is asked again by the next sweep.
    if (_series) {
        const Outcome<bool> given = co_await capture(_series->ensure(companyId));
        logFailure(QStringLiteral("Series of document numbers"), given.failure());
    }

    // A device that has never read the feed downloads everything first, so that its pushes
    // link to the server's rows instead of copying them.
    const std::optional<QString> cursor = co_await _binding.changeCursor();
    if (!cursor) {
        const TableSyncEngine::Progress quiet;
        Outcome<qint64> first = co_await capture(followFeed(companyId, quiet, tally.feed));
        if (first.ok())
            tally.received += first.value();
        else if (isCompanyReset(first.failure()))
            first.rethrow();
    }

    Outcome<bool> companyPushed = co_await capture(_company.push(companyId));
    if (companyPushed.ok() && companyPushed.value()) {
        // Refused for good (403): dropped, so the user must be told; it was not sent.
        if (const std::optional<QString>& refused = _company.lastError())
            tally.recordText(translateLabel(QStringLiteral("sync.error.company_refused"),
                                            {{QStringLiteral("error"), *refused}}));
        else
            ++tally.sent;
    }
    tally.record(companyPushed.failure());

    const TableSyncEngine::Progress addSent = [this](qint64 n) {
        publish(_progress.value().copyWith({.sent = _progress.value().sent + n}));
    };
    for (const SyncTableConfig& config : syncTables()) {
        publish(_progress.value().copyWith({.phase = SyncPhase::sending, .table = config.syncKey}));
        // Started apart from the co_await: the callback's copy is a parameter of the call.
        QCoro::Task<qint64> pushing = _engine.pushOutbox(config, companyId, addSent);
        Outcome<qint64> pushed = co_await capture(std::move(pushing));
        if (pushed.ok()) {
            tally.sent += pushed.value();
            continue;
        }
        if (isCompanyReset(pushed.failure())) pushed.rethrow();
        tally.record(pushed.failure());
    }

    publish(_progress.value().copyWith({.phase = SyncPhase::receiving}));
    const TableSyncEngine::Progress addReceived = [this](qint64 n) {
        publish(_progress.value().copyWith({.received = _progress.value().received + n}));
    };
    Outcome<qint64> followed = co_await capture(followFeed(companyId, addReceived, tally.feed));
    const bool feedFailed = !followed.ok();
    if (followed.ok())
        tally.received += followed.value();
    else if (isCompanyReset(followed.failure()))
        followed.rethrow();
    else
        logFailure(QStringLiteral("Change feed (pulling by id instead)"), followed.failure());

    Outcome<bool> companyPulled = co_await capture(_company.pull(companyId));
    if (companyPulled.ok() && companyPulled.value()) ++tally.received;
    tally.record(companyPulled.failure());

    const QSet<QString>& followedTables = feedTables();
    for (const SyncTableConfig& config : TableSyncEngine::pullOrder(syncTables())) {
        if (config.pushOnly) continue;
        if (followedTables.contains(config.syncKey) && !feedFailed) continue;
        publish(
            _progress.value().copyWith({.phase = SyncPhase::receiving, .table = config.syncKey}));
        Outcome<qint64> pulled = co_await capture(pull(config, companyId, addReceived));
        if (pulled.ok()) {
            tally.received += pulled.value();
            continue;
        }
        // A reset is a reset wherever it is met: the local data must go, not wait in a log.
        if (isCompanyReset(pulled.failure())) pulled.rethrow();
        tally.record(pulled.failure());
    }
}

QCoro::Task<std::optional<QString>> SyncCoordinatorImpl::blockReason(
    std::optional<qint64> companyId) {
    std::optional<QString> reason;
    if (!_account.isLoggedIn()) {
        reason = translateLabel(QStringLiteral("sync.blocked.signed_out"));
    } else if (!companyId) {
        reason = translateLabel(QStringLiteral("sync.blocked.no_company"));
    } else {
        const bool allowed = co_await _binding.maySync(*companyId);
        if (!allowed) reason = translateLabel(QStringLiteral("sync.blocked.not_linked"));
    }
    co_return reason;
}

QCoro::Task<void> SyncCoordinatorImpl::withCompany(const CompanyWork& action,
                                                   std::exception_ptr* checkFailure) {
    const std::optional<qint64> companyId = _selection.selectedCompanyId();
    Outcome<std::optional<QString>> checked = co_await capture(blockReason(companyId));
    if (!checked.ok()) {
        // The binding could not be read: nothing is known to be allowed.
        logFailure(QStringLiteral("Sync check"), checked.failure());
        if (checkFailure) *checkFailure = checked.failure();
        co_return;
    }
    const std::optional<QString> reason = checked.value();
    if (reason != _progress.value().blockedReason)
        publish(_progress.value().copyWith({.blockedReason = reason, .clearBlocked = !reason}));
    if (reason) co_return;
    const Outcome<void> released = co_await capture(releaseEarlierClaims());
    if (!released.ok()) {
        logFailure(QStringLiteral("Releasing outbox claims"), released.failure());
        if (checkFailure) *checkFailure = released.failure();
        co_return;
    }

    const Outcome<void> done = co_await capture(action(*companyId));
    if (isCompanyReset(done.failure())) {
        Logger::warning(QStringLiteral("The back end reset company %1").arg(*companyId));
        _bus.fireEvent(CompanyResetEvent(*companyId, std::nullopt));
    } else {
        logFailure(QStringLiteral("Sync"), done.failure());
    }
}

QCoro::Task<void> SyncCoordinatorImpl::pushAfterChange(QString syncKey) {
    if (!configFor(syncKey)) co_return;
    // The tables changed with it (a checkout writes a dozen, milliseconds apart) go in the same
    // run, in push order, so that a document never goes before the rows it names.
    _duePushes.insert(syncKey);
    for (auto& [key, timer] : _pushTimers) {
        if (key == syncKey || !timer->isPending()) continue;
        timer->cancel();
        _duePushes.insert(key);
    }
    if (_pushing) co_return;  // the run in progress takes them
    _pushing = true;
    const CompanyWork push = [this](qint64 companyId) { return pushWhenFollowing(companyId); };
    co_await withCompany(push);
    // Blocked or failed: the next sweep pushes what is left.
    _duePushes.clear();
    _pushing = false;
}

QCoro::Task<void> SyncCoordinatorImpl::pushWhenFollowing(qint64 companyId) {
    // Before the first read of the feed the server's copies of these rows are not linked yet:
    // the next sweep reads the feed first and pushes after it.
    const std::optional<QString> cursor = co_await _binding.changeCursor();
    if (!cursor) co_return;
    const qint64 before = co_await _engine.greatestOutboxEntry();
    QSet<QString> pushed;
    bool settled = false;
    int followUps = 0;
    for (;;) {
        QSet<QString> keys = std::exchange(_duePushes, {});
        // Rows held for a parent pushed meanwhile, and documents queued again by a push (a few
        // passes at most: the sweep takes what is still left).
        if (keys.isEmpty() && settled && followUps < kFollowUpPasses) {
            ++followUps;
            keys = co_await _engine.waitingKeys(before, pushed);
        }
        if (keys.isEmpty()) break;
        pushed.unite(keys);
        settled = co_await pushPass(keys, companyId);
    }
}

QCoro::Task<bool> SyncCoordinatorImpl::pushPass(const QSet<QString>& keys, qint64 companyId) {
    bool settled = false;
    for (const SyncTableConfig& config : syncTables()) {
        if (!keys.contains(config.syncKey)) continue;
        Outcome<qint64> pushed = co_await capture(_engine.pushOutbox(config, companyId));
        if (pushed.ok()) {
            settled = settled || pushed.value() > 0;
            continue;
        }
        if (isCompanyReset(pushed.failure())) pushed.rethrow();
        logFailure(QStringLiteral("Push of ") + config.syncKey, pushed.failure());
    }
    co_return settled;
}

QCoro::Task<void> SyncCoordinatorImpl::readFeedAfterNotice() {
    const QString table = _lastNotice;
    const CompanyWork read = [this, table](qint64 companyId) {
        return followOrPull(table, companyId);
    };
    co_await withCompany(read);
}

QCoro::Task<void> SyncCoordinatorImpl::followOrPull(QString table, qint64 companyId) {
    TableSyncEngine::FeedBudget budget;
    const TableSyncEngine::Progress quiet;
    Outcome<qint64> followed = co_await capture(followFeed(companyId, quiet, budget));
    if (followed.ok()) co_return;
    if (isCompanyReset(followed.failure())) followed.rethrow();
    const QString context = QStringLiteral("Change feed (pulling %1 instead)").arg(table);
    logFailure(context, followed.failure());
    const SyncTableConfig* config = configFor(table);
    if (config) co_await pull(*config, companyId, quiet);
}

QCoro::Task<qint64> SyncCoordinatorImpl::pull(const SyncTableConfig& config, qint64 companyId,
                                              const TableSyncEngine::Progress& onProgress) {
    QCoro::Task<qint64> pulling = _engine.pullNew(config, companyId, onProgress);
    const qint64 written = co_await std::move(pulling);
    if (written > 0) _bus.fireEvent(SyncPulledEvent());
    co_return written;
}

QCoro::Task<qint64> SyncCoordinatorImpl::followFeed(qint64 companyId,
                                                    const TableSyncEngine::Progress& onProgress,
                                                    TableSyncEngine::FeedBudget& budget) {
    QCoro::Task<QMap<QString, qint64>> reading = _engine.followFeed(companyId, onProgress, budget);
    const QMap<QString, qint64> counts = co_await std::move(reading);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) _bus.fireEvent(SyncPulledEvent());
    co_return sumOf(counts);
}

const SyncTableConfig* SyncCoordinatorImpl::configFor(const QString& syncKey) {
    return configForSyncKey(syncKey);
}

}  // namespace kordavel
