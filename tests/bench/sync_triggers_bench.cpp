// The change detector's cost on the writes it watches: single-statement inserts into a watched
// table of the application's own file (outbox triggers included), each awaited, with the detector
// on (its events delivered on the bus before the watch stops), with it off, and on the SQLite C
// API with an update hook that maps each written table to its sync key (the limit). The sides
// alternate round after round; medians are compared. Run by hand, in a Release build:
//   build-rel/tests/bench/sync_triggers_bench [rounds] [folder]
// (a folder on tmpfs, such as /dev/shm, leaves the disk's flush at each commit out of the figures)
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/sync_service/triggers/sync_change_detector_impl.h"
#include "tests/bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kWrites = 1000;

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

QCoro::Task<void> insertAddresses(AppDatabase& db, int rows) {
    const QString sql = QStringLiteral("INSERT INTO \"Address\" (\"Address1\") VALUES (?)");
    for (int i = 0; i < rows; ++i) co_await db.insert(sql, QStringLiteral("Rue %1").arg(i));
}

// The limit: the same inserts on a connection of its own, each write's table mapped to its key
// by an update hook, as the detector maps the tables a statement announces.
struct HookCount {
    qint64 keys = 0;
};

void countKey(void* data, int, const char*, const char* table, sqlite3_int64) {
    const QString name = QString::fromUtf8(table);
    if (SyncChangeDetectorImpl::watchedTables().contains(name))
        ++static_cast<HookCount*>(data)->keys;
}

double insertOnCApi(const QString& file, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    HookCount count;
    sqlite3_update_hook(db, &countKey, &count);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"Address\" (\"Address1\") VALUES (?)", -1, &insert,
                       nullptr);
    QElapsedTimer watch;
    watch.start();
    char text[32];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(text, sizeof text, "Rue %d", i);
        sqlite3_bind_text(insert, 1, text, -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    const double elapsed = seconds(watch);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    if (count.keys < rows) std::fprintf(stderr, "the hook saw %lld writes\n", count.keys);
    return elapsed;
}

struct Sides {
    std::vector<double> on, off, c;
};

double noiseOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.size() < 2) return 0;
    const size_t cut = v.size() >= 5 ? 1 : 0;
    return (v[v.size() - 1 - cut] - v[cut]) / 2 / median(v);
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& base,
            const char* baseName) {
    const double ratio = median(ours) / median(base);
    const double noise = std::max(noiseOf(ours), noiseOf(base));
    std::printf("  %-40s %8.2f us vs %8.2f us (%s) = %5.2fx  noise +-%4.1f%%%s\n", what,
                median(ours) / kWrites * 1e6, median(base) / kWrites * 1e6, baseName, ratio,
                noise * 100, std::abs(ratio - 1) <= noise ? "  (inside the noise)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    StatementLog::setEnabled(false);

    DatabaseServiceImpl service;
    AppDatabase& db = service.database();
    run(db.select("SELECT 1"));
    // Bound to its company, so that the writes are recorded in the outbox.
    run(
        db.execute("INSERT INTO \"SyncState\" (\"ID\", \"DeviceID\", \"CompanyID\") VALUES (1, "
                   "'bench-device', 1)"));
    const QString file = QDir(dir->path()).filePath(QStringLiteral("kordavel.sqlite"));

    BusServiceImpl bus;
    qint64 batches = 0;
    const BusSubscription counting =
        bus.on<DataChangedEvent>([&batches](const DataChangedEvent&) { ++batches; });

    auto detectorOn = [&] {
        // A detector of the round's own: destroyed, it leaves the next "off" round unwatched.
        SyncChangeDetectorImpl detector(service, bus);
        detector.start();
        batches = 0;
        QElapsedTimer watch;
        watch.start();
        run(insertAddresses(db, kWrites));
        while (batches < kWrites) QCoreApplication::processEvents();
        return seconds(watch);
    };
    auto detectorOff = [&] {
        QElapsedTimer watch;
        watch.start();
        run(insertAddresses(db, kWrites));
        return seconds(watch);
    };
    Sides s;
    for (int r = 0; r < rounds; ++r) {
        // Each side starts from the same file: the outbox emptied, the addresses removed.
        auto fresh = [&] {
            run(db.execute("DELETE FROM \"SyncOutbox\""));
            run(db.execute("DELETE FROM \"Address\""));
            QCoreApplication::processEvents();
        };
        const std::function<void()> order[3] = {
            [&] {
                fresh();
                s.on.push_back(detectorOn());
            },
            [&] {
                fresh();
                s.off.push_back(detectorOff());
            },
            [&] {
                fresh();
                s.c.push_back(insertOnCApi(file, kWrites));
            },
        };
        for (int i = 0; i < 3; ++i) order[(r + i) % 3]();
    }

    std::printf("Medians of %d rounds of %d awaited single-row inserts into \"Address\" in %s\n",
                rounds, kWrites, qPrintable(dir->path()));
    report("detector on, events delivered", s.on, s.off, "detector off");
    report("detector on, events delivered", s.on, s.c, "C API + update hook");
    report("detector off", s.off, s.c, "C API + update hook");
    run(service.close());
    return 0;
}
