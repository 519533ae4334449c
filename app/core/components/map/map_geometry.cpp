/*
 * Converts between geographic points and pixels of a Mercator world map, finds the zoom and centre
 * that frame a set of points, and measures distances over the ellipsoid. The map helpers share one
 * square world whose side is worldSize(zoom); framing works at zoom 0, since proportions are the
 * same at every zoom. The distance is computed from the angles alone and does not use the
 * projection.
 */
#include "core/components/map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kordavel {

namespace mercator {

// The side doubles with each zoom level: four times the tile size at zoom 2. Fractional zooms work
// too.
double worldSize(double zoom) {
    return kTileSize * std::pow(2.0, zoom);
}

// The origin is the top left corner and y grows southwards: latitude 0, longitude 0 lands in the
// exact middle of the square.
QPointF toWorld(const GeoPoint& point, double zoom) {
    const double size = worldSize(zoom);
    // Towards the poles the tangent and 1/cos grow without bound, so the latitude is held within
    // the map's limit first.
    const double lat = std::clamp(point.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (point.lng + 180.0) / 360.0 * size;
    const double y =
        (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

// Undoes toWorld at the same zoom, except that a latitude clamped there comes back as the limit.
GeoPoint fromWorld(const QPointF& world, double zoom) {
    const double size = worldSize(zoom);
    const double lng = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lng};
}

double zoomToFit(const QList<GeoPoint>& points, double width, double height, double minZoom,
                 double maxZoom) {
    // Fewer than two points have no span to fit, and a view without size cannot be fitted, so the
    // closest zoom is the answer.
    if (points.size() < 2 || width <= 0 || height <= 0) return maxZoom;
    // Coordinates are taken as fractions of the world, 0 to 1, so these reversed limits give way
    // to the first point.
    double minX = 1, maxX = 0, minY = 1, maxY = 0;
    for (const GeoPoint& point : points) {
        const QPointF p = toWorld(point, 0);
        minX = std::min(minX, p.x() / kTileSize);
        maxX = std::max(maxX, p.x() / kTileSize);
        minY = std::min(minY, p.y() / kTileSize);
        maxY = std::max(maxY, p.y() / kTileSize);
    }
    // Points on one meridian or parallel have no span on that axis; the tiny minimum avoids
    // dividing by zero and leaves the other axis or maxZoom to decide.
    const double spanX = std::max(maxX - minX, 1e-12);
    const double spanY = std::max(maxY - minY, 1e-12);
    // At zoom z the span covers span * 256 * 2^z pixels.
    const double zx = std::log2(width / (spanX * kTileSize));
    const double zy = std::log2(height / (spanY * kTileSize));
    // The tighter axis decides, rounded down so that nothing is cut off: half the world in 1000
    // pixels gives log2(1000 / 128) = 2.97, so zoom 2, where it takes 512 pixels; zoom 3 would
    // need 1024.
    return std::clamp(std::floor(std::min(zx, zy)), minZoom, maxZoom);
}

// The middle of the box on the map, not the mean of the points: a cluster at one end does not pull
// it over. No points give a default GeoPoint.
GeoPoint centreOf(const QList<GeoPoint>& points) {
    if (points.isEmpty()) return {};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const GeoPoint& point : points) {
        const QPointF p = toWorld(point, 0);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return fromWorld(QPointF((minX + maxX) / 2, (minY + maxY) / 2), 0);
}

}  // namespace mercator

// Vincenty's iterative inverse method, with the result rounded to whole metres, so points less
// than half a metre apart give 0.
double vincentyMetres(const GeoPoint& from, const GeoPoint& to) {
    constexpr double a = 6378137.0;
    constexpr double f = 1 / 298.257223563;
    constexpr double b = (1 - f) * a;
    constexpr double rad = std::numbers::pi / 180;
    const double L = (to.lng - from.lng) * rad;
    const double U1 = std::atan((1 - f) * std::tan(from.lat * rad));
    const double U2 = std::atan((1 - f) * std::tan(to.lat * rad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L;
    double sinSigma = 0, cosSigma = 1, sigma = 0, cos2Alpha = 1, cos2SigmaM = 0;
    // Refines lambda, starting from the plain longitude difference, until a pass moves it by less
    // than 1e-12 radians. The cap guarantees an end where it settles slowly, as for nearly
    // opposite points.
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::sqrt(std::pow(cosU2 * sinLambda, 2) +
                             std::pow(cosU1 * sinU2 - sinU1 * cosU2 * cosLambda, 2));
        // Leaving here also keeps sinSigma from being a zero divisor below.
        if (sinSigma == 0) return 0;  // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // cos2Alpha is 0 for a line along the equator, where the division has no meaning and the
        // term is taken as 0.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        const double previous = lambda;
        lambda =
            L + (1 - C) * f * sinAlpha *
                    (sigma + C * sinSigma *
                                 (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) < 1e-12) break;
    }
    // The correction series uses the values of the last pass, which is why they are declared
    // outside the loop.
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                               (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return std::round(b * A * (sigma - deltaSigma));
}

}  // namespace kordavel
