/*
 * Carries the station's mode over to the main window. follow prepares the window, registers a
 * listener and applies the current mode; later changes reach apply through that listener.
 */
#include "core/services/management/cash/till_window.h"

#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/management/cash/cash_app_state.h"

namespace kordavel {

namespace {

bool wantsFullScreen(const CashAppState& state) {
    const std::optional<CashStation> station = state.station();
    return station && station->mode == StationMode::till;
}

}  // namespace

TillWindow::~TillWindow() {
    // The services may be gone before the window's follower (a test resets them first).
    if (_state && !_stateLifetime.expired()) _state->removeListener(_listener);
}

QCoro::Task<void> TillWindow::follow(CashAppState& state) {
    const Outcome<void> ready = co_await capture(_window.ensureInitialized());
    if (!ready.ok()) {
        logFailure(QStringLiteral("Till window"), ready.failure());
        co_return;
    }
    _state = &state;
    _stateLifetime = state.lifetime();
    _listener = state.addListener([this, &state] {
        startDetached(apply(wantsFullScreen(state)), QStringLiteral("Till window"));
    });
    // Applied after the listener is registered, so a change that comes while this waits is not
    // missed.
    const Outcome<void> first = co_await capture(apply(wantsFullScreen(state)));
    if (!first.ok()) logFailure(QStringLiteral("Till window"), first.failure());
}

QCoro::Task<void> TillWindow::apply(bool fullScreen) {
    // Applications run one at a time; a change that arrives meanwhile is applied after.
    _wanted = fullScreen;
    if (_applying) co_return;
    _applying = true;
    // Reads _wanted again after each wait: if false and then true arrive while true is being
    // applied, the loop ends without another call.
    while (_wanted && _wanted != _applied) {
        const bool next = *_wanted;
        const Outcome<void> done = co_await capture(_window.setFullScreen(next));
        if (!done.ok()) {
            _applying = false;
            // _applied keeps its last successful value, so the next notification tries again.
            _wanted.reset();
            std::rethrow_exception(done.failure());
        }
        _applied = next;
    }
    _applying = false;
}

}  // namespace kordavel
