/*
 * Implements UiTimer with QTimer::singleShot, which drops the action when its context object is
 * destroyed, and shares one instance across the process.
 */
#include "core/components/timing/ui_timer.h"

#include <QTimer>

namespace kordavel {

namespace {

class QtUiTimer : public UiTimer {
  public:
    void after(std::chrono::milliseconds delay, QObject* context,
               std::function<void()> action) override {
        QTimer::singleShot(delay, context, std::move(action));
    }
};

}  // namespace

UiTimer& UiTimer::system() {
    static QtUiTimer timer;
    return timer;
}

}  // namespace kordavel
