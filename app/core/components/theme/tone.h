#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

// What a text or a button means, coloured by the application's one style sheet in each theme, so
// that a change of theme restyles every toned widget with no code of its own.
enum class Tone { neutral, muted, accent, success, warning, danger, info };

// Gives the widget its tone (the "tone" property the style sheet selects on) and restyles it.
// Neutral removes the tone: the widget takes the theme's plain colours again.
void setTone(QWidget* widget, Tone tone);
// The tone the widget was given; neutral when none.
Tone toneOf(const QWidget* widget);
// The property's value of a tone ("danger"); empty for neutral.
QString toneName(Tone tone);
// The colour the style sheet gives a text of that tone in the current theme, for what is drawn
// rather than styled (a row action's icon); invalid for neutral, which keeps the widget's own.
QColor toneColour(Tone tone);

}  // namespace kordavel
