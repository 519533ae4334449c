#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace kordavel {

class AuthService;
class CashAppState;
class CompanyResetService;
class CompanyService;
class ConnectivityWatcher;
class CurrentContextService;
class DatabaseService;
class PermissionService;
class StampDutyService;
class SyncChangeDetector;
class SyncCoordinator;

// Runs the start-up steps and tells when the first screen may be shown: its value is true once
// the application version, the company context and the cash state are ready (each set whether
// its step succeeded or failed). The account and the permissions are not waited for. The steps
// that talk to the back end (the account, the synchronisation) begin once the first frame is out:
// their first request loads the network and TLS libraries, which the first frame does not need.
// So does the check of the database file for damage, which reads the whole file on a connection
// of its own. A step that another program's lock on the database refused runs again once the
// database answers (the cash state retries its own start).
class AppInitializer : public QObject {
    Q_OBJECT
  public:
    // The services each step starts, reached when the step runs: a service that cannot be
    // reached fails its step only.
    struct Services {
        std::function<AuthService&()> auth;
        std::function<PermissionService&()> permissions;
        std::function<CurrentContextService&()> context;
        std::function<CompanyService&()> companies;
        std::function<SyncChangeDetector&()> syncChangeDetector;
        std::function<SyncCoordinator&()> syncCoordinator;
        std::function<CompanyResetService&()> companyReset;
        std::function<ConnectivityWatcher&()> connectivity;
        std::function<StampDutyService&()> stampDuty;
        std::function<CashAppState&()> cash;
        // The file's check for damage, once the first frame is out (none: no check).
        std::function<DatabaseService&()> database;
        // How long a step that another program's lock on the database refused waits before it
        // runs again.
        std::chrono::milliseconds lockRetry{1000};
    };

    explicit AppInitializer(Services services, QObject* parent = nullptr);

    bool value() const { return _versionReady && _contextReady && _cashReady; }
    bool versionReady() const { return _versionReady; }
    bool contextReady() const { return _contextReady; }
    bool cashReady() const { return _cashReady; }

    // Starts every step without waiting for any, then completes once all three flags are set.
    // Never fails.
    QCoro::Task<void> initialize();

    // Called once the first frame is out; starts the steps that wait for it. It stays valid
    // after the initializer is gone.
    std::function<void()> firstFrameShown() const;

    // Start steps that read or write the database: one that failed because another program
    // held the file locked runs again, after the retry delay, until the database answers. Kept
    // by the steps themselves, so it outlives the initializer.
    class LockedSteps : public std::enable_shared_from_this<LockedSteps> {
      public:
        using Step = std::function<QCoro::Task<void>()>;
        explicit LockedSteps(std::chrono::milliseconds retry) : _retry(retry) {}
        // Runs `step`, its failure logged under `name`.
        void run(QString name, Step step);
        // The steps waiting to run again.
        qsizetype waiting() const { return _waiting.size(); }

      private:
        static QCoro::Task<void> runOnce(std::shared_ptr<LockedSteps> self, QString name,
                                         Step step);
        void runAgainLater(QString name, Step step);

        std::chrono::milliseconds _retry;
        QList<std::pair<QString, Step>> _waiting;
        bool _scheduled = false;
    };
    std::shared_ptr<LockedSteps> lockedSteps() const { return _locked; }

    // Steps held until the first frame. Nothing of them exists before it, so a program that ends
    // before its first frame leaves no suspended work behind.
    class AfterFirstFrame {
      public:
        void run(std::function<void()> start);
        void shown();

      private:
        bool _shown = false;
        QList<std::function<void()>> _pending;
    };

  signals:
    // A flag was set.
    void changed();
    // All three flags are set (signalled once).
    void completed();

  private:
    void initializeLogger();
    void initializeUserAndAddListener();
    void initializeAppInfoAndAddListener();
    void initializeContextServiceListener();
    void initializeSync();
    void initializeCash();
    void initializeDatabaseCheck();
    void checkCompleted();

    void setVersionReady();
    void setContextReady();
    void setCashReady();

    Services _services;
    std::shared_ptr<AfterFirstFrame> _firstFrame;
    std::shared_ptr<LockedSteps> _locked;
    bool _versionReady = false;
    bool _contextReady = false;
    bool _cashReady = false;
    bool _signalled = false;
};

}  // namespace kordavel
