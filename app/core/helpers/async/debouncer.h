#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <type_traits>

namespace kordavel {

// Runs its action once after a quiet interval: each trigger() starts the interval again. The
// action may be a coroutine; its failure is logged under the debouncer's context text. A trigger
// that falls due while the action still runs waits for that run to end and then runs once more,
// so runs never overlap.
class Debouncer : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<QCoro::Task<void>()>;

    // `action` returns a QCoro::Task<void>, or nothing when it does not suspend.
    template <typename Callable>
    requires std::is_invocable_v<Callable&> Debouncer(std::chrono::milliseconds interval,
                                                      Callable action, QString context,
                                                      QObject* parent = nullptr)
        : Debouncer(interval, asAction(std::move(action)), std::move(context), parent, 0) {}

    void trigger();
    // Runs a pending action now (after the current run, when one is running).
    void flush();
    // Forgets a pending action; a run in progress goes on.
    void cancel();

    bool isPending() const { return _timer.isActive() || _due; }
    bool isRunning() const { return _running; }
    std::chrono::milliseconds interval() const { return _timer.intervalAsDuration(); }

  signals:
    // One run of the action ended, whether it succeeded or not.
    void ran();

  private:
    Debouncer(std::chrono::milliseconds interval, Action action, QString context, QObject* parent,
              int);
    template <typename Callable>
    static Action asAction(Callable action) {
        if constexpr (std::is_same_v<std::invoke_result_t<Callable&>, QCoro::Task<void>>)
            return Action(std::move(action));
        else
            return [action = std::move(action)]() mutable -> QCoro::Task<void> {
                action();
                co_return;
            };
    }
    void fire();
    void run();
    void runEnded();

    Action _action;
    QString _context;
    QTimer _timer;
    bool _running = false;
    bool _due = false;  // fell due during a run
};

}  // namespace kordavel
