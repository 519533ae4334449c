/*
 * Draws a slippy map from a camera, which is a centre and a whole zoom, and turns mouse, wheel and
 * key events into moves of that camera. Painting and hit testing both go through topLeftWorld(),
 * so a tap and a drawn point agree on where things are. setCamera(), zoomAround() and panBy()
 * change the camera; they drop the remembered fit, schedule a repaint and emit cameraChanged().
 * Painting asks the tile source for the tiles in view, which starts their download, and the
 * arrival of a tile repaints the view.
 */
#include "core/components/map/map_view.h"

#include "core/components/map/tile_source.h"
#include "core/helpers/theme/app_colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kordavel {

namespace {

// A press that moves less than this is a tap.
constexpr double kMapTapSlop = 6;

// The role is called at paint time and not stored as a colour, so a role that starts to answer
// another colour shows it at the next repaint.
QColor mapColourOf(const ColourRole& role, const QColor& fallback) {
    return role ? role() : fallback;
}

}  // namespace

MapView::MapView(TileSource& tiles, QWidget* parent) : QWidget(parent), _tiles(tiles) {
    setObjectName(QStringLiteral("mapView"));
    setAccessibleName(QString::fromLatin1(kAttribution));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Qt then leaves the background alone before a paint; this holds because paintTiles() first
    // fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The signal doesn't say which tile came, so the whole view is repainted and paintTiles() asks
    // again for what it needs.
    connect(&_tiles, &TileSource::tileArrived, this, qOverload<>(&QWidget::update));
}

// Takes a sum of Gesture bits. The event handlers read the bits at each event, so only the focus
// policy and the cursor need setting here.
void MapView::setGestures(int gestures) {
    _gestures = gestures;
    setFocusPolicy(gestures & keys ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(gestures & tap ? Qt::CrossCursor : Qt::ArrowCursor);
}

// An explicit camera ends the pending fit, or the next resize would move the view back to the
// fitted points. The latitude is clamped because the projection grows without bound towards the
// poles.
void MapView::setCamera(const GeoPoint& centre, int zoom) {
    _pendingFit.reset();
    _centre = {std::clamp(centre.lat, -mercator::kMaxLatitude, mercator::kMaxLatitude), centre.lng};
    _zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    update();
    emit cameraChanged();
}

// An empty list changes nothing, and an earlier fit stays pending.
void MapView::fitPoints(const QList<GeoPoint>& points, int padding) {
    if (points.isEmpty()) return;
    const double width = this->width() - 2.0 * padding;
    const double height = this->height() - 2.0 * padding;
    // One point has no extent to fit, and zoomToFit() would answer its upper limit of 18, so a
    // single point gets 16.
    const double zoom =
        points.size() == 1 ? 16.0 : mercator::zoomToFit(points, width, height, kMinZoom, 18);
    // The cast rounds down: a fit at 14.8 becomes 14, where the points still have room, while 15
    // would push some out. The call must come before _pendingFit is stored, since setCamera()
    // clears it.
    setCamera(mercator::centreOf(points), static_cast<int>(zoom));
    // Fitted again at every new size until the user moves the camera.
    _pendingFit = qMakePair(points, padding);
}

// The size may have been provisional when fitPoints() was called, so the fit is repeated once the
// widget is shown.
void MapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refit();
}

void MapView::refit() {
    if (!_pendingFit) return;
    // This has to be a copy: fitPoints() reaches setCamera(), which resets _pendingFit while the
    // points are still needed to store it again.
    const auto [points, padding] = *_pendingFit;
    fitPoints(points, padding);
}

void MapView::setCornerRadius(int radius) {
    _radius = radius;
    // With rounded corners the clip leaves pixels unpainted, so Qt must fill in what lies behind
    // them; only a square view may claim to be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, radius == 0);
    update();
}

void MapView::setLines(QList<MapLine> lines) {
    _lines = std::move(lines);
    update();
}

void MapView::setMarkers(QList<MapMarker> markers) {
    _markers = std::move(markers);
    update();
}

// The view's top left corner in world pixels at the current zoom. In an 800 by 600 view centred on
// world pixel (1000, 900) it is (600, 600). Near the world's edge it can be negative, which
// paintTiles() allows for.
QPointF MapView::topLeftWorld() const {
    return mercator::toWorld(_centre, _zoom) - QPointF(width() / 2.0, height() / 2.0);
}

QPointF MapView::positionOf(const GeoPoint& point) const {
    return mercator::toWorld(point, _zoom) - topLeftWorld();
}

GeoPoint MapView::pointAt(const QPointF& position) const {
    return mercator::fromWorld(topLeftWorld() + position, _zoom);
}

// The zoom is clamped before the comparison, so a step beyond either limit ends here without a
// signal and without dropping the pending fit.
void MapView::zoomAround(int zoom, const QPointF& anchor) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == _zoom) return;
    _pendingFit.reset();
    // The point under the anchor stays under it.
    const GeoPoint under = pointAt(anchor);
    // The point under the anchor was read at the old zoom, so this assignment can't move up.
    _zoom = zoom;
    // The centre is placed back from the anchored point by the anchor's distance from the middle.
    // In a 400 by 300 view with the anchor at (300, 150) the offset is (100, 0), so the new centre
    // lies 100 pixels left of that point.
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    _centre = mercator::fromWorld(mercator::toWorld(under, _zoom) - offset, _zoom);
    update();
    emit cameraChanged();
}

// The delta is how far the picture moves, so the centre goes the opposite way.
void MapView::panBy(const QPointF& delta) {
    _pendingFit.reset();
    const double size = mercator::worldSize(_zoom);
    QPointF world = mercator::toWorld(_centre, _zoom) - delta;
    // The world ends at the top and bottom, so the centre is held there; sideways it may run on
    // and is brought back below.
    world.setY(std::clamp(world.y(), 0.0, size));
    _centre = mercator::fromWorld(world, _zoom);
    // Crossing the date line keeps the longitude within -180 to 180: 181 becomes -179. One turn is
    // enough for moves shorter than the world's width.
    if (_centre.lng < -180) _centre.lng += 360;
    if (_centre.lng > 180) _centre.lng -= 360;
    update();
    emit cameraChanged();
}

void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refit();
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.setClipPath(clip);
    }
    paintTiles(painter);
    for (const MapLine& line : _lines) paintLine(painter, line);
    // Two passes over the markers keep pins above circles wherever they stand in the list; within
    // a kind, the later marker covers the earlier.
    for (const MapMarker& marker : _markers)
        if (marker.kind == MapMarker::Kind::circle) paintMarker(painter, marker);
    for (const MapMarker& marker : _markers)
        if (marker.kind == MapMarker::Kind::pin) paintMarker(painter, marker);
    // Drawn last, so that no line or marker covers the attribution.
    paintAttribution(painter);
}

void MapView::paintTiles(QPainter& painter) {
    painter.fillRect(rect(), AppColors::surfaceMuted());
    // Beyond the deepest native level the tiles of that level are enlarged: at zoom 21 the level
    // is 19, the scale 4 and a tile covers 1024 pixels.
    const int level = std::min(_zoom, TileSource::kMaxNativeZoom);
    const double scale = std::pow(2.0, _zoom - level);
    const double tile = mercator::kTileSize * scale;
    const int count = 1 << level;
    const QPointF origin = topLeftWorld();
    // Floor and not a plain cast, which rounds towards zero: an origin at -10 lies in column -1,
    // and a cast would give 0 and leave a gap at the left edge.
    const int firstX = static_cast<int>(std::floor(origin.x() / tile));
    const int firstY = static_cast<int>(std::floor(origin.y() / tile));
    const int lastX = static_cast<int>(std::floor((origin.x() + width()) / tile));
    const int lastY = static_cast<int>(std::floor((origin.y() + height()) / tile));
    painter.save();
    painter.setPen(QPen(AppColors::border(), 1));
    // Rows outside the world have no tiles and keep the background colour; columns are left
    // unbounded because the world repeats sideways.
    for (int ty = std::max(firstY, 0); ty <= std::min(lastY, count - 1); ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            // The remainder of a negative number is negative in C++, hence the added count: with 4
            // columns, column -1 gives -1 + 4 = 3, the easternmost tile.
            const int wrapped = ((tx % count) + count) % count;
            // Uses the unwrapped column, so a repeated tile lands in its own place beside the
            // others.
            const QRectF target(tx * tile - origin.x(), ty * tile - origin.y(), tile, tile);
            const std::optional<QPixmap> pixmap = _tiles.tile(level, wrapped, ty);
            if (pixmap)
                painter.drawPixmap(target, *pixmap, QRectF(pixmap->rect()));
            else
                painter.drawRect(target);
        }
    }
    painter.restore();
}

void MapView::paintLine(QPainter& painter, const MapLine& line) {
    if (line.points.size() < 2) return;
    QPolygonF polygon;
    for (const GeoPoint& point : line.points) polygon << positionOf(point);
    painter.save();
    painter.setOpacity(line.opacity);
    // The border is a wider stroke under the line: width 5 with a border of 2 is drawn 9 wide,
    // leaving 2 on either side. The opacity applies to each stroke, so a translucent line lets its
    // border shine through.
    if (line.borderWidth > 0) {
        QPen border(mapColourOf(line.border, AppColors::white()),
                    line.width + 2 * line.borderWidth);
        border.setCapStyle(Qt::RoundCap);
        border.setJoinStyle(Qt::RoundJoin);
        painter.setPen(border);
        painter.drawPolyline(polygon);
    }
    QPen pen(mapColourOf(line.colour, AppColors::primary()), line.width);
    // Round caps would lengthen every dash by half a width at both ends and eat up the gaps.
    pen.setCapStyle(line.dash > 0 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (line.dash > 0) pen.setDashPattern({line.dash / line.width, line.gap / line.width});
    painter.setPen(pen);
    painter.drawPolyline(polygon);
    painter.restore();
}

void MapView::paintMarker(QPainter& painter, const MapMarker& marker) {
    const QPointF at = positionOf(marker.at);
    const QColor fill = mapColourOf(marker.fill, AppColors::danger());
    painter.save();
    if (marker.kind == MapMarker::Kind::pin) {
        // A teardrop whose tip is the point: a head of 0.6 of the height over a point.
        const double r = marker.size * 0.3;
        // At size 44 the radius is 13.2 and the head's centre lies 28.6 above the tip, so the pin
        // rises 41.8 in all.
        const QPointF head(at.x(), at.y() - marker.size * 0.65);
        const QRectF circle(head.x() - r, head.y() - r, 2 * r, 2 * r);
        QPainterPath path;
        path.moveTo(at);
        // The left side meets the head 30 degrees below its horizontal, which is 210 degrees as Qt
        // counts them, where the arc below begins.
        path.lineTo(head.x() - r * std::cos(std::numbers::pi / 6),
                    head.y() + r * std::sin(std::numbers::pi / 6));
        // The negative sweep runs clockwise over the top from 210 to -30 degrees, the mirrored
        // spot on the right, and closing the path draws the side back to the tip.
        path.arcTo(circle, 210, -240);
        path.closeSubpath();
        painter.setPen(QPen(AppColors::withOpacity(AppColors::black(), 0.35), 1));
        painter.setBrush(fill);
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::white());
        painter.drawEllipse(head, r * 0.4, r * 0.4);
    } else {
        painter.setPen(QPen(AppColors::white(), 2));
        painter.setBrush(fill);
        painter.drawEllipse(at, marker.size, marker.size);
        // Letters and the scooter sit on a filled circle: white, as text on the primary colour.
        const QColor ink = mapColourOf(marker.letterColour, AppColors::white());
        // The scooter wins when a marker has a letter too.
        if (marker.scooter) {
            // A scooter: two wheels, a deck and a handle bar.
            const double u = marker.size / 7.0;
            // Lengths are in sevenths of the radius. The wheels reach furthest, about 4.4 units
            // from the centre, so the drawing stays inside the circle.
            painter.setPen(QPen(ink, std::max(1.5, u * 0.7), Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at + QPointF(-2.5 * u, 2 * u), 1.2 * u, 1.2 * u);
            painter.drawEllipse(at + QPointF(2.5 * u, 2 * u), 1.2 * u, 1.2 * u);
            painter.drawLine(at + QPointF(-2.5 * u, 2 * u), at + QPointF(1.5 * u, 1 * u));
            painter.drawLine(at + QPointF(1.5 * u, 1 * u), at + QPointF(2.5 * u, 2 * u));
            painter.drawLine(at + QPointF(1.5 * u, 1 * u), at + QPointF(1 * u, -3 * u));
            painter.drawLine(at + QPointF(0, -3 * u), at + QPointF(2 * u, -3 * u));
        } else if (!marker.letter.isEmpty()) {
            QFont font = painter.font();
            font.setPointSizeF(12);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QRectF(at.x() - marker.size, at.y() - marker.size, 2 * marker.size,
                                    2 * marker.size),
                             Qt::AlignCenter, marker.letter);
        }
    }
    painter.restore();
}

void MapView::paintAttribution(QPainter& painter) {
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QString text = QString::fromLatin1(kAttribution);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    const QRect box(width() - size.width(), height() - size.height(), size.width(), size.height());
    painter.fillRect(box, AppColors::withOpacity(AppColors::white(), 0.75));
    painter.setPen(AppColors::withOpacity(AppColors::black(), 0.8));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

// _pressedAt marks that a press is under way and is where the tap distance is measured from.
void MapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressedAt = event->position();
    _lastDrag = event->position();
    _dragging = false;
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressedAt || !(_gestures & drag)) return QWidget::mouseMoveEvent(event);
    // Once the distance is reached the press stays a drag, even if the pointer returns to its
    // start.
    if (!_dragging && QLineF(*_pressedAt, event->position()).length() >= kMapTapSlop) {
        _dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (_dragging) {
        // _lastDrag still holds the press position at the first pan, so the map catches up on the
        // distance held back until then.
        panBy(event->position() - _lastDrag);
        _lastDrag = event->position();
    }
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressedAt) return QWidget::mouseReleaseEvent(event);
    const bool wasDrag = _dragging;
    // The press is cleared before tapped() is emitted, so a slot that opens a window leaves no
    // half-finished press behind.
    _pressedAt.reset();
    _dragging = false;
    setCursor(_gestures & tap ? Qt::CrossCursor : Qt::ArrowCursor);
    if (!wasDrag && (_gestures & tap)) emit tapped(pointAt(event->position()));
    event->accept();
}

// When this zoom is off, Qt's default handler treats the second press as an ordinary one, so quick
// taps still count.
void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!(_gestures & doubleClickZoom)) return QWidget::mouseDoubleClickEvent(event);
    zoomAround(_zoom + 1, event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent* event) {
    if (!(_gestures & wheelZoom)) return QWidget::wheelEvent(event);
    // Qt reports 120 for a usual wheel notch: 240 gives two steps, and 60 gives none by integer
    // division.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) zoomAround(_zoom + steps, event->position());
    // Accepted even without a step, so that a scrolling parent doesn't move under the map.
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent* event) {
    if (!(_gestures & keys)) return QWidget::keyPressEvent(event);
    constexpr double step = 64;
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
        case Qt::Key_Left:
            // The arrow moves the camera its own way, so the picture shifts the opposite way: Left
            // pushes it right.
            panBy({step, 0});
            break;
        case Qt::Key_Right:
            panBy({-step, 0});
            break;
        case Qt::Key_Up:
            panBy({0, step});
            break;
        case Qt::Key_Down:
            panBy({0, -step});
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAround(_zoom + 1, middle);
            break;
        case Qt::Key_Minus:
            zoomAround(_zoom - 1, middle);
            break;
        default:
            // Other keys go to the base class, which lets the parent widget have them.
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

}  // namespace kordavel
