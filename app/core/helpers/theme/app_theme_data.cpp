#include "core/helpers/theme/app_theme_data.h"

#include <QColor>

namespace kordavel {

namespace {
bool& darkMode() {
    static bool dark = false;
    return dark;
}

QPalette palette(const QColor& window, const QColor& base, const QColor& text, const QColor& button,
                 const QColor& highlight) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, text.lighter(150));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    return p;
}
}  // namespace

QPalette AppThemeData::lightThemeData() {
    return palette(QColor(0xf5, 0xf6, 0xf8), QColor(Qt::white), QColor(0x1f, 0x23, 0x28),
                   QColor(0xe8, 0xea, 0xee), QColor(0x1e, 0x6f, 0xd9));
}

QPalette AppThemeData::darkThemeData() {
    return palette(QColor(0x1b, 0x1d, 0x21), QColor(0x24, 0x27, 0x2c), QColor(0xe6, 0xe8, 0xeb),
                   QColor(0x2e, 0x32, 0x38), QColor(0x4c, 0x8d, 0xf0));
}

bool AppColors::isDarkMode() {
    return darkMode();
}
void AppColors::setDarkMode(bool dark) {
    darkMode() = dark;
}

}  // namespace kordavel
