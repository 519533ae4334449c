// The push and the change feed against the local back end over loopback: 10,000 outbox rows of
// one table pushed in chunks of 20, then 10,000 server rows read from the change feed in pages of
// 100 into another file. Run by hand, in a Release build, from the source tree's root (the back
// end is started from tests/peers/backend):
//   build-rel/tests/bench/sync_engine_bench [rows] [folder]
// (a folder on tmpfs, such as /dev/shm, leaves the disk's flushes out of the figures)
#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/table_sync_engine.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "tests/bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace kordavel;

namespace {

using kordavel::bench::run;
using kordavel::bench::seconds;

constexpr qint64 kCompany = 1;

class FixedToken : public TokenSource {
  public:
    bool isLoggedIn() const override { return true; }
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override {
        std::optional<QString> fresh = token;
        co_return fresh;
    }
    QString token;
};

// The local back end as a child process; its control paths answered synchronously.
class Peer {
  public:
    bool start() {
        _process.setProgram(QStringLiteral("node"));
        _process.setArguments({QStringLiteral(KORDAVEL_SOURCE_DIR "/tests/peers/backend/server.js"),
                               QStringLiteral("--port"), QStringLiteral("0")});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        if (!_process.waitForStarted(10000)) return false;
        while (_process.waitForReadyRead(20000)) {
            const QByteArray line = _process.readLine().trimmed();
            if (line.startsWith("LISTENING ")) {
                _base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(line.mid(10));
                return true;
            }
        }
        return false;
    }
    ~Peer() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000)) _process.kill();
    }
    QString base() const { return _base; }

    QJsonValue post(const QString& path, const QJsonObject& body) {
        QNetworkRequest request(QUrl(_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply =
            _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
        reply->deleteLater();
        return answer.isObject() ? QJsonValue(answer.object()) : QJsonValue(answer.array());
    }

  private:
    QProcess _process;
    QNetworkAccessManager _network;
    QString _base;
};

QString benchFolder;

struct Device {
    QTemporaryDir folder{benchFolder.isEmpty() ? QDir::tempPath() + QStringLiteral("/sync-XXXXXX")
                                               : benchFolder + QStringLiteral("/sync-XXXXXX")};
    std::unique_ptr<DatabaseServiceImpl> service;
    std::unique_ptr<DeviceBinding> binding;
    std::unique_ptr<TableSyncEngine> engine;

    explicit Device(SyncService& transport) {
        qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
        service = std::make_unique<DatabaseServiceImpl>();
        run(service->database().execute(QStringLiteral("SELECT 1")));
        binding = std::make_unique<DeviceBinding>(*service);
        engine = std::make_unique<TableSyncEngine>(*service, transport);
        run(binding->bind(kCompany));
    }
    ~Device() { run(service->close()); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rows = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
    if (argc > 2) benchFolder = QString::fromLocal8Bit(argv[2]);
    StatementLog::setEnabled(false);
    Peer peer;
    if (!peer.start()) {
        std::fprintf(stderr, "the local back end did not start\n");
        return 1;
    }
    DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(peer.base()));
    Config::forget();
    FixedToken token;
    token.token = peer.post(QStringLiteral("/__control/tokens"),
                            QJsonObject{{QStringLiteral("sub"), QStringLiteral("user-alice")}})
                      .toObject()
                      .value(QStringLiteral("access_token"))
                      .toString();
    HttpClient http(30000);
    SyncServiceImpl rest(token, http);

    // Push: the outbox rows of one table, queued by the change capture.
    Device a(rest);
    run(a.service->database().unitOfWork([rows](SqlSession& s) {
        SqlStatement insert = s.prepare(
            QStringLiteral("INSERT INTO \"Address\" (\"Address1\", \"City\") VALUES (?, ?)"));
        for (int i = 0; i < rows; ++i)
            insert.bind(QStringLiteral("Rue %1").arg(i), QStringLiteral("Alger")).run();
    }));
    QElapsedTimer watch;
    watch.start();
    const qint64 pushed = run(a.engine->pushOutbox(addressSyncConfig(), kCompany));
    const double pushSeconds = seconds(watch);

    // Feed: another device that has read the feed up to before those rows.
    Device b(rest);
    run(b.binding->saveChangeCursor(QStringLiteral("1:0:x")));
    const QString head = run(rest.changesHead(kCompany));
    const QString start = head.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":0:") +
                          head.section(QLatin1Char(':'), 2);
    run(b.binding->saveChangeCursor(start));
    watch.restart();
    const QMap<QString, qint64> fed = run(b.engine->followFeed(kCompany));
    const double feedSeconds = seconds(watch);

    std::printf("push  %lld rows in %.3f s: %.0f rows/s\n", (long long)pushed, pushSeconds,
                double(pushed) / pushSeconds);
    std::printf("feed  %lld rows in %.3f s: %.0f rows/s\n", (long long)fed.value("address"),
                feedSeconds, double(fed.value("address")) / feedSeconds);
    return pushed == rows && fed.value("address") == rows ? 0 : 1;
}
