#pragma once

#include "core/components/basics/text_views.h"

#include <QWidget>

class QVariantAnimation;

namespace kordavel {

// A circular progress indicator: an arc that turns while it is shown.
class BusyIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit BusyIndicator(int size = 24, ColourRole colour = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(_size, _size); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int _size;
    ColourRole _colour;
    QVariantAnimation* _turn;
    qreal _angle = 0;
};

}  // namespace kordavel
