#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kordavel {

// The 70 named colours a colour option picks from, under whose names variants store them: 14
// hues, each plain then 400, 300, 200 and 100. Grey takes the theme's colours, as they were when
// the table was first used.
class ColorPalette {
  public:
    static const QList<QPair<QString, QColor>>& primaryColors();
    // The first name whose colour is this one; "Unknown" when none is.
    static QString getNameByColor(const QColor& color);
    static std::optional<QColor> getColorByName(const QString& name);
};

}  // namespace kordavel
