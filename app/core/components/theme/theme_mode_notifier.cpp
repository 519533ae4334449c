/*
 * Holds the theme mode in force and converts it to and from the text kept in the company context.
 * Reading the context and choosing a mode both go through setMode, which signals real changes
 * only. The system mode is settled by a single reading of the platform's palette.
 */
#include "core/components/theme/theme_mode_notifier.h"

#include "core/services/management/current_context/current_context_service.h"

#include <QGuiApplication>
#include <QPalette>

namespace kordavel {

namespace {

// The platform's palette as the application found it, before the root set the theme's.
bool platformIsDark() {
    // The static fixes the answer at the first call: a window colour of lightness 0 to 127 counts
    // as dark, 128 to 255 as light. Later palette changes have no effect on it.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

}  // namespace

ThemeModeNotifier& ThemeModeNotifier::instance() {
    static ThemeModeNotifier* notifier = new ThemeModeNotifier;
    // Takes the palette reading now, so the first call of instance() has to come before the
    // application sets a palette of its own.
    platformIsDark();
    return *notifier;
}

void ThemeModeNotifier::setMode(ThemeMode mode) {
    if (mode == _mode) return;
    _mode = mode;
    emit modeChanged(mode);
}

void ThemeModeNotifier::startFrom(const CurrentContextService& context) {
    const CompanyContext* stored = context.context();
    setMode(stored ? parse(stored->theme) : ThemeMode::system);
}

QCoro::Task<void> ThemeModeNotifier::set(ThemeMode mode, CurrentContextService& context) {
    // The field itself, not the context's setter, which would start a save of its own.
    if (CompanyContext* stored = context.context()) stored->theme = nameOf(mode);
    // Listeners of modeChanged run here, before the save is started.
    setMode(mode);
    co_await context.save();
}

ThemeMode ThemeModeNotifier::parse(const std::optional<QString>& text) {
    return text ? fromText(*text) : ThemeMode::system;
}

QString ThemeModeNotifier::nameOf(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        case ThemeMode::system:
            break;
    }
    return QStringLiteral("system");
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
