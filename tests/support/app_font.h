#pragma once

#include "core/helpers/fonts/bundled_fonts.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QApplication>
#include <QFont>

namespace kordavel::test {

// The application's own text font (the bundled Cairo at the body size) for as long as it lives,
// the font before it given back at its end: geometry measured in tests is then the one a user
// sees, not the one of whatever font the test machine falls back to.
class ScopedApplicationFont {
  public:
    ScopedApplicationFont() : _before(QApplication::font()) {
        fonts::ensureLoaded();
        QApplication::setFont(AppFonts::font(AppFonts::kBodySize));
    }
    ~ScopedApplicationFont() { QApplication::setFont(_before); }
    ScopedApplicationFont(const ScopedApplicationFont&) = delete;
    ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

  private:
    QFont _before;
};

}  // namespace kordavel::test
