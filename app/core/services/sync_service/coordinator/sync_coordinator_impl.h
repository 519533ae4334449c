#pragma once

#include "core/helpers/async/latch.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "core/services/sync_service/table_sync_engine.h"

#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kordavel {

class Clock;
class CompanySelection;
class CompanySync;
class DatabaseService;
class Debouncer;
class DeviceSeries;
class SyncService;
class TokenSource;

// How long the coordinator waits; tests shorten them.
struct SyncCoordinatorTimings {
    std::chrono::milliseconds sweepInterval = std::chrono::seconds(30);
    std::chrono::milliseconds pushDelay = std::chrono::seconds(2);  // after a table's last change
    std::chrono::milliseconds feedDelay = std::chrono::milliseconds(300);  // after a notice
};

// Work on the back end runs only for a signed-in account, a selected company and a device that
// may synchronise it; each piece of work checks that again and publishes a change of the reason
// it is blocked. Debounced pushes and feed reads run beside a sweep and meet it only at the
// engine's per-table locks.
class SyncCoordinatorImpl : public SyncCoordinator {
  public:
    struct Collaborators {
        BusService& bus;
        TokenSource& account;
        CompanySelection& selection;
        DatabaseService& database;
        SyncService& transport;
        CompanySync& company;
        Clock& clock;
        // Gives a newly bound device its series of document numbers; none: not asked.
        DeviceSeries* series = nullptr;
    };

    explicit SyncCoordinatorImpl(Collaborators with, SyncCoordinatorTimings timings = {});
    ~SyncCoordinatorImpl() override;

    QCoro::Task<void> start() override;
    QCoro::Task<SyncSummary> syncNow() override;
    QCoro::Task<qint64> pendingCount() override;
    SyncProgressNotifier& progress() override { return _progress; }

  private:
    struct Sweep {
        Latch done;
        SyncSummary summary;
    };
    // What one sweep counts; its first error wins.
    struct SweepTally {
        qint64 sent = 0;
        qint64 received = 0;
        std::optional<QString> error;
        TableSyncEngine::FeedBudget feed;
        void record(const std::exception_ptr& failure);
        void recordText(const QString& text);
    };
    using CompanyWork = std::function<QCoro::Task<void>(qint64 companyId)>;

    void onLocalChange(const QString& syncKey);
    void onServerChange(const QString& table);
    void startSweep(const QString& why);
    QCoro::Task<void> runSweep(std::shared_ptr<Sweep> sweep);

    QCoro::Task<SyncSummary> fullSweep();
    QCoro::Task<void> sweepBody(qint64 companyId, SweepTally& tally);
    // `checkFailure`, when given, receives the failure of the check that precedes the work.
    void listen();
    // The outbox claims of an earlier run, released once before this run's first sync.
    QCoro::Task<void> releaseEarlierClaims();
    QCoro::Task<void> releaseClaimsOnce();
    QCoro::Task<void> withCompany(const CompanyWork& action,
                                  std::exception_ptr* checkFailure = nullptr);
    QCoro::Task<std::optional<QString>> blockReason(std::optional<qint64> companyId);
    QCoro::Task<void> pushAfterChange(QString syncKey);
    QCoro::Task<void> pushWhenFollowing(qint64 companyId);
    // One pass over the keys in push order; whether any entry was settled.
    QCoro::Task<bool> pushPass(const QSet<QString>& keys, qint64 companyId);
    QCoro::Task<void> readFeedAfterNotice();
    QCoro::Task<void> followOrPull(QString table, qint64 companyId);
    // The callbacks are the caller's: it awaits the call (g++ 12 destroyed closures copied
    // inside a co_await expression twice).
    QCoro::Task<qint64> pull(const SyncTableConfig& config, qint64 companyId,
                             const TableSyncEngine::Progress& onProgress);
    QCoro::Task<qint64> followFeed(qint64 companyId, const TableSyncEngine::Progress& onProgress,
                                   TableSyncEngine::FeedBudget& budget);
    static const SyncTableConfig* configFor(const QString& syncKey);

    void publish(SyncProgress value) { _progress.setValue(std::move(value)); }

    BusService& _bus;
    TokenSource& _account;
    CompanySelection& _selection;
    CompanySync& _company;
    Clock& _clock;
    DeviceSeries* _series;
    SyncCoordinatorTimings _timings;
    DeviceBinding _binding;
    TableSyncEngine _engine;
    bool _started = false;
    bool _claimsReleased = false;
    std::shared_ptr<Latch> _releasing;  // the release in flight, or the last one
    std::vector<BusSubscription> _subscriptions;
    std::shared_ptr<Sweep> _sweep;  // in flight
    std::map<QString, std::unique_ptr<Debouncer>> _pushTimers;
    // Tables whose debounced push is due; pushed together, parents first.
    QSet<QString> _duePushes;
    bool _pushing = false;
    std::unique_ptr<Debouncer> _feedTimer;
    QString _lastNotice;
    QTimer _sweepTimer;
    SyncProgressNotifier _progress;
};

}  // namespace kordavel
