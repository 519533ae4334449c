#include "core/services/management/cash/till_window.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/management/cash/cash_app_state.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kordavel {

namespace {

bool wantsFullScreen(const CashAppState& state) {
    const std::optional<CashStation> station = state.station();
    return station && station->mode == StationMode::till;
}

void setFullScreenState(QWidget* window, bool fullScreen) {
    const Qt::WindowStates state = window->windowState();
    window->setWindowState(fullScreen ? state | Qt::WindowFullScreen
                                      : state & ~Qt::WindowFullScreen);
}

// Calls `shown` at the window's first Show event, then goes.
class ShowWatch : public QObject {
  public:
    ShowWatch(QWidget* window, std::function<void()> shown)
        : QObject(window), _shown(std::move(shown)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && _shown) {
            std::exchange(_shown, {})();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> _shown;
};

}  // namespace

QCoro::Task<void> ViewWindowControl::ensureInitialized() {
    if (!_view) throw AppException(QStringLiteral("The application's window is gone."));
    co_return;
}

QCoro::Task<void> ViewWindowControl::setFullScreen(bool fullScreen) {
    if (!_view) throw AppException(QStringLiteral("The application's window is gone."));
    QWidget* window = _view->window();
    if (window->isVisible()) {
        _onShow.reset();
        setFullScreenState(window, fullScreen);
        co_return;
    }
    _onShow = fullScreen;
    if (!_showWatch) {
        _showWatch = new ShowWatch(window, [this, target = QPointer<QWidget>(window)] {
            // After the show that the event belongs to, which sets its own state first.
            QTimer::singleShot(0, target, [this, target] {
                if (target && _onShow) setFullScreenState(target, *std::exchange(_onShow, {}));
            });
        });
    }
    co_return;
}

QCoro::Task<void> TillWindow::follow(CashAppState& state) {
    const Outcome<void> ready = co_await capture(_window.ensureInitialized());
    if (!ready.ok()) {
        logFailure(QStringLiteral("Till window"), ready.failure());
        co_return;
    }
    state.addListener([this, &state] {
        startDetached(apply(wantsFullScreen(state)), QStringLiteral("Till window"));
    });
    const Outcome<void> first = co_await capture(apply(wantsFullScreen(state)));
    if (!first.ok()) logFailure(QStringLiteral("Till window"), first.failure());
}

QCoro::Task<void> TillWindow::apply(bool fullScreen) {
    // Applications run one at a time; a change that arrives meanwhile is applied after.
    _wanted = fullScreen;
    if (_applying) co_return;
    _applying = true;
    while (_wanted && _wanted != _applied) {
        const bool next = *_wanted;
        const Outcome<void> done = co_await capture(_window.setFullScreen(next));
        if (!done.ok()) {
            _applying = false;
            _wanted.reset();
            std::rethrow_exception(done.failure());
        }
        _applied = next;
    }
    _applying = false;
}

}  // namespace kordavel
