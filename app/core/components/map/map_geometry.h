#pragma once

#include <QList>
#include <QPointF>

namespace kordavel {

// A point on the earth, in degrees (WGS 84).
struct GeoPoint {
    double lat = 0;
    double lng = 0;
    bool operator==(const GeoPoint&) const = default;
};

// The web Mercator projection of XYZ tiles (EPSG:3857): world pixels at a zoom, 256 per tile.
namespace mercator {

inline constexpr int kTileSize = 256;
// The latitude beyond which the projection has no square world.
inline constexpr double kMaxLatitude = 85.0511287798066;

// The world's width in pixels at a zoom (fractional zooms allowed).
double worldSize(double zoom);
QPointF toWorld(const GeoPoint& point, double zoom);
GeoPoint fromWorld(const QPointF& world, double zoom);
// The largest zoom, at most `maxZoom`, at which the points fit in a box of that size (no less
// than `minZoom`); the zoom of one point or none is `maxZoom`.
double zoomToFit(const QList<GeoPoint>& points, double width, double height, double minZoom,
                 double maxZoom);
// The point at the middle of the points' box in the projection.
GeoPoint centreOf(const QList<GeoPoint>& points);

}  // namespace mercator

// The geodesic distance in metres on the WGS 84 ellipsoid (Vincenty's inverse formula), rounded
// to whole metres; antipodal points where the formula does not converge give the last iterate.
double vincentyMetres(const GeoPoint& from, const GeoPoint& to);

}  // namespace kordavel
