#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class CashAppState;

// The platform's control of the main window.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    virtual QCoro::Task<void> ensureInitialized() = 0;
    virtual QCoro::Task<void> setFullScreen(bool fullScreen) = 0;
};

// Keeps the main window full screen exactly while the station is in till mode (no station row
// counts as administration). It asks the window only for a change from what it applied last; the
// first application always asks, so the window's state is known from then on.
class TillWindow {
  public:
    explicit TillWindow(WindowControl& window) : _window(window) {}
    // Stops following the state it follows.
    ~TillWindow();
    TillWindow(const TillWindow&) = delete;
    TillWindow& operator=(const TillWindow&) = delete;

    // Follows the state for the rest of the process. Failures are logged, never thrown: one of
    // the start leaves the window as it is, one of an application is dropped.
    QCoro::Task<void> follow(CashAppState& state);

    std::optional<bool> applied() const { return _applied; }

  private:
    QCoro::Task<void> apply(bool fullScreen);

    WindowControl& _window;
    CashAppState* _state = nullptr;
    std::weak_ptr<const void> _stateLifetime;
    int _listener = -1;
    std::optional<bool> _applied;
    bool _applying = false;
    std::optional<bool> _wanted;
};

}  // namespace kordavel
