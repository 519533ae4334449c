/*
 * Sets a widget's style sheet from a function at once, and passes the same step to followThemeMode
 * for later changes.
 */
#include "core/components/theme/kept_sheet.h"

#include "core/components/basics/text_views.h"

#include <QWidget>

namespace kordavel {

void keepStyleSheet(QWidget* widget, std::function<QString()> sheet) {
    auto apply = [widget, sheet = std::move(sheet)] { widget->setStyleSheet(sheet()); };
    apply();
    followThemeMode(widget, apply);
}

}  // namespace kordavel
