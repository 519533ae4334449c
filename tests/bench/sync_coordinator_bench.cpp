// What one idle sweep costs (the periodic tick when nothing changed on either side), against the
// local back end over loopback, as the median of many sweeps:
//   - the coordinator's `syncNow` (checks, company record, every table's outbox, the feed);
//   - the engine called by hand for the same work, without the coordinator's checks, progress
//     and summary (what a caller would write instead);
//   - the floor: one raw feed request and one outbox count on the SQLite C API.
// Run by hand, from the source tree's root (the back end is started from tests/peers/backend):
//   build/tests/bench/sync_coordinator_bench [sweeps]
#include "core/helpers/clock/clock.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/table_sync_engine.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "tests/bench/bench_support.h"
#include "tests/support/backend_peer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace kordavel;

namespace {

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// Shared by the selection, the calls by hand and the raw request, so that all three figures are
// for the same company.
constexpr qint64 kCompany = 1;

// Answers at once with whatever `token` holds, whatever flag is passed, so no sweep's time
// includes fetching a token. `main` fills the field before the first sweep.
class FixedToken : public TokenSource {
  public:
    bool isLoggedIn() const override { return true; }
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override {
        std::optional<QString> fresh = token;
        co_return fresh;
    }
    QString token;
};

class CompanyOne : public CompanySelection {
  public:
    std::optional<qint64> selectedCompanyId() const override { return kCompany; }
};

// The database file of the folder: the one that starts with SQLite's header.
QString databaseFileIn(const QString& folder) {
    // Subfolders are searched too, so the bench needs to know neither the file's name nor where
    // under the folder the service puts it.
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // The header is 16 bytes, these 15 characters and a zero byte. SQLite's `-wal` and `-shm`
        // companions begin differently, so they are passed over even when they are listed first.
        if (file.open(QIODevice::ReadOnly) && file.read(16).startsWith("SQLite format 3"))
            return file.fileName();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // No argument gives 40 sweeps. Anything below 5 is raised to 5, and so is text that is not a
    // number, since `atoi` turns it into 0.
    const int sweeps = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
    StatementLog::setEnabled(false);
    test::BackendPeer peer;
    if (!peer.start()) {
        std::fprintf(stderr, "the local back end did not start: %s\n",
                     qPrintable(peer.errorText()));
        return 1;
    }
    // The peer's address is known once it has started, so the setting is loaded here, ahead of the
    // clients built below.
    DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(peer.baseUrl().toString()));
    Config::forget();
    FixedToken token;
    token.token = peer.request("POST", peer.url(QStringLiteral("/__control/tokens")),
                               R"({"sub":"user-alice"})", {{"Content-Type", "application/json"}})
                      .json()
                      .toObject()
                      .value(QStringLiteral("access_token"))
                      .toString();

    // Declared before the service, so it is destroyed after it and the folder outlives the open
    // database. The variable is set before the service exists, and `databaseFileIn` later searches
    // this same folder.
    QTemporaryDir folder;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
    DatabaseServiceImpl service;
    HttpClient http(30000);
    SyncServiceImpl rest(token, http);
    BusServiceImpl bus;
    CompanyOne selection;
    SystemClock clock;
    FilesServiceImpl files(service);
    ResourcesServiceImpl resources(service);
    CompanyServiceImpl companies(files, service, resources);
    BackendClient backend(http, token);
    // The callbacks capture locals of `main` by reference. `backend`, `companies` and `bus` are
    // declared above `company` and so outlive it; keep that order.
    CompanySync company(service, CompanySync::Collaborators{
                                     .backend = [&]() -> BackendClient& { return backend; },
                                     .companies = [&]() -> CompanyService& { return companies; },
                                     .bus = [&]() -> BusService& { return bus; }});
    SyncCoordinatorImpl coordinator({.bus = bus,
                                     .account = token,
                                     .selection = selection,
                                     .database = service,
                                     .transport = rest,
                                     .company = company,
                                     .clock = clock});
    // The first sweep binds the device and reads the whole feed; the others find nothing.
    const SyncSummary first = run(coordinator.syncNow());
    if (first.error) {
        std::fprintf(stderr, "first sweep: %s\n", qPrintable(*first.error));
        return 1;
    }

    std::vector<double> viaCoordinator;
    for (int i = 0; i < sweeps; ++i) {
        QElapsedTimer watch;
        watch.start();
        run(coordinator.syncNow());
        viaCoordinator.push_back(seconds(watch));
    }

    // Built on the same service and transport as the coordinator, so this loop starts from the
    // binding and feed position its sweeps left behind instead of repeating a first sync.
    TableSyncEngine engine(service, rest);
    DeviceBinding binding(service);
    std::vector<double> byHand;
    for (int i = 0; i < sweeps; ++i) {
        QElapsedTimer watch;
        watch.start();
        run(binding.maySync(kCompany));
        run(company.push(kCompany));
        // Each table is pushed in turn even when nothing waits, so this part grows with the number
        // of tables, while the floor counts the whole outbox in one statement.
        for (const SyncTableConfig& config : syncTables()) run(engine.pushOutbox(config, kCompany));
        run(engine.followFeed(kCompany));
        run(company.pull(kCompany));
        run(engine.pendingCount());
        byHand.push_back(seconds(watch));
    }

    // Read once, outside the timing. The raw request asks for what follows the position the sweeps
    // have reached, not for the feed from its start.
    const QString cursor = run(binding.changeCursor()).value_or(QString());
    const QString file = databaseFileIn(folder.path());
    sqlite3* raw = nullptr;
    // A second, read-only connection beside the service's own, which is still open. The empty name
    // is tested first, so no open is tried when no file was found.
    if (file.isEmpty() || sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                                          nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "no database file to read\n");
        return 1;
    }
    std::vector<double> floor;
    for (int i = 0; i < sweeps; ++i) {
        QElapsedTimer watch;
        watch.start();
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("company_id"), QString::number(kCompany));
        query.addQueryItem(QStringLiteral("after"), cursor);
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
        peer.request(
            "GET", peer.url(QStringLiteral("/sync/changes?") + query.toString(QUrl::FullyEncoded)),
            {}, {{"Authorization", "Bearer " + token.token.toUtf8()}});
        // Prepared and finalized in every sweep, so compiling the statement is part of the floor.
        // Finalizing also matters for `sqlite3_close`, which refuses a connection that still has
        // statements.
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(raw, "SELECT count(*) FROM \"SyncOutbox\"", -1, &count, nullptr);
        sqlite3_step(count);
        sqlite3_finalize(count);
        floor.push_back(seconds(watch));
    }
    sqlite3_close(raw);
    run(service.close());

    // Medians keep a few slow sweeps from shifting the result. Times are in seconds: with c =
    // 0.012, h = 0.010 and f = 0.002, the lines show 12.00 ms, 10.00 ms (ratio 1.20) and 2.00 ms
    // (ratio 6.0).
    const double c = median(viaCoordinator);
    const double h = median(byHand);
    const double f = median(floor);
    std::printf("idle sweep, median of %d\n", sweeps);
    std::printf("  coordinator  %8.2f ms\n", c * 1000);
    std::printf("  engine       %8.2f ms  (coordinator / engine %.2f)\n", h * 1000, c / h);
    std::printf("  floor        %8.2f ms  (coordinator / floor %.1f)\n", f * 1000, c / f);
    // The figures set no pass mark: a run that reaches this point succeeds whatever the ratios
    // are.
    return 0;
}
