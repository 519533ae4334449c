// The push and the change feed against the local back end over loopback, each beside a minimal
// client that sends the same request bodies in the same chunks and does nothing else (no
// database: it only sends each body and reads each answer).
//
// Push: 10,000 outbox rows of one table, in chunks of 20. The engine pushes them from a fresh
// file; the client posts the very bodies the engine's chunks make (read from a copy of that
// file). Each side pushes into a company of its own, new each round, so that the back end does
// the same work for both.
// Feed: 10,000 changes, in pages of 100, read into a fresh file by the engine and read (page
// after page, each answer parsed for its next cursor) by the client.
//
// Rounds alternate which side goes first; medians and interquartile spreads are reported, with
// the machine's load. Run by hand, in a Release build, from the source tree's root (the back end
// is started from tests/peers/backend):
//   build-release/tests/bench/sync_engine_bench [rounds] [folder] [rows] [journal mode] [chunks]
// (a folder on tmpfs, such as /dev/shm, leaves the disk's flushes out of the figures; the journal
// mode, "wal" or "delete", replaces the one the application opens its file with; chunks, the
// push chunks whose answers share a commit, replaces the table's own)
#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/push/outbox_push.h"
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
#include <QUrlQuery>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

using kordavel::bench::quartiles;
using kordavel::bench::run;
using kordavel::bench::seconds;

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

    QJsonValue post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        QNetworkRequest request(QUrl(_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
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
QString journalMode;

// One device: a fresh file in a folder of its own.
struct Device {
    QTemporaryDir folder{(benchFolder.isEmpty() ? QDir::tempPath() : benchFolder) +
                         QStringLiteral("/sync-XXXXXX")};
    std::unique_ptr<DatabaseServiceImpl> service;
    std::unique_ptr<DeviceBinding> binding;
    std::unique_ptr<TableSyncEngine> engine;

    Device(SyncService& transport, qint64 company) {
        qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
        service = std::make_unique<DatabaseServiceImpl>();
        AppDatabase& db = service->database();
        run(db.execute(QStringLiteral("SELECT 1")));
        if (!journalMode.isEmpty())
            run(db.select(QStringLiteral("PRAGMA journal_mode = ") + journalMode));
        binding = std::make_unique<DeviceBinding>(*service);
        engine = std::make_unique<TableSyncEngine>(*service, transport);
        run(binding->bind(company));
    }
    ~Device() { run(service->close()); }

    QString mode() {
        return run(service->database().select(QStringLiteral("PRAGMA journal_mode")))
            .value(0)
            .at(0)
            .toString();
    }
    void addAddresses(int rows) {
        run(service->database().unitOfWork([rows](SqlSession& s) {
            SqlStatement insert = s.prepare(
                QStringLiteral("INSERT INTO \"Address\" (\"Address1\", \"City\") VALUES (?, ?)"));
            for (int i = 0; i < rows; ++i)
                insert.bind(QStringLiteral("Rue %1").arg(i), QStringLiteral("Alger")).run();
        }));
    }
    // The records of the engine's chunks, claimed and then released again.
    QList<QList<QJsonObject>> chunks() {
        const QString device = run(binding->deviceId());
        QList<QList<QJsonObject>> records;
        run(service->database().unitOfWork([&records, &device](SqlSession& s) {
            qint64 after = 0;
            for (;;) {
                const QList<outbox_push::Chunk> batch =
                    outbox_push::claimChunks(s, addressSyncConfig(), after, device, 1);
                if (batch.isEmpty()) break;
                records.append(batch.first().wires);
                after = batch.first().lastId;
            }
            outbox_push::releaseClaims(s);
        }));
        return records;
    }
};

// The client's side: the bare requests, each answer parsed.
class MinimalClient {
  public:
    MinimalClient(HttpClient& http, QString base, QString token)
        : _http(http), _base(std::move(base)), _token("Bearer " + token.toUtf8()) {}

    qint64 push(const QList<QByteArray>& bodies) {
        const QUrl url(_base + QStringLiteral("/sync/push"));
        qint64 accepted = 0;
        for (const QByteArray& body : bodies) {
            const HttpResponse answer = run(_http.send("POST", url, headers(), body));
            for (const QJsonValue result : QJsonDocument::fromJson(answer.body).array())
                accepted += result.toObject().contains(QStringLiteral("id"));
        }
        return accepted;
    }
    qint64 feed(qint64 company, QString after) {
        qint64 changes = 0;
        for (;;) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("company_id"), QString::number(company));
            query.addQueryItem(QStringLiteral("after"),
                               QString::fromLatin1(QUrl::toPercentEncoding(after)));
            query.addQueryItem(QStringLiteral("limit"),
                               QString::number(SyncService::kFeedPageSize));
            QUrl url(_base + QStringLiteral("/sync/changes"));
            url.setQuery(query);
            const HttpResponse answer = run(_http.send("GET", url, headers()));
            const QJsonObject page = QJsonDocument::fromJson(answer.body).object();
            changes += page.value(QStringLiteral("changes")).toArray().size();
            after = page.value(QStringLiteral("next")).toString();
            if (!page.value(QStringLiteral("has_more")).toBool()) return changes;
        }
    }

  private:
    HttpHeaders headers() const {
        return {{QByteArray("Content-Type"), QByteArray("application/json")},
                {QByteArray("Authorization"), _token}};
    }

    HttpClient& _http;
    QString _base;
    QByteArray _token;
};

void report(const char* what, int rows, const std::vector<double>& engine,
            const std::vector<double>& client) {
    const bench::Quartiles e = quartiles(engine);
    const bench::Quartiles c = quartiles(client);
    std::printf(
        "  %-5s engine %7.0f rows/s (%6.3f s, spread %4.1f %%)  client %7.0f rows/s "
        "(%6.3f s, spread %4.1f %%)  time per row %.2fx\n",
        what, rows / e.median, e.median, e.spread() * 100, rows / c.median, c.median,
        c.spread() * 100, e.median / c.median);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    if (argc > 2) benchFolder = QString::fromLocal8Bit(argv[2]);
    const int rows = argc > 3 ? std::max(100, atoi(argv[3])) : 10000;
    if (argc > 4) journalMode = QString::fromLocal8Bit(argv[4]);
    SyncTableConfig pushed = addressSyncConfig();
    if (argc > 5) pushed.chunksPerCommit = std::max(1, atoi(argv[5]));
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
    HttpClient http(60000);
    SyncServiceImpl rest(token, http);
    MinimalClient client(http, peer.base(), token.token);
    int companies = 0;
    const auto newCompany = [&] {
        return peer
            .post(QStringLiteral("/companies"),
                  QJsonObject{{QStringLiteral("company_name"),
                               QStringLiteral("Bench %1").arg(++companies)}},
                  token.token)
            .toObject()
            .value(QStringLiteral("id"))
            .toInteger();
    };
    const std::string loadBefore = bench::loadAverage();

    // The feed both sides read: the rows of one push, from the cursor before them.
    const qint64 fedCompany = newCompany();
    QString feedStart;
    QString mode;
    {
        Device source(rest, fedCompany);
        mode = source.mode();
        source.addAddresses(rows);
        const QString head = run(rest.changesHead(fedCompany));
        feedStart = head.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":0:") +
                    head.section(QLatin1Char(':'), 2);
        if (run(source.engine->pushOutbox(addressSyncConfig(), fedCompany)) != rows) return 1;
    }

    std::vector<double> enginePush, clientPush, engineFeed, clientFeed;
    bool whole = true;
    for (int r = 0; r < rounds; ++r) {
        // Push. Each side pushes into a new company; the client's bodies are the engine's.
        const std::function<void()> push[2] = {
            [&] {
                const qint64 company = newCompany();
                Device device(rest, company);
                device.addAddresses(rows);
                QElapsedTimer watch;
                watch.start();
                const qint64 sent = run(device.engine->pushOutbox(pushed, company));
                enginePush.push_back(seconds(watch));
                whole = whole && sent == rows;
            },
            [&] {
                const qint64 company = newCompany();
                QList<QByteArray> bodies;
                {
                    Device device(rest, company);
                    device.addAddresses(rows);
                    const QString id = run(device.binding->deviceId());
                    const std::optional<qint64> epoch = run(device.binding->dataEpoch());
                    for (const QList<QJsonObject>& chunk : device.chunks())
                        bodies.append(
                            QJsonDocument(SyncServiceImpl::pushBody(company, id, epoch, chunk,
                                                                    QStringLiteral("address")))
                                .toJson(QJsonDocument::Compact));
                }
                QElapsedTimer watch;
                watch.start();
                const qint64 sent = client.push(bodies);
                clientPush.push_back(seconds(watch));
                whole = whole && sent == rows;
            },
        };
        // Feed: the engine into a fresh file, the client through the same pages.
        const std::function<void()> feed[2] = {
            [&] {
                Device device(rest, fedCompany);
                run(device.binding->saveChangeCursor(feedStart));
                QElapsedTimer watch;
                watch.start();
                const QMap<QString, qint64> fed = run(device.engine->followFeed(fedCompany));
                engineFeed.push_back(seconds(watch));
                whole = whole && fed.value(QStringLiteral("address")) == rows;
            },
            [&] {
                QElapsedTimer watch;
                watch.start();
                const qint64 read = client.feed(fedCompany, feedStart);
                clientFeed.push_back(seconds(watch));
                whole = whole && read == rows;
            },
        };
        const int first = r % 2;
        push[first]();
        push[1 - first]();
        feed[first]();
        feed[1 - first]();
    }

    std::printf(
        "%d rows, %d rounds alternating, in %s, journal mode %s, %d push chunks a commit; "
        "load average %s before, %s after\n",
        rows, rounds, qPrintable(benchFolder.isEmpty() ? QDir::tempPath() : benchFolder),
        qPrintable(mode), pushed.chunksPerCommit, loadBefore.c_str(), bench::loadAverage().c_str());
    report("push", rows, enginePush, clientPush);
    report("feed", rows, engineFeed, clientFeed);
    return whole ? 0 : 1;
}
