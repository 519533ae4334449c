/*
 * Holds the shared theme mode and answers whether a mode is dark, the system mode by a palette
 * lightness that is read once and then kept.
 */
#include "apps/core/root/theme_mode_notifier.h"

#include <QGuiApplication>
#include <QPalette>

namespace kordavel {

namespace {

// The platform's palette as the application found it, before the root set the theme's.
bool platformIsDark() {
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

}  // namespace

ThemeModeNotifier& ThemeModeNotifier::instance() {
    static ThemeModeNotifier* notifier = new ThemeModeNotifier;
    // Reads the palette now, so the kept answer dates from the first instance() call at the
    // latest; that call must come before the theme's palette is set, or the system mode would
    // report the theme.
    platformIsDark();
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
    return platformIsDark();
}

}  // namespace kordavel
