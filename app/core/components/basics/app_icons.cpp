/*
 * Draws the icons with QPainter and hands them out as a pixmap, a QIcon or a small widget. Both
 * appIcon() and IconView get their pictures from appIconPixmap(), which looks in Qt's pixmap cache
 * shared by the application and, on a miss, sets up a transparent pixmap scaled to the drawing
 * grid and lets drawIcon() fill it. A pixmap has its colour baked in: IconView fetches one again
 * at each paint and so follows a change of theme, while a QIcon keeps the colour it was built
 * with. QPixmap and QPixmapCache belong to the GUI thread, so call these functions there.
 */
#include "core/components/basics/app_icons.h"

#include "core/helpers/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace kordavel {

namespace {

// Draws on a 24-unit grid.
void drawIcon(QPainter& p, AppIcon icon, const QColor& colour) {
    // The pen reaches one unit to each side of its path, and its round caps reach one unit past
    // the ends of a line. Keep paths at least one unit inside the 24-unit grid, or the stroke is
    // clipped.
    QPen stroke(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Erases what `draw` paints, back to full transparency, so that the background shows through
    // the hole. This needs a target with an alpha channel and a shape already painted beneath. The
    // save and restore keep the clearing mode, and the pen and brush set inside, from leaking into
    // later drawing.
    auto cut = [&p](const std::function<void()>& draw) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        draw();
        p.restore();
    };
    auto outline = [&] {
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
    };
    // Without a pen a filled shape ends exactly at its coordinates, while an outlined one grows by
    // half the stroke. That is why a solid disc has radius 10 and an outlined circle radius 9: 9 +
    // 1 covers the same space.
    auto solid = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    };
    // Each case sets its pen and brush first, through outline() or solid(), as the painter arrives
    // with its defaults. There is no default branch: a value without a case draws nothing and
    // leaves the pixmap transparent.
    switch (icon) {
        case AppIcon::info:
            solid();
            p.drawEllipse(QPointF(12, 12), 10, 10);
            // The hole has to come after the disc, since clearing works on pixels already there.
            // Black never shows: the clearing mode ignores the brush's colour and uses just the
            // shape.
            cut([&] {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                p.drawRoundedRect(QRectF(11, 10.5, 2, 7), 1, 1);
                p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
            });
            break;
        case AppIcon::infoOutline:
            outline();
            p.drawEllipse(QPointF(12, 12), 9, 9);
            solid();
            p.drawRoundedRect(QRectF(11, 10.5, 2, 6.5), 1, 1);
            p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
            break;
        case AppIcon::error:
            solid();
            p.drawEllipse(QPointF(12, 12), 10, 10);
            cut([&] {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                p.drawRoundedRect(QRectF(11, 6.5, 2, 7.5), 1, 1);
                p.drawEllipse(QPointF(12, 16.8), 1.3, 1.3);
            });
            break;
        case AppIcon::errorOutline:
            outline();
            p.drawEllipse(QPointF(12, 12), 9, 9);
            solid();
            p.drawRoundedRect(QRectF(11, 7, 2, 6.5), 1, 1);
            p.drawEllipse(QPointF(12, 16.3), 1.2, 1.2);
            break;
        case AppIcon::checkCircle:
            solid();
            p.drawEllipse(QPointF(12, 12), 10, 10);
            cut([&] {
                // The cut sets its own pen, a little wider than the common stroke (2.4 against
                // 2.0).
                QPen pen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
            });
            break;
        case AppIcon::check:
            outline();
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7)}));
            break;
        case AppIcon::radioEmpty:
            outline();
            p.drawEllipse(QPointF(12, 12), 9, 9);
            break;
        case AppIcon::close:
            outline();
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case AppIcon::add:
            outline();
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case AppIcon::addPhoto:
            outline();
            p.drawRoundedRect(QRectF(2.5, 8, 16, 12), 2, 2);
            p.drawLine(QPointF(7, 8), QPointF(8.5, 5.5));
            p.drawLine(QPointF(8.5, 5.5), QPointF(12.5, 5.5));
            p.drawLine(QPointF(12.5, 5.5), QPointF(14, 8));
            p.drawEllipse(QPointF(10.5, 14), 3, 3);
            // The plus is centred on (20, 5) with arms of 3 units. Its right arm ends at x = 23
            // and the round cap adds 1, which is just the edge of the grid, so it can't move
            // further right.
            p.drawLine(QPointF(20, 2), QPointF(20, 8));
            p.drawLine(QPointF(17, 5), QPointF(23, 5));
            break;
        case AppIcon::remove: {
            outline();
            p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
            p.drawLine(QPointF(9.5, 4), QPointF(14.5, 4));
            QPainterPath body;
            // The path stays open at the top, where the line drawn at y = 6.5 closes the shape to
            // the eye.
            body.moveTo(6.5, 7);
            body.lineTo(7.5, 20);
            body.lineTo(16.5, 20);
            body.lineTo(17.5, 7);
            p.drawPath(body);
            p.drawLine(QPointF(10.5, 10), QPointF(10.5, 17));
            p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17));
            break;
        }
        case AppIcon::person: {
            solid();
            p.drawEllipse(QPointF(12, 8), 4, 4);
            QPainterPath body;
            body.moveTo(4, 20);
            // The two curves mirror each other about x = 12. Their control points next to (12,
            // 13.5) share its height, so they meet there without a corner; change both sides
            // together.
            body.cubicTo(4, 15, 8, 13.5, 12, 13.5);
            body.cubicTo(16, 13.5, 20, 15, 20, 20);
            body.closeSubpath();
            p.drawPath(body);
            break;
        }
        case AppIcon::storefront:
            outline();
            p.drawRoundedRect(QRectF(3, 4, 18, 5), 1, 1);
            p.drawLine(QPointF(9, 4), QPointF(8, 9));
            p.drawLine(QPointF(15, 4), QPointF(16, 9));
            p.drawRect(QRectF(4.5, 9, 15, 11));
            p.drawRect(QRectF(10, 14, 4, 6));
            break;
        case AppIcon::moreVert:
            solid();
            for (const double y : {5.0, 12.0, 19.0}) p.drawEllipse(QPointF(12, y), 2, 2);
            break;
        case AppIcon::syncProblem: {
            outline();
            // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The
            // arcs run from 30 to 180 and from 210 to 360 degrees, which leaves a gap of 30
            // degrees at the right and at the left.
            p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
            p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
            p.drawPolyline(QPolygonF({QPointF(15.5, 3.5), QPointF(19, 6), QPointF(16, 9)}));
            // This arrowhead is the one above turned half round the centre (12, 12): each point
            // (x, y) becomes (24 - x, 24 - y), as (19, 6) becomes (5, 18).
            p.drawPolyline(QPolygonF({QPointF(8.5, 20.5), QPointF(5, 18), QPointF(8, 15)}));
            solid();
            p.drawRoundedRect(QRectF(11, 7.5, 2, 6), 1, 1);
            p.drawEllipse(QPointF(12, 16), 1.2, 1.2);
            break;
        }
        case AppIcon::receipt: {
            outline();
            QPainterPath paper;
            paper.moveTo(5, 3);
            paper.lineTo(19, 3);
            paper.lineTo(19, 21);
            // Cuts the lower edge into teeth from right to left, each 3.5 wide and 1.5 high. The
            // first goes from (19, 21) up to (17.25, 19.5) and down to (15.5, 21); the fourth ends
            // at x = 19 - 3.5 - 10.5 = 5, right under the starting point, so that closing the path
            // draws a straight left edge. Another number of teeth needs another width: count times
            // width must stay 14.
            for (int i = 0; i < 4; ++i) {
                paper.lineTo(19 - 1.75 - i * 3.5, 19.5);
                paper.lineTo(19 - 3.5 - i * 3.5, 21);
            }
            paper.closeSubpath();
            p.drawPath(paper);
            p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
            p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
            p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
            break;
        }
        case AppIcon::handyman:
            outline();
            // A hammer crossed with a screwdriver.
            p.drawLine(QPointF(5, 19), QPointF(13, 11));
            p.drawPolygon(QPolygonF({QPointF(11, 7), QPointF(15, 3), QPointF(21, 9),
                                     QPointF(17, 13), QPointF(14, 10)}));
            p.drawLine(QPointF(19, 19), QPointF(14, 14));
            p.drawRoundedRect(QRectF(3, 3, 6, 6).translated(0, 0), 1, 1);
            p.drawLine(QPointF(9, 9), QPointF(12, 12));
            break;
        case AppIcon::manufacturing:
            outline();
            // An arm on a base, holding a part.
            p.drawRect(QRectF(3, 18, 10, 3));
            p.drawLine(QPointF(8, 18), QPointF(8, 13));
            p.drawEllipse(QPointF(8, 11.5), 1.6, 1.6);
            p.drawLine(QPointF(9.2, 10.4), QPointF(15, 5));
            p.drawEllipse(QPointF(16, 4.5), 1.6, 1.6);
            p.drawPolyline(QPolygonF({QPointF(17.2, 5.5), QPointF(20, 9), QPointF(18.5, 11)}));
            p.drawPolyline(QPolygonF({QPointF(17.2, 5.5), QPointF(21.5, 7.5)}));
            break;
        case AppIcon::notification: {
            outline();
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 3, 18, 14), 2, 2);
            p.drawPath(bubble);
            p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(5, 21), QPointF(11, 17)}));
            solid();
            p.drawRoundedRect(QRectF(11, 5.5, 2, 6), 1, 1);
            p.drawEllipse(QPointF(12, 14), 1.2, 1.2);
            break;
        }
        case AppIcon::lock:
            outline();
            p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
            // The upper half of an ellipse centred on (12, 9), from (16, 9) over the top to (8,
            // 9). The two short lines carry its ends down to the body at y = 10.5.
            p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
            p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
            p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
            solid();
            p.drawEllipse(QPointF(12, 15.5), 1.5, 1.5);
            break;
        case AppIcon::shield: {
            outline();
            QPainterPath shield;
            shield.moveTo(12, 3);
            shield.lineTo(19.5, 6);
            // The right side runs down to the tip and the next curve comes back up as its mirror
            // image about x = 12, so an edit to one belongs in the other too.
            shield.cubicTo(19.5, 13, 16.5, 18, 12, 21);
            shield.cubicTo(7.5, 18, 4.5, 13, 4.5, 6);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
            break;
        }
        case AppIcon::package:
            outline();
            p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(20, 7), QPointF(20, 17),
                                     QPointF(12, 21), QPointF(4, 17), QPointF(4, 7)}));
            p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 11), QPointF(20, 7)}));
            p.drawLine(QPointF(12, 11), QPointF(12, 21));
            // Joins the middle of the upper left edge, (8, 5), to the middle of the lid's front
            // right edge, (16, 9), so it moves with those corners.
            p.drawLine(QPointF(8, 5), QPointF(16, 9));
            break;
        case AppIcon::truck:
            outline();
            p.drawRect(QRectF(2.5, 6, 11, 10));
            p.drawPolyline(QPolygonF({QPointF(13.5, 9), QPointF(18, 9), QPointF(21.5, 12.5),
                                      QPointF(21.5, 16), QPointF(13.5, 16)}));
            // Only the brush changes here and the outline's pen stays, so each wheel is filled and
            // stroked: its radius is 1.8 + 1 = 2.8 units.
            p.setBrush(colour);
            p.drawEllipse(QPointF(7, 18), 1.8, 1.8);
            p.drawEllipse(QPointF(17.5, 18), 1.8, 1.8);
            break;
        case AppIcon::calendar:
            outline();
            p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
            p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
            p.drawLine(QPointF(8, 3), QPointF(8, 7));
            p.drawLine(QPointF(16, 3), QPointF(16, 7));
            solid();
            for (const double x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, 14.5), 1.2, 1.2);
            break;
        case AppIcon::search:
            outline();
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            // The handle starts about 6.4 units from the lens's centre, inside the ring's stroke,
            // which spans 5 to 7, so the two join without a gap.
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case AppIcon::print:
            outline();
            p.drawRect(QRectF(7, 3.5, 10, 5));
            p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8.5), 2, 2);
            p.drawRect(QRectF(7, 13.5, 10, 7));
            break;
        case AppIcon::download:
            outline();
            p.drawLine(QPointF(12, 4), QPointF(12, 15));
            p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
            p.drawLine(QPointF(5, 20), QPointF(19, 20));
            break;
        case AppIcon::pause:
            solid();
            p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
            p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
            break;
        case AppIcon::play:
            solid();
            p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
            break;
    }
}

}  // namespace

QPixmap appIconPixmap(AppIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    // The side in physical pixels: size 18 at ratio 1.5 gives 27. The lower bound of 1 keeps a
    // size of 0 from making a null pixmap, which can't be painted on.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    // Views ask again on every paint (a cart's rows, a catalogue's tiles): each picture is drawn
    // once and then taken from Qt's pixmap cache.
    const QString key = QStringLiteral("kordavel-icon/%1/%2/%3/%4")
                            .arg(int(icon))
                            .arg(colour.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    // The key holds everything the picture depends on. The colour goes in with its alpha, and size
    // and ratio stay apart: 24 at 1.0 and 12 at 2.0 both have 24 pixels a side, but the pixmaps
    // carry different ratios and so show at different sizes.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap pixmap(side, side);
    // A new pixmap's content is undefined until it is filled. Filling with a transparent colour
    // also gives it the alpha channel that the holes in the solid icons need.
    pixmap.fill(Qt::transparent);
    // Set before the painter starts, so that the painter works in logical pixels and the scale
    // below needs no ratio of its own.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to `size` logical pixels. At size 18 the factor is 0.75, so a stroke
    // of 2 units is 1.5 logical pixels wide, or 3 physical ones at ratio 2.
    p.scale(size / 24.0, size / 24.0);
    drawIcon(p, icon, colour);
    // Painting ends before the pixmap is shared with the cache; otherwise the painter would still
    // be active on it while it is copied.
    p.end();
    // The cache may refuse or later drop the picture when space runs out. The result isn't needed:
    // the caller gets the pixmap either way, and the next miss draws it again.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Carries the picture for ratios 1 and 2, so at size 20 it holds 20 and 40 pixels a side, and Qt
// picks or scales from these. Build the icon again when the theme's colours change.
QIcon appIcon(AppIcon icon, const QColor& colour, int size) {
    QIcon result;
    result.addPixmap(appIconPixmap(icon, colour, size, 1.0));
    result.addPixmap(appIconPixmap(icon, colour, size, 2.0));
    return result;
}

// `colour` must hold a function: it is called at paint without a test, and an empty std::function
// throws.
IconView::IconView(AppIcon icon, int size, std::function<QColor()> colour, QWidget* parent)
    : QWidget(parent), _icon(icon), _size(size), _colour(std::move(colour)) {
    setFixedSize(size, size);
    // Clicks and hovering pass through to the widget beneath, so an icon laid over a button
    // doesn't block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With this widget as the connection's context, the connection ends when the widget is
    // destroyed.
    connect(&AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { update(); });
}

// A repaint is enough, as the widget's size is fixed and the same for every icon.
void IconView::setIcon(AppIcon icon) {
    _icon = icon;
    update();
}

void IconView::setColour(std::function<QColor()> colour) {
    _colour = std::move(colour);
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The ratio is read at each paint, so a window moved to a screen of another density gets a
    // picture made for it.
    p.drawPixmap(0, 0, appIconPixmap(_icon, _colour(), _size, devicePixelRatioF()));
}

}  // namespace kordavel
