/*
 * Drives the full-screen state of the window around a view from the cash state. A small QObject,
 * owned by the caller's owner, holds the window control and the follower that uses it, so both
 * last as long as the detached task's context.
 */
#include "apps/core/cash/till/till_window_control.h"

#include "core/helpers/async/detached.h"
#include "core/services/management/cash/cash_app_state.h"

#include <memory>

namespace kordavel {

namespace {

// Owns the window control and the follower for the life of their owner.
class TillStationWindow : public QObject {
  public:
    TillStationWindow(QWidget* view, QObject* owner)
        : QObject(owner), _control(view), _till(_control) {}
    TillWindow& till() { return _till; }

  private:
    // Must stay declared before _till, which is constructed from it.
    WidgetWindowControl _control;
    TillWindow _till;
};

}  // namespace

QCoro::Task<void> WidgetWindowControl::setFullScreen(bool fullScreen) {
    if (!_view) co_return;
    QWidget* window = _view->window();
    // Only the full-screen bit changes, so a maximised window is still maximised afterwards.
    if (fullScreen)
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    else
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    co_return;
}

void followStationWindow(QWidget* view, CashAppState& state, QObject* owner) {
    auto* follower = new TillStationWindow(view, owner);
    startDetached(follower, follower->till().follow(state), QStringLiteral("Till window"));
}

}  // namespace kordavel
