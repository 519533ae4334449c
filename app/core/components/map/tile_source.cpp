/*
 * Answers map tiles at once from memory or disk and downloads in the background what is absent or
 * stale. tile() never waits: it returns what it has and calls fetch(), which drops the request if
 * the tile is already under way or failed recently. A finished download goes into memory, then to
 * disk, and then tileArrived() tells the view to ask again. The memory, the requests in flight and
 * the failures share the same key.
 */
#include "core/components/map/tile_source.h"

#include "core/helpers/async/detached.h"
#include "core/services/api/http_client.h"
#include "core/services/config/config.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace kordavel {

namespace {

// The slashes keep keys distinct: without them 1/11/1 and 11/1/1 would be the same.
QString tileKey(int z, int x, int y) {
    return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
}

// One folder a server, so that two servers' tiles never mix.
QString tileServerFolder(const QString& baseUrl) {
    const QUrl url(baseUrl);
    QString name =
        url.host() + (url.port() > 0 ? QStringLiteral("_%1").arg(url.port()) : QString());
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'_' && c != u'-') c = u'_';
    return name.isEmpty() ? QStringLiteral("tiles") : name;
}

struct TileAnswer {
    bool ok = false;
    QByteArray png;
    QString error;
};

// The URL is taken by value because the coroutine outlives the caller's variable; the client is a
// reference and must outlive the request. Standard exceptions become an error text in the answer.
QCoro::Task<TileAnswer> downloadTile(HttpClient& client, QUrl url) {
    TileAnswer answer;
    try {
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("User-Agent"), QByteArray(TileSource::kUserAgent)});
        headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/png")});
        const HttpResponse response =
            co_await client.send("GET", url, headers, QByteArray(), TileSource::kTimeoutMs);
        if (response.status != 200) {
            answer.error = QStringLiteral("status %1").arg(response.status);
            co_return answer;
        }
        answer.ok = true;
        answer.png = response.body;
    } catch (const std::exception& error) {
        answer.error = QString::fromUtf8(error.what());
    }
    co_return answer;
}

}  // namespace

// _folder and _usable are computed from the member _baseUrl, since the parameter has been moved
// from; _baseUrl must stay declared before them. Each tile counts as one in the memory cache, so
// it holds 256.
TileSource::TileSource(HttpClient& client, QString baseUrl, QString cacheFolder, QObject* parent)
    : QObject(parent),
      _client(client),
      _baseUrl(std::move(baseUrl)),
      _folder(cacheFolder + u'/' + tileServerFolder(_baseUrl)),
      _usable(isSecureChannel(QUrl(_baseUrl))),
      _memory(256) {
    // Without a usable address tiles already on disk are still served, but fetch() sends nothing.
    if (!_usable)
        Logger::warning(QStringLiteral("Map tiles: the server address is not https: %1")
                            .arg(QUrl(_baseUrl).toDisplayString(QUrl::RemoveUserInfo)));
}

TileSource* TileSource::configured(HttpClient& client, QObject* parent) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/map_tiles");
    return new TileSource(client, Config::mapTiles(), folder, parent);
}

QString TileSource::cacheFile(int z, int x, int y) const {
    return QStringLiteral("%1/%2/%3/%4.png").arg(_folder).arg(z).arg(x).arg(y);
}

std::optional<QPixmap> TileSource::tile(int z, int x, int y) {
    const QString key = tileKey(z, x, y);
    // A copy is returned because a later insert may evict the cached object; QPixmap shares its
    // data, so this is cheap.
    if (const QPixmap* kept = _memory.object(key)) return *kept;
    std::optional<QPixmap> found;
    const QFileInfo file(cacheFile(z, x, y));
    bool fresh = false;
    if (file.exists()) {
        QPixmap pixmap;
        if (pixmap.load(file.filePath(), "PNG")) {
            found = pixmap;
            fresh = file.lastModified().secsTo(QDateTime::currentDateTime()) < kFreshForSeconds;
            // A stale tile stays out of memory: a memory hit returns before the age is looked at,
            // so it would not be asked for again while kept there.
            if (fresh) _memory.insert(key, new QPixmap(pixmap));
        }
    }
    if (!fresh) fetch(z, x, y);
    return found;
}

void TileSource::fetch(int z, int x, int y) {
    if (!_usable) return;
    const QString key = tileKey(z, x, y);
    if (_inFlight.contains(key)) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto failed = _failedAt.constFind(key);
    // No timer retries a failure. A tile that failed 10 seconds ago is skipped, and the first
    // tile() call after 30 seconds sends it again.
    if (failed != _failedAt.cend() && now - *failed < kRetryAfterMs) return;
    _inFlight.insert(key);
    ++_sent;
    const QUrl url(QStringLiteral("%1/tile/%2/%3/%4.png").arg(_baseUrl).arg(z).arg(x).arg(y));
    const QString file = cacheFile(z, x, y);
    startDetached(
        this, downloadTile(_client, url), QStringLiteral("Map tile"),
        [this, key, file](Outcome<TileAnswer> outcome) {
            _inFlight.remove(key);
            QPixmap pixmap;
            // An answer with status 200 that doesn't decode as PNG counts as a failure too; its
            // error text is empty, which the log line words as not a PNG.
            const bool ok = outcome.ok() && outcome.value().ok &&
                            pixmap.loadFromData(outcome.value().png, "PNG");
            if (!ok) {
                _failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
                const QString why =
                    outcome.ok() ? outcome.value().error : QStringLiteral("no answer");
                Logger::warning(QStringLiteral("Map tile %1 not loaded: %2")
                                    .arg(key, why.isEmpty() ? QStringLiteral("not a PNG") : why));
                return;
            }
            _failedAt.remove(key);
            _memory.insert(key, new QPixmap(pixmap));
            QDir().mkpath(QFileInfo(file).path());
            // QSaveFile replaces the target only on commit, so tile() doesn't meet a half-written
            // file.
            QSaveFile saved(file);
            if (saved.open(QIODevice::WriteOnly)) {
                saved.write(outcome.value().png);
                if (!saved.commit())
                    Logger::warning(QStringLiteral("Map tile %1 not kept on disk").arg(key));
            }
            // Comes after the insert into memory, so a slot that calls tile() directly finds the
            // new picture.
            emit tileArrived();
        });
}

}  // namespace kordavel
