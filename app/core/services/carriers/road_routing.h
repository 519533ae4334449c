#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class HttpClient;

struct RoadRoute {
    QList<QPair<double, double>> points;  // (latitude, longitude), in route order
    double distanceKm = 0;
    qint64 duration = 0;  // seconds
};

// The road between two points from a server of the OSRM route service (version 1, driving).
// Successful routes are kept for the life of the process; any failure is none, never cached.
class RoadRouting {
  public:
    static constexpr const char* kPublicServer = "https://router.project-osrm.org";
    static constexpr int kTimeoutMs = 15000;

    RoadRouting(QString baseUrl, HttpClient& client, int timeoutMs = kTimeoutMs)
        : _baseUrl(std::move(baseUrl)), _client(client), _timeoutMs(timeoutMs) {}

    QCoro::Task<std::optional<RoadRoute>> route(double fromLat, double fromLng, double toLat,
                                                double toLng);

    // How many routes the process cache holds, and emptying it (for tests).
    static int cachedRoutes();
    static void forgetCachedRoutes();

  private:
    QString _baseUrl;
    HttpClient& _client;
    int _timeoutMs;
};

}  // namespace kordavel
