#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace kordavel {

// What the components wait on before they remove a banner, a toast or a snack bar: Qt's timers
// in the application, a clock the test moves in the tests.
class UiTimer {
  public:
    virtual ~UiTimer() = default;
    // Runs `action` once after `delay`, unless `context` is destroyed first.
    virtual void after(std::chrono::milliseconds delay, QObject* context,
                       std::function<void()> action) = 0;

    // Qt's timers.
    static UiTimer& system();
};

}  // namespace kordavel
