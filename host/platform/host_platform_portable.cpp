// The portable platform layer: the toolkit and the window manager do what Windows needs code for.
#ifndef _WIN32

#include "host/platform/host_platform.h"

#include <QGuiApplication>
#include <QPalette>

namespace kordavel::host::platform {

bool AttachToParentConsole() {
    // The standard streams are already those of the starting terminal, if any.
    return true;
}

bool DebuggerPresent() {
    return false;
}

void OpenConsoleForDebugger() {}

void ComInitialize() {}

void ComUninitialize() {}

std::vector<std::string> EntrypointArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(ValidUtf8OrEmpty(argv[i]));
    return arguments;
}

std::optional<bool> SystemPrefersDarkTheme() {
    // The desktop's palette is the only word this system gives on the theme.
    if (!qGuiApp) return std::nullopt;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    return window.lightness() < text.lightness();
}

void SetDarkTitleBar(QWidget*, bool) {
    // The window manager draws the title bar in its own theme.
}

void EnableNonClientDpiScaling(QWidget*) {}

}  // namespace kordavel::host::platform

#endif
