#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// Deployment settings from the ".env" file. Each value is computed on its first read and kept;
// reading one before the file is loaded fails with the reader's error.
class Config {
  public:
    // Base URL of the back end (REST and the realtime channel); none when the key is absent.
    static std::optional<QString> backendWeb();
    // Prefix of every REST path: backendWeb as text ("" when absent, so calls fail as invalid
    // addresses). Paths start with "/" and are joined by concatenation.
    static QString backendServiceEndpoint();
    // The delivery platform's API and public web bases, every trailing "/" removed.
    static QString velkarApi();
    static QString velkarWeb();
    // The carrier Yalidine's API base (its path is "/v1") and its public tracking page.
    static QString yalidineApi();
    static QString yalidineWeb();
    static QString oidcClientId();
    static QString oidcIssuer();
    // The map-tile server (its tiles under "/tile/{z}/{x}/{y}.png"), every trailing "/" removed.
    static QString mapTiles();
    // The road-routing server (the OSRM route service), every trailing "/" removed.
    static QString routingServer();

    static constexpr const char* kDefaultVelkarApi = "https://api.velkar.dz";
    static constexpr const char* kDefaultVelkarWeb = "https://velkar.dz";
    static constexpr const char* kDefaultYalidineApi = "https://api.yalidine.app/v1";
    static constexpr const char* kDefaultYalidineWeb = "https://yalidine.com/suivre-un-colis";
    static constexpr const char* kDefaultOidcClientId = "kordavel-app";
    static constexpr const char* kDefaultOidcIssuer = "https://id.norvane.dz/realms/kordavel";
    static constexpr const char* kDefaultMapTiles = "https://tiles.norvane.dz";
    static constexpr const char* kDefaultRoutingServer = "https://router.project-osrm.org";

    // Drops the computed values; called when another configuration is loaded.
    static void forget();
};

}  // namespace kordavel
