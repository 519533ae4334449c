#pragma once

#include <QLabel>

namespace kordavel {

// The label of every screen. A QLabel renders its text as markup when the text looks like it,
// and names come from other devices and the marketplace: "<b>X</b> <img src=...>" would show a
// picture read from disk. This one shows its text as it is. A label that shows markup of our
// own says so with setTextFormat(Qt::RichText) and escapes the data it mixes in
// (QString::toHtmlEscaped). scripts/check refuses any other way of making a label in the
// screens and the kit.
class PlainLabel : public QLabel {
  public:
    explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
    }
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
    }
};

}  // namespace kordavel
