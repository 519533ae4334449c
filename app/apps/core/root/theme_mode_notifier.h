#pragma once

#include <QObject>
#include <QString>

namespace kordavel {

enum class ThemeMode { system, light, dark };

// The theme-mode state watched by the application root: light, dark or system.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
  public:
    static ThemeModeNotifier& instance();

    ThemeMode mode() const { return _mode; }
    void setMode(ThemeMode mode);
    // "light", "dark" or "system"; anything else (or nothing) is system.
    static ThemeMode fromText(const QString& text);
    // Whether the mode shows dark pages (system: the platform's palette decides).
    static bool isDark(ThemeMode mode);

  signals:
    void modeChanged(ThemeMode mode);

  private:
    ThemeModeNotifier() = default;
    ThemeMode _mode = ThemeMode::system;
};

}  // namespace kordavel
