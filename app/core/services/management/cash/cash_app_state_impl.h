#pragma once

#include "core/services/management/cash/cash_app_state.h"

#include "core/services/database/queries/table_watch.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace kordavel {

class CashServices;
class Clock;

// How long an actor stays signed in without a new sign-in, and how often that is checked; and
// how soon a start that the database did not answer (locked by another program past its busy
// time-out) is tried again.
struct CashIdleLimits {
    std::chrono::seconds admin{600};
    std::chrono::seconds till{300};
    std::chrono::milliseconds check{20000};
    std::chrono::milliseconds startRetry{5000};
};

class CashAppStateImpl : public QObject, public CashAppState {
  public:
    using IdleLimits = CashIdleLimits;

    CashAppStateImpl(std::unique_ptr<CashServices> services, Clock& clock,
                     std::function<QString()> currency, IdleLimits limits = IdleLimits{});
    CashAppStateImpl(std::unique_ptr<CashServices> services, Clock& clock,
                     std::function<QString()> currency, IdleLimits limits, QObject* parent);
    ~CashAppStateImpl() override;

    QCoro::Task<void> init() override;

    CashServices& services() override { return *_services; }
    QString currency() const override;
    std::optional<CashStation> station() const override { return _station; }
    std::optional<CashActor> admin() const override { return _admin; }
    std::optional<CashActor> till() const override { return _till; }
    bool adminExists() const override { return _adminExists; }

    void setTill(std::optional<CashActor> actor) override;
    void setAdmin(CashActor actor) override;
    void forgetEveryone() override;
    void touch() override;
    void dispose() override;

    // The check the idle timer runs.
    void checkIdle();
    bool idleTimerRunning() const { return _idleTimer.isActive(); }
    // Whether a start that the database did not answer waits to be tried again.
    bool startPending() const { return _retryTimer.isActive(); }
    QDateTime lastActivity() const { return _lastActivity; }

  private:
    // One try of the start; true when nothing is left to try again.
    QCoro::Task<bool> tryStart();
    QCoro::Task<void> startUp();
    QCoro::Task<void> retryStart();
    void watchStation();
    void watchAdministrators();
    void setAdminExists(bool exists);

    std::unique_ptr<CashServices> _services;
    Clock& _clock;
    std::function<QString()> _currency;
    IdleLimits _limits;

    std::optional<CashStation> _station;
    std::optional<CashActor> _admin;
    std::optional<CashActor> _till;
    QDateTime _lastActivity;
    bool _adminExists = false;
    bool _recovered = false;
    bool _unanswered = false;  // a step of this try found the database locked
    int _startTries = 0;
    TableSubscription _stationWatch;
    TableSubscription _adminWatch;
    QTimer _idleTimer;
    QTimer _retryTimer;
};

}  // namespace kordavel
