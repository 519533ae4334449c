/*
 * Paints a rounded tint of fixed size first and its picture or text over it, asking for the
 * colours at each paint.
 */
#include "core/components/basics/tinted_badge.h"

#include "core/helpers/theme/app_colors.h"

#include <QPainter>

namespace kordavel {

TintedBadge::TintedBadge(Look look, QSize size, QWidget* parent)
    : PlainLabel(parent), _look(std::move(look)) {
    setFixedSize(size);
    setAlignment(Qt::AlignCenter);
}

QColor TintedBadge::fillColour() const {
    return _look.fill ? AppColors::withOpacity(_look.fill(), _look.opacity) : QColor();
}

void TintedBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColour());
        painter.drawRoundedRect(QRectF(rect()), _look.radius, _look.radius);
        // With a picture, or with no ink given, the block ends here, so that this painter is
        // destroyed before QLabel opens its own on the same widget.
        if (pixmap().isNull() && _look.ink) {
            painter.setPen(_look.ink());
            painter.setFont(font());
            painter.drawText(rect(), int(alignment()), text());
            return;
        }
    }
    QLabel::paintEvent(event);
}

}  // namespace kordavel
