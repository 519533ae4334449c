#pragma once

#include <QFont>

class QWidget;

namespace kordavel {

// Text sizes are given as at the design's base size of 14: a design 14 is the application's
// default font size, a design 12 is 12/14 of it. On phone widths the root scales every text by
// the width (textScale); elsewhere the scale is 1, so desktop texts follow the system's font.
namespace design_font {

constexpr double kBasePoints = 14;

// The scale in force (1 unless the root set another) and its change, which re-applies the sizes
// of every widget below `root` given through `apply`.
double textScale();
void setTextScale(double scale, QWidget* root);

// The application font at that design size and weight, times the scale in force.
QFont font(double designPoints, int weight = QFont::Normal);
// Gives the widget that font and keeps the design size on it, so that a change of scale
// re-applies it.
void apply(QWidget* widget, double designPoints, int weight = QFont::Normal);

}  // namespace design_font

}  // namespace kordavel
