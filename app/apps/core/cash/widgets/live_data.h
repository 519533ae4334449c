#pragma once

#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/screen/record_holder.h"

#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kordavel {

class LoadingHolder;
class StatusBar;

namespace detail {

// Runs a copy of the loader: the copy lives in this frame for as long as the load runs, whatever
// becomes of the view or of its loader meanwhile.
template <typename T>
QCoro::Task<T> runLoader(std::function<QCoro::Task<T>()> loader) {
    co_return co_await loader();
}

}  // namespace detail

// The frame of a cash view: an indicator until the first load ends, then the view of the last
// value; a failure shows its text in the status line ("liveView_error", with Retry) instead of
// the view. A view that the builder hands back again stays shown as it is.
class LiveFrame : public QWidget {
  public:
    explicit LiveFrame(QWidget* parent);
    // Replaces the shown view; the same view stays in place.
    void showView(QWidget* view);
    QWidget* view() const { return _view; }

  protected:
    void bindStatus(LoadingHolder& holder);
    void followHolder(bool failed, bool loaded);

  private:
    QVBoxLayout* _layout;
    QWidget* _placeholder;
    StatusBar* _status = nullptr;
    QWidget* _view = nullptr;
};

// The cash screens' live view: a RecordHolder over the loader, loaded again once a burst of
// writes to any table of the local database has settled (the listener's quiet time), its value
// drawn by the builder; a failure reads as errorText with the cash fallback.
template <typename T>
class LiveData : public LiveFrame {
  public:
    using Loader = std::function<QCoro::Task<T>()>;
    using Builder = std::function<QWidget*(const T&)>;

    LiveData(ScreenServices& services, Loader loader, Builder builder, QVariantList keys = {},
             QWidget* parent = nullptr)
        : LiveData(services.bus, services.database, std::move(loader), std::move(builder),
                   std::move(keys), parent) {}
    LiveData(BusService& bus, DatabaseService& database, Loader loader, Builder builder,
             QVariantList keys = {}, QWidget* parent = nullptr)
        : LiveFrame(parent),
          _holder(new RecordHolder<T>([this] { return detail::runLoader<T>(_loader); },
                                      QStringLiteral("Loading a cash view"), this)),
          _loader(std::move(loader)),
          _builder(std::move(builder)),
          _keys(std::move(keys)) {
        _holder->setFailureKey(kCashFailureKey);
        bindStatus(*_holder);
        QObject::connect(_holder, &LoadingHolder::changed, this, [this] { follow(); });
        _holder->watch(bus, database, {.anyTable = true});
        _holder->load();
    }

    RecordHolder<T>& holder() const { return *_holder; }
    // A new loader or builder alone starts no load: the next one uses them.
    void setLoader(Loader loader) { _loader = std::move(loader); }
    void setBuilder(Builder builder) { _builder = std::move(builder); }
    // Keys that differ from the last ones (in length or by value) load again.
    void setKeys(QVariantList keys) {
        if (keys == _keys) return;
        _keys = std::move(keys);
        reload();
    }
    void reload() { _holder->load(); }
    const std::optional<T>& value() const { return _holder->value(); }
    // The first load ended, well or not.
    bool loaded() const { return _loaded; }
    int runs() const { return _holder->generation(); }
    // Draws the last value again without loading (a filter applied on screen).
    void redraw() {
        if (_holder->value()) showView(_builder(*_holder->value()));
    }

  private:
    void follow() {
        const LoadState& state = _holder->loadState();
        if (!state.loading) _loaded = true;
        if (_holder->revision() != _drawn && _holder->value()) {
            _drawn = _holder->revision();
            showView(_builder(*_holder->value()));
        }
        followHolder(!state.error.isEmpty(), _loaded);
    }

    RecordHolder<T>* _holder;
    Loader _loader;
    Builder _builder;
    QVariantList _keys;
    int _drawn = 0;
    bool _loaded = false;
};

}  // namespace kordavel
