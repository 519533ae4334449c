#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kordavel::list_palette {

// The colours of the list page, read from the widget's palette, which the theme sets for light
// and dark: no colour of its own.
inline QColor primary(const QWidget* w) {
    return w->palette().color(QPalette::Highlight);
}
inline QColor tint(const QWidget* w, int alpha) {
    QColor c = primary(w);
    c.setAlpha(alpha);
    return c;
}
inline QColor surface(const QWidget* w) {
    return w->palette().color(QPalette::Base);
}
inline QColor border(const QWidget* w) {
    return w->palette().color(QPalette::Mid);
}
inline QColor textPrimary(const QWidget* w) {
    return w->palette().color(QPalette::Text);
}
inline QColor textSecondary(const QWidget* w) {
    return w->palette().color(QPalette::PlaceholderText);
}
// "rgba(r, g, b, a)" for a style sheet.
inline QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Sets the style sheet only when it differs from the one the widget has: setting one restyles
// the widget and everything under it, which costs more than the rest of a render.
inline void restyle(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace kordavel::list_palette
