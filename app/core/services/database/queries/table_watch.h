#pragma once

#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/database/connection/sql_types.h"
#include "core/services/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace kordavel {

// Ends the deliveries of one listener of a table watch: on `cancel` or when destroyed. A
// result whose query was already running when it was cancelled is dropped.
class TableSubscription {
  public:
    TableSubscription() = default;
    explicit TableSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    TableSubscription(TableSubscription&& other) noexcept
        : _cancel(std::exchange(other._cancel, {})) {}
    TableSubscription& operator=(TableSubscription&& other) noexcept;
    TableSubscription(const TableSubscription&) = delete;
    TableSubscription& operator=(const TableSubscription&) = delete;
    ~TableSubscription() { cancel(); }

    void cancel();
    bool active() const { return static_cast<bool>(_cancel); }

  private:
    std::function<void()> _cancel;
};

// A read watched as a stream: each listener gets the result once when it starts listening and
// again after every committed write to one of the tables the read depends on. Results reach a
// listener in the order of the runs, on the database's thread; writes that land while a run is
// going coalesce into one more run. The query must not reach anything that dies before the
// subscriptions do.
template <typename T>
class TableWatch {
  public:
    using Query = std::function<QCoro::Task<T>()>;
    using OnResult = std::function<void(const T&)>;
    using OnError = std::function<void(std::exception_ptr)>;

    TableWatch(Database& database, TableSet tables, Query query)
        : _database(&database), _tables(std::move(tables)), _query(std::move(query)) {}

    const TableSet& tables() const { return _tables; }
    // One run of the read, outside the stream.
    QCoro::Task<T> current() const { return _query(); }

    // A failed run goes to `onError`, or is logged without one; the stream goes on.
    [[nodiscard]] TableSubscription listen(OnResult onResult, OnError onError = {}) const {
        auto state = std::make_shared<State>();
        state->query = _query;
        state->onResult = std::move(onResult);
        state->onError = std::move(onError);
        std::weak_ptr<State> weak = state;
        state->connection =
            QObject::connect(_database.data(), &Database::tablesChanged, _database.data(),
                             [weak, tables = _tables](const TableSet& changed) {
                                 if (const std::shared_ptr<State> live = weak.lock();
                                     live && changed.intersects(tables))
                                     run(live);
                             });
        run(state);
        return TableSubscription([state] {
            state->cancelled = true;
            QObject::disconnect(state->connection);
            state->onResult = {};
            state->onError = {};
        });
    }

  private:
    struct State {
        Query query;
        OnResult onResult;
        OnError onError;
        QMetaObject::Connection connection;
        bool cancelled = false;
        bool running = false;
        bool again = false;
    };

    static void run(std::shared_ptr<State> state) {
        if (state->cancelled) return;
        if (state->running) {
            state->again = true;
            return;
        }
        state->running = true;
        startDetached(
            [state]() -> QCoro::Task<void> {
                do {
                    state->again = false;
                    Outcome<T> outcome = co_await capture(state->query);
                    if (state->cancelled) break;
                    // Copies: a listener may cancel its subscription while it is told.
                    // A listener that throws is logged: the watch must go on telling.
                    try {
                        if (outcome.ok()) {
                            const OnResult deliver = state->onResult;
                            deliver(outcome.value());
                        } else if (const OnError fail = state->onError) {
                            fail(outcome.failure());
                        } else {
                            logFailure(QStringLiteral("Table watch"), outcome.failure());
                        }
                    } catch (...) {
                        logFailure(QStringLiteral("Table watch listener"),
                                   std::current_exception());
                    }
                } while (state->again && !state->cancelled);
                state->running = false;
            },
            QStringLiteral("Table watch"));
    }

    QPointer<Database> _database;
    TableSet _tables;
    Query _query;
};

}  // namespace kordavel
