/*
 * Serves the deployment settings out of one process-wide Cache. A read looks in the Cache, then
 * asks DotEnv, and apart from backendWeb falls back to a built-in default when the key is absent.
 * DotEnv::get throws while nothing is loaded; the slot then stays unset, so a later read tries
 * again. DotEnv calls forget after loading or clearing, so that the next read sees the new values.
 */
#include "core/services/config/config.h"

#include "core/services/config/dot_env.h"

#include <QRegularExpression>

namespace kordavel {

namespace {

struct Cache {
    // The outer optional tells whether the key has been looked up, the inner one whether it was
    // present, so an absent key is remembered too.
    std::optional<std::optional<QString>> backendWeb;
    std::optional<QString> velkarApi, velkarWeb, yalidineApi, yalidineWeb, oidcClientId, oidcIssuer,
        mapTiles, routingServer;
};

Cache& cache() {
    static Cache c;
    return c;
}

QString withoutTrailingSlashes(QString value) {
    // Strips the whole run of slashes at the end: "host/v1//" becomes "host/v1".
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    return value.replace(trailing, QString());
}

// The fallback stands in for a missing key only; a line "KEY=" yields an empty text, not the
// default.
QString valueOr(const QString& key, const char* fallback) {
    return DotEnv::get(key).value_or(QString::fromLatin1(fallback));
}

}  // namespace

std::optional<QString> Config::backendWeb() {
    if (!cache().backendWeb) cache().backendWeb = DotEnv::get(QStringLiteral("backendWeb"));
    return *cache().backendWeb;
}

QString Config::backendServiceEndpoint() {
    return backendWeb().value_or(QString());
}

QString Config::velkarApi() {
    if (!cache().velkarApi)
        cache().velkarApi =
            withoutTrailingSlashes(valueOr(QStringLiteral("velkarApi"), kDefaultVelkarApi));
    return *cache().velkarApi;
}

QString Config::velkarWeb() {
    if (!cache().velkarWeb)
        cache().velkarWeb =
            withoutTrailingSlashes(valueOr(QStringLiteral("velkarWeb"), kDefaultVelkarWeb));
    return *cache().velkarWeb;
}

QString Config::yalidineApi() {
    if (!cache().yalidineApi)
        cache().yalidineApi =
            withoutTrailingSlashes(valueOr(QStringLiteral("yalidineApi"), kDefaultYalidineApi));
    return *cache().yalidineApi;
}

QString Config::yalidineWeb() {
    if (!cache().yalidineWeb)
        cache().yalidineWeb =
            withoutTrailingSlashes(valueOr(QStringLiteral("yalidineWeb"), kDefaultYalidineWeb));
    return *cache().yalidineWeb;
}

QString Config::oidcClientId() {
    if (!cache().oidcClientId)
        cache().oidcClientId = valueOr(QStringLiteral("oidcClientId"), kDefaultOidcClientId);
    return *cache().oidcClientId;
}

QString Config::oidcIssuer() {
    if (!cache().oidcIssuer)
        cache().oidcIssuer = valueOr(QStringLiteral("oidcIssuer"), kDefaultOidcIssuer);
    return *cache().oidcIssuer;
}

QString Config::mapTiles() {
    if (!cache().mapTiles)
        cache().mapTiles =
            withoutTrailingSlashes(valueOr(QStringLiteral("mapTiles"), kDefaultMapTiles));
    return *cache().mapTiles;
}

QString Config::routingServer() {
    if (!cache().routingServer)
        cache().routingServer =
            withoutTrailingSlashes(valueOr(QStringLiteral("routingServer"), kDefaultRoutingServer));
    return *cache().routingServer;
}

void Config::forget() {
    cache() = Cache{};
}

}  // namespace kordavel
