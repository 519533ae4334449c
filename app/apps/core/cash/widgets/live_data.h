#pragma once

#include "apps/core/cash/widgets/cash_widgets.h"
#include "core/components/data_change/live_view.h"
#include "core/helpers/async/detached.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

// The cash screens' live view: the loader's value drawn by the builder, loaded again after every
// write to the local database; a failure shows its cash text (errorText with the cash fallback).
template <typename T>
class LiveData : public LiveViewBase {
  public:
    using Loader = std::function<QCoro::Task<T>()>;
    using Builder = std::function<QWidget*(const T&)>;

    LiveData(DatabaseService& database, Loader loader, Builder builder, QVariantList keys = {},
             QWidget* parent = nullptr)
        : LiveViewBase(database, std::move(keys), parent),
          _loader(std::move(loader)),
          _builder(std::move(builder)) {
        run();
    }
    // A new loader or builder alone starts no run: the next run uses them.
    void setLoader(Loader loader) { _loader = std::move(loader); }
    void setBuilder(Builder builder) { _builder = std::move(builder); }
    const std::optional<T>& value() const { return _value; }
    // Draws the last value again without loading (a filter applied on screen).
    void redraw() {
        if (_value) showView(_builder(*_value));
    }

  protected:
    void run() override {
        const int ticket = nextTicket();
        Loader loader = _loader;
        startDetached(
            this, [loader]() -> QCoro::Task<T> { co_return co_await loader(); },
            QStringLiteral("Loading a cash view"),
            [this, ticket](Outcome<T> outcome) {
                if (!current(ticket)) return;
                markLoaded();
                if (!outcome.ok()) {
                    showError(outcome.failure());
                    return;
                }
                _value = std::move(outcome).value();
                showView(_builder(*_value));
            });
    }
    QString failureText(const std::exception_ptr& failure) const override {
        return errorText(failure, QStringLiteral("Cash"), kCashFailureKey);
    }

  private:
    Loader _loader;
    Builder _builder;
    std::optional<T> _value;
};

}  // namespace kordavel
