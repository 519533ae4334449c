#pragma once

#include "engine/engine.h"
#include "host/win32_window.h"

#include <memory>

namespace kordavel::host {

// The main window: hosts the engine's view running the application library.
class MiranelWindow : public Win32Window {
  public:
    explicit MiranelWindow(const miranel::Project& project);
    ~MiranelWindow() override;

    miranel::Engine* engine() const { return _controller ? _controller->engine() : nullptr; }

  protected:
    bool HandleWindowMessage(QEvent* event) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

  private:
    miranel::Project _project;
    std::unique_ptr<miranel::ViewController> _controller;
};

}  // namespace kordavel::host
