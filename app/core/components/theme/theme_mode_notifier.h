#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kordavel {

class CurrentContextService;

enum class ThemeMode { system, light, dark };

// The theme-mode state watched by the application root: light, dark or system, kept by its name
// in the company context's `theme`.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
  public:
    static ThemeModeNotifier& instance();

    ThemeMode mode() const { return _mode; }
    void setMode(ThemeMode mode);
    // The mode the context names; system without a context or with a name that is no mode.
    void startFrom(const CurrentContextService& context);
    // Puts the mode in force and keeps it in the context, which is saved once and awaited (a
    // failed save is the caller's to show; the mode stays in force).
    QCoro::Task<void> set(ThemeMode mode, CurrentContextService& context);
    // "light", "dark" or "system"; anything else (or nothing) is system.
    static ThemeMode fromText(const QString& text);
    static ThemeMode parse(const std::optional<QString>& text);
    static QString nameOf(ThemeMode mode);
    // Whether the mode shows dark pages (system: the platform's palette decides).
    static bool isDark(ThemeMode mode);

  signals:
    void modeChanged(ThemeMode mode);

  private:
    ThemeModeNotifier() = default;
    ThemeMode _mode = ThemeMode::system;
};

}  // namespace kordavel
