#pragma once

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"

namespace kordavel {

// A badge painted over a tint of a theme colour: a rounded square (a disc when the radius is half
// its side) of `fill` at `opacity`, and over it its picture, or its text in `ink` (the label's
// own colour when none). The colours are read at every paint, so a change of theme repaints it
// and nothing of them lives in a style sheet.
class TintedBadge : public PlainLabel {
    Q_OBJECT
  public:
    struct Look {
        ColourRole fill;
        double opacity = 0.12;
        int radius = 8;
        ColourRole ink = {};
    };
    TintedBadge(Look look, QSize size, QWidget* parent = nullptr);

    QColor fillColour() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look _look;
};

}  // namespace kordavel
