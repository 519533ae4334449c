#pragma once

#include <memory>

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class CashServices;

// The process-wide cash state the screens share: this device's station, the cashier at the till,
// the administrator of the cash pages, whether the company has an active administrator, and the
// currency to show. Listeners hear of every change. Everything runs on the user-interface thread.
class CashAppState {
  public:
    using Listener = std::function<void()>;

    virtual ~CashAppState() = default;

    // Reads the station, runs the registers' start-up recovery, starts the table watches and
    // the idle check. A failed recovery is logged and the steps after it still run (idle actors
    // must still be signed out); any other failure stops the steps after it. It never fails the
    // call, and the listeners are told once at the end.
    virtual QCoro::Task<void> init() = 0;

    virtual CashServices& services() = 0;
    virtual QString currency() const = 0;
    virtual std::optional<CashStation> station() const = 0;
    virtual std::optional<CashActor> admin() const = 0;
    virtual std::optional<CashActor> till() const = 0;
    virtual bool adminExists() const = 0;

    // Setting an actor restarts the activity clock shared by both idle limits.
    virtual void setTill(std::optional<CashActor> actor) = 0;
    virtual void setAdmin(CashActor actor) = 0;
    // Signs both out; the activity clock is left as it is.
    virtual void forgetEveryone() = 0;
    // Restarts the activity clock without telling the listeners.
    virtual void touch() = 0;
    // Stops the watches and the timer and drops the listeners.
    virtual void dispose() = 0;

    // The id to remove the listener with.
    int addListener(Listener listener);
    void removeListener(int id);
    // Expires when the state goes: a listener's owner that may outlive it checks it before
    // removing its listener.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

  protected:
    void notifyListeners();
    void dropListeners() { _listeners.clear(); }

  private:
    QMap<int, Listener> _listeners;
    int _nextListener = 0;
    std::shared_ptr<const void> _lifetime = std::make_shared<int>(0);
};

}  // namespace kordavel
