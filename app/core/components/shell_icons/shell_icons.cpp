/*
 * Draws the shell's icons as vector strokes on a grid of 24 by 24 units, so one set of coordinates
 * serves every size and colour. drawShellIcon() holds the shapes and expects a painter already
 * scaled to that grid. shellIcon() reaches it through pixmaps, while ShellIconView calls it
 * directly at each repaint, asking for its colour anew.
 */
#include "core/components/shell_icons/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kordavel {

namespace {

// Coordinates run from 0 to 24 with y pointing down. The painter's pen and brush are left changed.
void drawShellIcon(QPainter& p, ShellIcon icon, const QColor& colour) {
    // The width is in grid units and scales with the icon: 2 units are 2 pixels at size 24 and 4
    // at size 48. The round caps also close the corners in lines(), whose segments are drawn
    // separately and so get no joins.
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Filled and without an outline, unlike the other shapes, so the painter's state is saved and
    // put back for the strokes that follow.
    auto dot = [&](qreal x, qreal y, qreal r) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(x, y), r, r);
        p.restore();
    };
    auto lines = [&](std::initializer_list<QLineF> list) {
        for (const QLineF& line : list) p.drawLine(line);
    };
    // There is no default branch: an icon without a case here would draw nothing. Related icons
    // share a case and differ by a detail tested inside it.
    switch (icon) {
        case ShellIcon::dashboard:
            p.drawRoundedRect(QRectF(3, 3, 8, 10), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13, 3, 8, 6), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3, 15, 8, 6), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13, 11, 8, 10), 1.5, 1.5);
            break;
        case ShellIcon::sell: {
            QPainterPath tag;
            tag.moveTo(3, 11);
            tag.lineTo(11, 3);
            tag.lineTo(20, 3);
            tag.lineTo(20, 12);
            tag.lineTo(12, 20);
            tag.closeSubpath();
            p.drawPath(tag);
            dot(16, 7, 1.5);
            break;
        }
        case ShellIcon::addBox:
        case ShellIcon::add:
            // The box is the only difference; the plus is common to both.
            if (icon == ShellIcon::addBox) p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
            lines({{12, 7, 12, 17}, {7, 12, 17, 12}});
            break;
        case ShellIcon::quote:
        case ShellIcon::document:
        case ShellIcon::receipt:
        case ShellIcon::longReceipt: {
            // The long receipt runs from 2 to 22, 20 units high, against 18 for the other three,
            // which run from 3 to 21.
            const qreal top = icon == ShellIcon::longReceipt ? 2 : 3;
            const qreal bottom = icon == ShellIcon::longReceipt ? 22 : 21;
            p.drawRoundedRect(QRectF(5, top, 14, bottom - top), 2, 2);
            lines({{8.5, 8, 15.5, 8}, {8.5, 12, 15.5, 12}, {8.5, 16, 13, 16}});
            // The last text line stops at x = 13, which leaves room for this dot at 16.
            if (icon == ShellIcon::quote) dot(16, 16, 1.4);
            break;
        }
        case ShellIcon::people:
            p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
            // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock, so 0
            // to 180 * 16 is the upper half of the ellipse. The rectangle is 10 high from y = 13,
            // so the shoulders end at its middle, y = 18.
            p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
            p.drawArc(QRectF(14, 14, 8, 7), 0, 180 * 16);
            break;
        case ShellIcon::personAdd:
            p.drawEllipse(QPointF(10, 8), 4, 4);
            p.drawArc(QRectF(3, 14, 14, 10), 0, 180 * 16);
            lines({{19, 7, 19, 13}, {16, 10, 22, 10}});
            break;
        case ShellIcon::coupon:
            p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
            p.drawLine(QLineF(10, 6, 10, 18));
            dot(15, 10, 1.2);
            dot(17, 14, 1.2);
            break;
        case ShellIcon::cart:
            lines({{2, 4, 5, 4}, {5, 4, 8, 15}, {8, 15, 18, 15}, {18, 15, 21, 7}, {21, 7, 6, 7}});
            dot(9, 19, 1.6);
            dot(17, 19, 1.6);
            break;
        case ShellIcon::box:
        case ShellIcon::inventory:
            p.drawRect(QRectF(4, 8, 16, 12));
            p.drawRect(QRectF(3, 4, 18, 4));
            p.drawLine(QLineF(10, 12, 14, 12));
            break;
        case ShellIcon::truck:
            p.drawRect(QRectF(2, 6, 12, 10));
            lines({{14, 9, 18, 9}, {18, 9, 22, 13}, {22, 13, 22, 16}, {22, 16, 14, 16}});
            // With a radius of 1.8 the wheels reach from 16.2 to 19.8, just under the body's lower
            // edge at 16.
            dot(7, 18, 1.8);
            dot(18, 18, 1.8);
            break;
        case ShellIcon::transform:
            lines({{4, 8, 18, 8}, {15, 5, 18, 8}, {18, 8, 15, 11}});
            lines({{20, 16, 6, 16}, {9, 13, 6, 16}, {6, 16, 9, 19}});
            break;
        case ShellIcon::tune:
            // The same three bars as the menu icon; the knobs at different places tell them apart.
            lines({{4, 7, 20, 7}, {4, 12, 20, 12}, {4, 17, 20, 17}});
            dot(9, 7, 2);
            dot(15, 12, 2);
            dot(7, 17, 2);
            break;
        case ShellIcon::accounts:
            lines({{3, 9, 12, 4},
                   {12, 4, 21, 9},
                   {3, 20, 21, 20},
                   {6, 11, 6, 18},
                   {12, 11, 12, 18},
                   {18, 11, 18, 18}});
            break;
        case ShellIcon::payments:
        case ShellIcon::card:
            p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
            // A stripe across the full width makes it a card; a circle in the middle stands for
            // the other icon.
            if (icon == ShellIcon::card)
                p.drawLine(QLineF(2, 10, 22, 10));
            else
                p.drawEllipse(QPointF(12, 12), 3, 3);
            break;
        case ShellIcon::register_:
        case ShellIcon::pointOfSale:
            p.drawRoundedRect(QRectF(4, 10, 16, 10), 2, 2);
            p.drawRect(QRectF(7, 3, 10, 5));
            lines({{8, 14, 10, 14}, {14, 14, 16, 14}, {8, 17, 16, 17}});
            break;
        case ShellIcon::insights:
            lines({{3, 18, 9, 11}, {9, 11, 13, 15}, {13, 15, 21, 6}});
            dot(21, 6, 1.5);
            break;
        case ShellIcon::search:
        case ShellIcon::searchOff:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            // The rim crosses the diagonal at about 10 + 6 * 0.707 = 14.24, so the handle starts
            // just outside it.
            p.drawLine(QLineF(14.5, 14.5, 20, 20));
            // The same corner-to-corner stroke marks the "off" or empty variant of the bell and
            // the cloud.
            if (icon == ShellIcon::searchOff) p.drawLine(QLineF(3, 3, 21, 21));
            break;
        case ShellIcon::menu:
            lines({{4, 7, 20, 7}, {4, 12, 20, 12}, {4, 17, 20, 17}});
            break;
        case ShellIcon::bell:
        case ShellIcon::bellEmpty: {
            QPainterPath bell;
            bell.moveTo(6, 17);
            bell.lineTo(6, 11);
            bell.cubicTo(6, 6, 9, 4, 12, 4);
            bell.cubicTo(15, 4, 18, 6, 18, 11);
            bell.lineTo(18, 17);
            bell.lineTo(20, 18);
            bell.lineTo(4, 18);
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawLine(QLineF(10.5, 21, 13.5, 21));
            if (icon == ShellIcon::bellEmpty) p.drawLine(QLineF(3, 3, 21, 21));
            break;
        }
        case ShellIcon::gear:
            p.drawEllipse(QPointF(12, 12), 3, 3);
            // The outer circle spans 4.5 to 19.5, which is where the four teeth begin; they end at
            // 2 and 22.
            p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
            lines({{12, 2, 12, 4.5}, {12, 19.5, 12, 22}, {2, 12, 4.5, 12}, {19.5, 12, 22, 12}});
            break;
        case ShellIcon::admin:
            p.drawEllipse(QPointF(10, 8), 4, 4);
            p.drawArc(QRectF(3, 14, 14, 10), 0, 180 * 16);
            p.drawRoundedRect(QRectF(15, 12, 7, 7), 1.5, 1.5);
            break;
        case ShellIcon::chevron:
            lines({{9, 6, 15, 12}, {15, 12, 9, 18}});
            break;
        case ShellIcon::phone: {
            QPainterPath phone;
            phone.moveTo(6, 3);
            phone.lineTo(9, 3);
            phone.lineTo(10.5, 8);
            phone.lineTo(8.5, 10);
            phone.cubicTo(10, 13, 11, 14, 14, 15.5);
            phone.lineTo(16, 13.5);
            phone.lineTo(21, 15);
            phone.lineTo(21, 18);
            phone.cubicTo(21, 20, 19, 21, 17, 21);
            phone.cubicTo(10, 20, 4, 14, 3, 7);
            // This last curve ends at the starting point (6, 3), so the outline is closed without
            // closeSubpath().
            phone.cubicTo(3, 5, 4, 3, 6, 3);
            p.drawPath(phone);
            break;
        }
        case ShellIcon::mail:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
            lines({{3.5, 6, 12, 13}, {12, 13, 20.5, 6}});
            break;
        case ShellIcon::check:
            lines({{5, 12.5, 10, 17.5}, {10, 17.5, 19, 7}});
            break;
        case ShellIcon::doubleCheck:
            // The second tick's short stroke is cut down to start at x = 11, so that it does not
            // run through the first tick.
            lines({{2, 12.5, 7, 17.5}, {7, 17.5, 15, 8}, {11, 16.5, 12, 17.5}, {12, 17.5, 21, 8}});
            break;
        case ShellIcon::refresh:
            // Starts at 60 degrees and sweeps 290, ending at 350, which leaves a gap of 70 degrees
            // at the right for the arrow head.
            p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
            lines({{18, 3, 18, 8}, {18, 8, 13, 8}});
            break;
        case ShellIcon::bag:
            p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
            // Only the upper half of the 9-unit-high ellipse is drawn, from y = 3 down to 7.5, so
            // the handle meets the bag's top edge at 8.
            p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
            break;
        case ShellIcon::verified:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            lines({{8, 12, 11, 15}, {11, 15, 16, 9}});
            break;
        case ShellIcon::cloudOff: {
            QPainterPath cloud;
            cloud.moveTo(7, 18);
            cloud.cubicTo(3, 18, 2, 14, 5, 12);
            cloud.cubicTo(5, 7, 11, 5, 14, 8);
            cloud.cubicTo(18, 7, 21, 10, 20, 14);
            cloud.cubicTo(22, 16, 20, 18, 18, 18);
            cloud.closeSubpath();
            p.drawPath(cloud);
            p.drawLine(QLineF(3, 3, 21, 21));
            break;
        }
        case ShellIcon::info:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QLineF(12, 11, 12, 16.5));
            // The dot ends at y = 9, two units above the stem, so the two stay apart even with the
            // stem's round cap.
            dot(12, 7.8, 1.2);
            break;
    }
}

// For size 20 at ratio 2 the pixmap has 40 by 40 pixels but counts as 20 by 20. The scale is 20 /
// 24, so the grid's centre 12 lands at 10, which is pixel 20.
QPixmap shellIconPixmap(ShellIcon icon, const QColor& colour, int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before the painter opens, so that the painter works in logical units and the scale below
    // need not include the ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it must be cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    drawShellIcon(p, icon, colour);
    return pixmap;
}

}  // namespace

// Holds one picture for normal screens and one for double density, from which QIcon picks. The
// colour is fixed in the pixels, so a change of colour needs a new icon.
QIcon shellIcon(ShellIcon icon, const QColor& colour, int size) {
    QIcon out;
    out.addPixmap(shellIconPixmap(icon, colour, size, 1.0));
    out.addPixmap(shellIconPixmap(icon, colour, size, 2.0));
    return out;
}

ShellIconView::ShellIconView(ShellIcon icon, int size, std::function<QColor()> colour,
                             QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size), _colour(std::move(colour)) {
    setFixedSize(size, size);
    // Clicks pass through to the widget below, so the icon can lie on a button without blocking
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The function is kept, not its result, so a colour that changes later shows at the next repaint
// without another call here.
void ShellIconView::setColour(std::function<QColor()> colour) {
    _colour = std::move(colour);
    update();
}

void ShellIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(_size / 24.0, _size / 24.0);
    // Without a colour function the icon takes the palette's text colour.
    drawShellIcon(p, _icon, _colour ? _colour() : palette().color(QPalette::WindowText));
}

}  // namespace kordavel
