#pragma once

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <optional>

namespace kordavel {

class HttpClient;

// Raster XYZ tiles of one map-tile server ("<base>/tile/{z}/{x}/{y}.png", 256 pixels, zoom 0 to
// 19), kept on disk under a folder of the server's host and in memory for the source's life.
// A tile is asked for once at a time; one that failed is asked again 30 s later at the earliest.
class TileSource : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxNativeZoom = 19;
    static constexpr int kTimeoutMs = 15000;
    // Tiles on disk younger than this are not asked for again.
    static constexpr qint64 kFreshForSeconds = 30LL * 24 * 3600;
    static constexpr qint64 kRetryAfterMs = 30000;
    // Every tile request names the application by its reverse-domain identifier.
    static constexpr const char* kUserAgent = "dz.norvane.kordavel";

    TileSource(HttpClient& client, QString baseUrl, QString cacheFolder, QObject* parent = nullptr);
    // The configured server (Config::mapTiles), cached in the application folder's "map_tiles".
    static TileSource* configured(HttpClient& client, QObject* parent);

    // The tile when it is in memory or on disk (a stale one too, while a fresh one is asked
    // for); otherwise none, and it is asked for: tileArrived() follows when it comes.
    std::optional<QPixmap> tile(int z, int x, int y);
    // The file a tile is cached in.
    QString cacheFile(int z, int x, int y) const;
    const QString& baseUrl() const { return _baseUrl; }
    // Requests sent since the source was made.
    int requestsSent() const { return _sent; }
    // Requests not answered yet.
    int requestsInFlight() const { return int(_inFlight.size()); }

  signals:
    void tileArrived();

  private:
    void fetch(int z, int x, int y);

    HttpClient& _client;
    QString _baseUrl;
    QString _folder;
    bool _usable;
    QCache<QString, QPixmap> _memory;
    QSet<QString> _inFlight;
    QHash<QString, qint64> _failedAt;  // milliseconds since the epoch
    int _sent = 0;
};

}  // namespace kordavel
