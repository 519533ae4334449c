/*
 * Turns a burst of triggers into one run: the timeout or flush() reaches fire(), which starts a
 * run or, during one, sets _due, and runEnded() then starts the run still owed.
 */
#include "core/helpers/async/debouncer.h"

#include "core/helpers/async/detached.h"

namespace kordavel {

Debouncer::Debouncer(std::chrono::milliseconds interval, Action action, QString context,
                     QObject* parent, int)
    : QObject(parent), _action(std::move(action)), _context(std::move(context)) {
    _timer.setSingleShot(true);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &Debouncer::fire);
}

void Debouncer::trigger() {
    _timer.start();
}

void Debouncer::flush() {
    if (!_timer.isActive()) return;
    _timer.stop();
    fire();
}

void Debouncer::cancel() {
    _timer.stop();
    _due = false;
}

void Debouncer::fire() {
    if (_running) {
        // A flag, not a count: three triggers falling due during one run still owe a single
        // further run.
        _due = true;
        return;
    }
    run();
}

void Debouncer::run() {
    _running = true;
    // The run keeps its own copy of the action, so that its captures outlive the debouncer.
    startDetached(this, Action(_action), _context, [this] { runEnded(); });
}

void Debouncer::runEnded() {
    _running = false;
    emit ran();
    // Read after ran() is emitted, so a directly connected slot that calls cancel() still drops
    // the owed run.
    if (_due) {
        _due = false;
        run();
    }
}

}  // namespace kordavel
