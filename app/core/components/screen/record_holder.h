#pragma once

#include "core/components/data_change/data_change_listener.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/load_state.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kordavel {

class BusService;
class DatabaseService;

namespace detail {

// Runs one fetch and keeps its failure in the outcome, so that it is logged once, by errorText,
// with the holder's context. A plain function: its parameters live in its frame.
template <typename T>
QCoro::Task<Outcome<T>> fetchCaptured(std::function<QCoro::Task<T>()> fetch) {
    QCoro::Task<T> task = fetch();
    Outcome<T> outcome = co_await capture(std::move(task));
    co_return outcome;
}

}  // namespace detail

// The state holder of a page that shows one record (or one value computed from the data): the
// value of the last fetch that ended well, and its load state. Each load takes the next
// generation; an answer that a newer load has overtaken is dropped, whatever order they end in.
// A fetch runs detached and owned by the holder: nothing of its end runs once the holder is gone,
// and the fetch itself must not reach the holder (give it the services and the arguments). A
// failure ends as `errorText(failure, context)`, the value shown before stays, and the loading
// flag is cleared whatever happened. `watch` reloads after a burst of matching data changes.
template <typename T>
class RecordHolder : public LoadingHolder {
  public:
    using Fetch = std::function<QCoro::Task<T>()>;

    RecordHolder(Fetch fetch, QString context, QObject* parent = nullptr)
        : LoadingHolder(parent), _fetch(std::move(fetch)), _context(std::move(context)) {}

    const std::optional<T>& value() const { return _value; }
    bool hasValue() const { return _value.has_value(); }
    const QString& context() const { return _context; }
    // How many loads were started; the answer of any but the last is dropped.
    int generation() const { return _generation; }
    // Operations started with `perform` and not yet ended.
    bool busy() const override { return _busy > 0; }
    DataChangeListener* listener() const { return _listener; }
    // How many values were put in place (by a load or setValue): a view redraws when it moves.
    int revision() const { return _revision; }
    // An area with a fallback text of its own for a failure without a key (errorText's third
    // argument: "cash.err.unexpected").
    void setFailureKey(QString key) { _failureKey = std::move(key); }

    void load() {
        const int generation = ++_generation;
        replaceLoadState({true, loadState().error});
        startDetached(this, detail::fetchCaptured<T>(_fetch), _context,
                      [this, generation](Outcome<Outcome<T>>&& ended) {
                          if (generation != _generation) return;
                          if (!ended.ok()) {
                              replaceLoadState({false, failureText(ended.failure())});
                              return;
                          }
                          Outcome<T> outcome = std::move(ended).value();
                          if (!outcome.ok()) {
                              replaceLoadState({false, failureText(outcome.failure())});
                              return;
                          }
                          _value = std::move(outcome).value();
                          ++_revision;
                          // The value changed even when the state reads the same.
                          if (loadState() == LoadState{false, QString()})
                              emit changed();
                          else
                              replaceLoadState({false, QString()});
                      });
    }
    void reload() { load(); }
    void retry() override { load(); }
    // A new fetch (other arguments: another record, other keys), loaded at once.
    void setFetch(Fetch fetch) {
        _fetch = std::move(fetch);
        load();
    }
    // Puts a value in place (the answer of a save), as a load that ended would; a load in flight
    // is overtaken.
    void setValue(T value) {
        ++_generation;
        _value = std::move(value);
        ++_revision;
        if (loadState() == LoadState{false, QString()})
            emit changed();
        else
            replaceLoadState({false, QString()});
    }

    // Reloads after a burst of the changes named (sync keys, table names, or any table), for as
    // long as the holder lives. A second call replaces the first watch.
    DataChangeListener* watch(BusService& bus, DatabaseService& database,
                              DataChangeListener::Watched watched,
                              std::chrono::milliseconds quiet = DataChangeListener::kQuiet) {
        delete _listener;
        _listener = new DataChangeListener(
            bus, database, std::move(watched), [this] { load(); }, this, quiet);
        return _listener;
    }

    // Runs an operation of the page (a save, a removal) owned by the holder: `busy` while it
    // runs, cleared whatever happened; when it ends, `then` gets its outcome unless the holder is
    // gone. The failure is logged by startDetached; turn it into text with `failureText`.
    template <typename R, typename Then>
    void perform(std::function<QCoro::Task<R>()> operation, Then then) {
        perform<R>(std::move(operation), _context, std::move(then));
    }
    // The same, logged under the operation's own context.
    template <typename R, typename Then>
    void perform(std::function<QCoro::Task<R>()> operation, QString context, Then then) {
        ++_busy;
        emit changed();
        startDetached(this, std::move(operation), std::move(context),
                      [this, then = std::move(then)](Outcome<R>&& ended) mutable {
                          --_busy;
                          emit changed();
                          then(std::move(ended));
                      });
    }
    // The text of a failure under the holder's context (the detail goes to the log).
    QString failureText(const std::exception_ptr& failure) const {
        return _failureKey.isEmpty() ? errorText(failure, _context)
                                     : errorText(failure, _context, _failureKey);
    }

  private:
    Fetch _fetch;
    QString _context;
    std::optional<T> _value;
    QString _failureKey;
    int _generation = 0;
    int _revision = 0;
    int _busy = 0;
    DataChangeListener* _listener = nullptr;
};

}  // namespace kordavel
