// The replication transport against the local back end over loopback: 10,000 rows pushed in
// chunks of 20, read back through the change feed in pages of 100 and pulled by id in pages of
// 20, once over the realtime socket and once over REST; rows per second of each, median of the
// rounds. Run by hand, in a Release build:
//   build-rel/tests/bench/sync_transport_bench [rounds]
#include "core/helpers/clock/clock.h"
#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/bench/bench_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>

#include <cstdio>

using namespace kordavel;

namespace {

// Must stay a multiple of kChunk: measure divides the two as integers, so 10,010 rows would still
// push only 500 chunks, or 10,000 rows, and the final count would not match.
constexpr int kRows = 10000;
constexpr int kChunk = 20;

class FixedToken : public TokenSource {
  public:
    explicit FixedToken(QString token) : _token(std::move(token)) {}
    bool isLoggedIn() const override { return true; }
    // The argument is ignored: a caller asking for a renewed token gets the same one again.
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override {
        const QString token = _token;
        co_return token;
    }

  private:
    QString _token;
};

// Drives the back end's own control paths over plain HTTP, outside the transport being measured,
// and blocks until the response is in.
HttpResponse control(HttpClient& http, const QString& base, const QByteArray& verb,
                     const QString& path, const QJsonValue& body = {}) {
    // Only a JSON object is sent as a body; the default null value gives an empty one, as the GET
    // calls use.
    const QByteArray bytes =
        body.isObject() ? QJsonDocument(body.toObject()).toJson() : QByteArray();
    return bench::run(
        http.send(verb, QUrl(base + path), {{"Content-Type", "application/json"}}, bytes));
}

// Rows per second for each phase of one measure.
struct Rates {
    double push = 0;
    double feed = 0;
    double pull = 0;
};

// Runs push, feed and pull in that order, since the last two read back what the first wrote.
Rates measure(SyncService& sync, HttpClient& http, const QString& base, const QJsonObject& seed) {
    // Puts the back end back to its seed before each run, so that rows pushed by an earlier round
    // or by the other transport are not counted again.
    control(http, base, "PUT", QStringLiteral("/__control/state"), seed);
    // Taken before the first push, so that the feed starts just ahead of this run's changes.
    const QString start = bench::run(sync.changesHead(1));
    Rates rates;
    QElapsedTimer watch;
    watch.start();
    for (int chunk = 0; chunk < kRows / kChunk; ++chunk) {
        QList<QJsonObject> rows;
        for (int i = 0; i < kChunk; ++i) {
            // Numbers run from 1 without gaps across chunks: chunk 2, i 3 gives 2 × 20 + 3 + 1 =
            // 44, hence "bench:44", a client_ref used once in the run.
            const int n = chunk * kChunk + i + 1;
            rows.append(QJsonObject{{"name", QStringLiteral("Product %1").arg(n)},
                                    {"price", "120.50"},
                                    {"quantity", "3"},
                                    {"client_ref", QStringLiteral("bench:%1").arg(n)}});
        }
        // Each chunk is awaited before the next is built, so the rate includes a full round trip
        // per chunk.
        bench::run(sync.push(1, QStringLiteral("bench"), std::nullopt, rows, "product"));
    }
    rates.push = kRows / bench::seconds(watch);

    watch.restart();
    int read = 0;
    QString cursor = start;
    // The page is counted before hasMore is tested, so the last one is included.
    for (;;) {
        const SyncChangesPage page = bench::run(sync.changes(cursor, 1));
        read += int(page.changes.size());
        cursor = page.next;
        if (!page.hasMore) break;
    }
    rates.feed = read / bench::seconds(watch);

    watch.restart();
    // Pages follow the id: each request passes the last id received, which relies on rows arriving
    // in ascending id order.
    qint64 after = 0;
    int pulled = 0;
    for (;;) {
        const QList<QJsonObject> rows = bench::run(sync.pull(after, 1, 20, "product"));
        // Only an empty page ends the loop, so 10,000 rows take 500 full pages and one more
        // request, which is timed too.
        if (rows.isEmpty()) break;
        pulled += int(rows.size());
        after = rows.last()["id"].toInteger();
    }
    rates.pull = pulled / bench::seconds(watch);
    // A mismatch is reported but the rates are still returned; they rest on the rows actually
    // read.
    if (read != kRows || pulled != kRows)
        std::fprintf(stderr, "read %d changes and pulled %d rows of %d\n", read, pulled, kRows);
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    ConsoleLogger::setSink([](const QString&) {});

    QProcess peer;
    peer.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is parsed below, so error output is kept apart and dropped.
    peer.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free port, which the peer then announces on its first line.
    peer.start(QStringLiteral("node"),
               {QStringLiteral(KORDAVEL_SOURCE_DIR "/tests/peers/backend/server.js"),
                QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray line;
    const QDeadlineTimer deadline(20000);
    // The announcement may arrive in pieces, so output is gathered until a newline, for up to 20
    // seconds.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        peer.waitForReadyRead(200);
        line += peer.readAllStandardOutput();
    }
    if (!line.startsWith("LISTENING ")) {
        std::fprintf(stderr, "the local back end did not start\n");
        return 1;
    }
    // "LISTENING " is 10 characters long, so "LISTENING 40123" leaves "40123".
    const QString base =
        QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(line.mid(10).trimmed());
    // The address is known only now, so the configuration is loaded here, before the services are
    // built.
    DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(base));
    Config::forget();

    HttpClient http(30000);
    // Read before anything is pushed; measure writes this state back each time.
    const QJsonObject seed =
        QJsonDocument::fromJson(control(http, base, "GET", QStringLiteral("/__control/state")).body)
            .object();
    const QString token =
        QJsonDocument::fromJson(control(http, base, "POST", QStringLiteral("/__control/tokens"),
                                        QJsonObject{{"sub", "user-alice"}})
                                    .body)
            .object()["access_token"]
            .toString();
    FixedToken tokens(token);
    BusServiceImpl bus;
    SystemClock clock;
    RealtimeSyncServiceImpl realtime(tokens, bus);
    SocketSyncService socket(realtime, std::make_unique<SyncServiceImpl>(tokens, http), clock);
    SyncServiceImpl rest(tokens, http);
    bench::run(realtime.connect());
    // The connection completes through the event loop, which has to be pumped here for up to 10
    // seconds.
    const QDeadlineTimer connecting(10000);
    while (!realtime.isConnected() && !connecting.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!realtime.isConnected()) {
        std::fprintf(stderr, "the realtime socket did not connect\n");
        return 1;
    }

    // The first pair spells out its type so that both entries share the SyncService pointer type.
    for (const auto& [name, transport] :
         {std::pair<const char*, SyncService*>{"socket", &socket}, {"rest", &rest}}) {
        std::vector<double> push, feed, pull;
        for (int round = 0; round < rounds; ++round) {
            const Rates r = measure(*transport, http, base, seed);
            push.push_back(r.push);
            feed.push_back(r.feed);
            pull.push_back(r.pull);
        }
        // Each median is taken on its own, so the three figures may come from different rounds.
        std::printf("%-6s push %8.0f rows/s   feed %8.0f rows/s   pull by id %8.0f rows/s\n", name,
                    bench::median(push), bench::median(feed), bench::median(pull));
    }
    // The socket is closed while the peer still runs; then the peer's standard input ends and it
    // gets up to 5 seconds to exit.
    realtime.disconnect();
    peer.closeWriteChannel();
    peer.waitForFinished(5000);
    return 0;
}
