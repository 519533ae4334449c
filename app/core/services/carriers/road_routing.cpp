/*
 * Fetches the driving route between two points and returns its line, length and duration, or none.
 * A call first looks in a process-wide cache, sends one GET on a miss, and lets routeOf check the
 * shape of the answer before a route is built and cached. The cache is shared by every RoadRouting
 * object and its key leaves out the server address, so switching servers does not refresh routes
 * already held.
 */
#include "core/services/carriers/road_routing.h"

#include "core/services/api/http_client.h"
#include "core/services/carriers/carrier_json.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace kordavel {

namespace {

// A function-local static is built on first use, which avoids depending on the initialisation
// order of other globals.
QHash<QString, RoadRoute>& routeCache() {
    static QHash<QString, RoadRoute> routes;
    return routes;
}

// Returns none as soon as a needed part is absent or of another kind, so a route is either
// complete or not given.
std::optional<RoadRoute> routeOf(const HttpResponse& response) {
    if (response.status != 200) return std::nullopt;
    bool json = true;
    const QJsonValue answer = carrier_json::decode(response.body, &json);
    if (!json || !answer.isObject()) return std::nullopt;
    const QJsonObject object = answer.toObject();
    const QJsonArray routes = object.value(QStringLiteral("routes")).toArray();
    // Status 200 is not enough: the body must also say "Ok" exactly and hold at least one route,
    // of which the first is taken.
    if (object.value(QStringLiteral("code")) != QJsonValue(QStringLiteral("Ok")) ||
        routes.isEmpty() || !routes.first().isObject())
        return std::nullopt;
    const QJsonObject first = routes.first().toObject();
    const QJsonValue distance = first.value(QStringLiteral("distance"));
    const QJsonValue duration = first.value(QStringLiteral("duration"));
    const QJsonValue coordinates =
        first.value(QStringLiteral("geometry"))[QStringLiteral("coordinates")];
    if (!distance.isDouble() || !duration.isDouble() || !coordinates.isArray()) return std::nullopt;
    RoadRoute route;
    // GeoJSON puts longitude first while RoadRoute keeps latitude first, so [3.05, 36.75] is
    // stored as (36.75, 3.05). One bad point rejects the whole route rather than leaving a gap in
    // the line.
    for (const QJsonValue& pair : coordinates.toArray()) {
        const QJsonArray lngLat = pair.toArray();
        if (lngLat.size() < 2 || !lngLat[0].isDouble() || !lngLat[1].isDouble())
            return std::nullopt;
        route.points.append({lngLat[1].toDouble(), lngLat[0].toDouble()});
    }
    // The server gives metres and seconds: 12345.6 becomes 12.3456 km, and 754.5 rounds to 755 s.
    route.distanceKm = distance.toDouble() / 1000;
    route.duration = std::llround(duration.toDouble());
    return route;
}

}  // namespace

int RoadRouting::cachedRoutes() {
    return int(routeCache().size());
}

void RoadRouting::forgetCachedRoutes() {
    routeCache().clear();
}

QCoro::Task<std::optional<RoadRoute>> RoadRouting::route(double fromLat, double fromLng,
                                                         double toLat, double toLng) {
    using carrier_json::shortest;
    // The key is directional: A to B and B to A are separate entries, as one-way roads can make
    // them differ.
    const QString key = shortest(fromLat) + u',' + shortest(fromLng) + u';' + shortest(toLat) +
                        u',' + shortest(toLng);
    if (const auto cached = routeCache().constFind(key); cached != routeCache().constEnd())
        co_return *cached;
    QString base = _baseUrl;
    while (base.endsWith(u'/')) base.chop(1);
    // The service expects longitude before latitude, the reverse of the key above and of the
    // parameters.
    const QUrl url(base + QStringLiteral("/route/v1/driving/") + shortest(fromLng) + u',' +
                   shortest(fromLat) + u';' + shortest(toLng) + u',' + shortest(toLat) +
                   QStringLiteral("?overview=full&geometries=geojson"));
    const HttpHeaders headers;
    const QByteArray body;
    HttpResponse response;
    try {
        response = co_await _client.send("GET", url, headers, body, _timeoutMs);
    } catch (const std::exception& error) {
        // No route: the preview falls back to the straight line and a later call tries again.
        Logger::warning(QStringLiteral("No road route: ") + detailOf(error));
        co_return std::nullopt;
    }
    std::optional<RoadRoute> route = routeOf(response);
    if (route) routeCache().insert(key, *route);
    co_return route;
}

}  // namespace kordavel
