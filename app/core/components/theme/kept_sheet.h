#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kordavel {

// A widget's own style sheet made from the theme's colours (a tint, a border in a colour role):
// made now and made again at every change of theme, so that it never keeps a colour of the
// other theme. Plain text colours are tones (setTone), not sheets.
void keepStyleSheet(QWidget* widget, std::function<QString()> sheet);

}  // namespace kordavel
