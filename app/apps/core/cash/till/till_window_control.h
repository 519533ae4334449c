#pragma once

#include "core/services/management/cash/till_window.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kordavel {

class CashAppState;

// The main window as the till needs it: full screen or back to normal. The window is the one that
// holds `view` when the change is asked for.
class WidgetWindowControl : public WindowControl {
  public:
    explicit WidgetWindowControl(QWidget* view) : _view(view) {}
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> setFullScreen(bool fullScreen) override;

  private:
    QPointer<QWidget> _view;
};

// Keeps the window of `view` full screen exactly while this device's station is a till, for as
// long as `owner` lives.
void followStationWindow(QWidget* view, CashAppState& state, QObject* owner);

}  // namespace kordavel
