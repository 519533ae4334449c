#include "apps/core/root/theme_mode_notifier.h"

#include <QGuiApplication>
#include <QPalette>

namespace kordavel {

ThemeModeNotifier& ThemeModeNotifier::instance() {
    static ThemeModeNotifier* notifier = new ThemeModeNotifier;
    return *notifier;
}

void ThemeModeNotifier::setMode(ThemeMode mode) {
    if (mode == _mode) return;
    _mode = mode;
    emit modeChanged(mode);
}

ThemeMode ThemeModeNotifier::fromText(const QString& text) {
    if (text == QLatin1String("light")) return ThemeMode::light;
    if (text == QLatin1String("dark")) return ThemeMode::dark;
    return ThemeMode::system;
}

bool ThemeModeNotifier::isDark(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return false;
        case ThemeMode::dark:
            return true;
        case ThemeMode::system:
            break;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace kordavel
