/*
 * Paints the list's line icons with QPainter and puts them on buttons and labels. Every shape is
 * laid out on a square of 18 units and scaled to the size asked for, so the coordinates below do
 * not depend on pixels. listIcon() paints afresh on each call and keeps nothing; setListIcon()
 * avoids needless painting by storing a description of the last drawing in a property of the
 * widget itself and comparing against it.
 */
#include "core/components/list/list_icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kordavel {

namespace {

// A chevron pointing right (or left) in an 18-unit square.
QPainterPath chevron(bool right, qreal x) {
    QPainterPath path;
    // The tip lies 4 units from the open ends, towards the side the chevron points to.
    const qreal tip = right ? x + 4 : x - 4;
    path.moveTo(x, 4);
    path.lineTo(tip, 9);
    path.lineTo(x, 14);
    return path;
}

}  // namespace

QIcon listIcon(ListIcon icon, const QColor& colour, Qt::LayoutDirection direction, int size) {
    constexpr qreal kRatio = 2;
    // Twice the pixels per side with a device pixel ratio of 2: the icon keeps its logical size
    // but stays sharp on dense screens.
    QPixmap pixmap(QSize(size, size) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 18.0, size / 18.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const bool mirrored = direction == Qt::RightToLeft;
    switch (icon) {
        case ListIcon::search:
            painter.drawEllipse(QPointF(7.5, 7.5), 4.8, 4.8);
            painter.drawLine(QPointF(11, 11), QPointF(15.5, 15.5));
            break;
        case ListIcon::filter: {
            QPainterPath funnel;
            funnel.moveTo(2.5, 3.5);
            funnel.lineTo(15.5, 3.5);
            funnel.lineTo(10.5, 9.5);
            funnel.lineTo(10.5, 14.5);
            funnel.lineTo(7.5, 13);
            funnel.lineTo(7.5, 9.5);
            funnel.closeSubpath();
            painter.drawPath(funnel);
            break;
        }
        case ListIcon::previous:
            // Left to right the chevron opens at 11 with its tip at 7; mirrored it opens at 7 with
            // its tip at 11. Both fill 7 to 11, centred on 9, so mirroring does not shift the
            // icon.
            painter.drawPath(chevron(mirrored, mirrored ? 7 : 11));
            break;
        case ListIcon::next:
            painter.drawPath(chevron(!mirrored, mirrored ? 11 : 7));
            break;
        case ListIcon::first:
            painter.drawPath(chevron(mirrored, mirrored ? 6 : 12));
            // The bar stands on the side the chevron points to: the tip is at 8 and the bar at 5,
            // or mirrored at 10 and 13.
            painter.drawLine(QPointF(mirrored ? 13 : 5, 4), QPointF(mirrored ? 13 : 5, 14));
            break;
        case ListIcon::last:
            painter.drawPath(chevron(!mirrored, mirrored ? 12 : 6));
            painter.drawLine(QPointF(mirrored ? 5 : 13, 4), QPointF(mirrored ? 5 : 13, 14));
            break;
        case ListIcon::close:
            painter.drawLine(QPointF(5, 5), QPointF(13, 13));
            painter.drawLine(QPointF(13, 5), QPointF(5, 13));
            break;
        case ListIcon::sort:
            painter.drawLine(QPointF(6, 3.5), QPointF(6, 14.5));
            painter.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(6, 3.5), QPointF(9, 6.5)}));
            painter.drawLine(QPointF(12, 3.5), QPointF(12, 14.5));
            painter.drawPolyline(
                QPolygonF({QPointF(9, 11.5), QPointF(12, 14.5), QPointF(15, 11.5)}));
            break;
        case ListIcon::select:
            painter.drawRoundedRect(QRectF(2.5, 2.5, 13, 13), 2.5, 2.5);
            painter.drawPolyline(
                QPolygonF({QPointF(5.5, 9.5), QPointF(8, 12), QPointF(12.5, 6.5)}));
            break;
    }
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

namespace {

// Whether the widget shows another drawing than this one (and notes this one).
bool redraw(QWidget* widget, ListIcon icon, const QColor& colour) {
    const QString drawn = QStringLiteral("%1/%2/%3")
                              .arg(int(icon))
                              .arg(colour.name(QColor::HexArgb))
                              .arg(int(widget->layoutDirection()));
    // A widget that never had an icon yields an empty string here, which no key equals, so its
    // first call draws.
    if (widget->property("kordavel_list_icon").toString() == drawn) return false;
    // The key is noted before anything is drawn, so a caller that gets true must set the icon.
    widget->setProperty("kordavel_list_icon", drawn);
    return true;
}

}  // namespace

void setListIcon(QAbstractButton* button, ListIcon icon, const QColor& colour, int size) {
    if (redraw(button, icon, colour))
        button->setIcon(listIcon(icon, colour, button->layoutDirection(), size));
}

void setListIcon(QLabel* label, ListIcon icon, const QColor& colour, int size) {
    if (redraw(label, icon, colour))
        label->setPixmap(listIcon(icon, colour, label->layoutDirection(), size).pixmap(size, size));
}

}  // namespace kordavel
