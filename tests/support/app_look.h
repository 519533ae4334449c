#pragma once

#include "core/helpers/fonts/bundled_fonts.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

namespace kordavel::test {

// The application's own look (the light theme's style sheet and palette, the bundled Cairo at
// the body size) for as long as it lives, the look before it given back at its end: geometry
// measured in tests is then the one a user sees, paddings and text widths included, not the one
// of the bare toolkit and whatever font the test machine falls back to.
class ScopedApplicationLook {
  public:
    ScopedApplicationLook()
        : _sheet(qApp->styleSheet()),
          _palette(QApplication::palette()),
          _font(QApplication::font()),
          _dark(AppColors::isDarkMode()),
          _propagation(QApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles)) {
        fonts::ensureLoaded();
        AppThemeData::apply(false);
    }
    ~ScopedApplicationLook() {
        qApp->setStyleSheet(_sheet);
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
        AppColors::setDarkMode(_dark);
        QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, _propagation);
    }
    ScopedApplicationLook(const ScopedApplicationLook&) = delete;
    ScopedApplicationLook& operator=(const ScopedApplicationLook&) = delete;

  private:
    QString _sheet;
    QPalette _palette;
    QFont _font;
    bool _dark;
    bool _propagation;
};

}  // namespace kordavel::test
