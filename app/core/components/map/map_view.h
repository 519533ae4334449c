#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/map/map_geometry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kordavel {

class TileSource;

// What the map draws over its tiles, in this order: lines, circle markers, then pins.
struct MapLine {
    QList<GeoPoint> points{};
    ColourRole colour{};
    double width = 3;
    // A border of another colour under the line (none when 0).
    double borderWidth = 0;
    ColourRole border = {};
    double opacity = 1;
    // Drawn and left-out lengths of a broken line, in pixels; 0 draws it whole.
    double dash = 0;
    double gap = 0;
};

struct MapMarker {
    enum class Kind {
        pin,     // a location pin whose tip is at the point
        circle,  // a filled circle centred on the point, with a letter or a scooter
    };
    GeoPoint at{};
    Kind kind = Kind::pin;
    ColourRole fill{};
    // Pins: the icon's height; circles: the radius.
    int size = 44;
    QString letter = {};
    ColourRole letterColour = {};
    bool scooter = false;
};

// A slippy map of XYZ tiles: tiles from its source (deeper than the server's zoom, its deepest
// tiles scaled), lines, markers and the tile server's attribution. A press and release without
// moving is a tap; dragging pans and the wheel zooms, when allowed.
class MapView : public QWidget {
    Q_OBJECT
  public:
    enum Gesture {
        noGesture = 0,
        drag = 1,
        wheelZoom = 2,
        tap = 4,
        doubleClickZoom = 8,
        keys = 16,
        allGestures = drag | wheelZoom | tap | doubleClickZoom | keys,
    };
    static constexpr int kMaxZoom = 21;
    static constexpr int kMinZoom = 1;
    static constexpr const char* kAttribution = "OpenStreetMap contributors";

    MapView(TileSource& tiles, QWidget* parent = nullptr);

    void setGestures(int gestures);
    int gestures() const { return _gestures; }
    // The camera: its centre and its (whole) zoom.
    void setCamera(const GeoPoint& centre, int zoom);
    GeoPoint centre() const { return _centre; }
    int zoom() const { return _zoom; }
    // Centres and zooms so that every point lies at least `padding` pixels inside the view;
    // done again at the first size when the view has none yet.
    void fitPoints(const QList<GeoPoint>& points, int padding);

    // Rounded corners show what lies behind the map.
    void setCornerRadius(int radius);

    void setLines(QList<MapLine> lines);
    void setMarkers(QList<MapMarker> markers);
    const QList<MapLine>& lines() const { return _lines; }
    const QList<MapMarker>& markers() const { return _markers; }

    // Where a point is drawn in the view, and the point under a position of the view.
    QPointF positionOf(const GeoPoint& point) const;
    GeoPoint pointAt(const QPointF& position) const;
    TileSource& tiles() const { return _tiles; }

    QSize sizeHint() const override { return {400, 300}; }
    QSize minimumSizeHint() const override { return {80, 60}; }

  signals:
    void tapped(GeoPoint point);
    void cameraChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void refit();
    QPointF topLeftWorld() const;
    void zoomAround(int zoom, const QPointF& anchor);
    void panBy(const QPointF& delta);
    void paintTiles(QPainter& painter);
    void paintLine(QPainter& painter, const MapLine& line);
    void paintMarker(QPainter& painter, const MapMarker& marker);
    void paintAttribution(QPainter& painter);

    TileSource& _tiles;
    int _gestures = allGestures;
    int _radius = 0;
    GeoPoint _centre{36.7538, 3.0588};
    int _zoom = 11;
    QList<MapLine> _lines;
    QList<MapMarker> _markers;
    std::optional<QPair<QList<GeoPoint>, int>> _pendingFit;
    std::optional<QPointF> _pressedAt;
    QPointF _lastDrag;
    bool _dragging = false;
};

}  // namespace kordavel
