#pragma once

#include "core/components/basics/app_icons.h"

#include <QColor>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

namespace kordavel {

// An icon in a colour of the theme, set now and drawn again whenever the theme changes mode
// (a pixmap keeps the colour it was drawn in).
void keepIcon(QAbstractButton* button, AppIcon icon, std::function<QColor()> colour, int size);
void keepIcon(QAction* action, QWidget* owner, AppIcon icon, std::function<QColor()> colour,
              int size);
// The background of a widget in a colour of the theme, the same way.
void keepBackground(QWidget* widget, std::function<QColor()> colour);

}  // namespace kordavel
