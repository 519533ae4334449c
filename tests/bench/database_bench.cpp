// The database engine against the sqlite3 shell doing the same work on the same machine:
// 100,000 inserts in one transaction, one page of 25 rows out of 100,000 (ORDER BY and a LIKE
// filter), and the round trip of one trivial select. Run by hand: build/tests/bench/database_bench
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/database.h"
#include "core/services/database/log_interceptor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace kordavel;

namespace {

constexpr int kRows = 100000;
constexpr int kPageQueries = 20;
constexpr int kRoundTrips = 2000;

QTemporaryDir* workDir;
std::map<std::string, double> bestSeconds;  // best run of each measurement

void record(const std::string& name, double seconds) {
    auto it = bestSeconds.find(name);
    if (it == bestSeconds.end() || seconds < it->second) bestSeconds[name] = seconds;
}

QString path(const char* name) {
    return workDir->filePath(QString::fromLatin1(name));
}

QString itemName(int i) {
    return QStringLiteral("item %1").arg(i, 6, 10, QLatin1Char('0'));
}

const char* kCreate =
    "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price TEXT, qty INTEGER)";
const char* kPage =
    "SELECT id, name, price, qty FROM items WHERE name LIKE ? ORDER BY name DESC LIMIT 25 OFFSET "
    "25";

std::unique_ptr<Database> openDatabase(const QString& file) {
    return std::make_unique<Database>(std::make_unique<LogInterceptor>(
        std::make_unique<LazyConnection>([file] { return file; })));
}

template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// The statement log is built for every statement but written nowhere.
struct QuietLog {
    QuietLog() {
        previous = StatementLog::setSink([](const QString&) {});
    }
    ~QuietLog() { StatementLog::setSink(std::move(previous)); }
    StatementLog::Sink previous;
};

void runShell(const QString& database, const QString& script) {
    QProcess shell;
    shell.setStandardInputFile(script);
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForFinished(-1);
    if (shell.exitCode() != 0) std::fprintf(stderr, "sqlite3 failed\n");
}

QString writeScript(const char* name, const QString& text) {
    QFile file(path(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return file.fileName();
}

QString insertScript() {
    QString text = QString::fromLatin1(kCreate) + QStringLiteral(";\nBEGIN;\n");
    for (int i = 0; i < kRows; ++i)
        text += QStringLiteral("INSERT INTO items (name, price, qty) VALUES ('%1', '%2', %3);\n")
                    .arg(itemName(i))
                    .arg(QStringLiteral("12.50"))
                    .arg(i % 17);
    text += QStringLiteral("COMMIT;\n");
    return text;
}

QCoro::Task<void> insertAllBatched(Database& db) {
    co_await db.execute(QString::fromLatin1(kCreate));
    co_await db.transaction([](Transaction& tx) -> QCoro::Task<void> {
        BatchedStatements batch;
        const QString sql = QStringLiteral("INSERT INTO items (name, price, qty) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i)
            batch.add(sql, {itemName(i), QStringLiteral("12.50"), qint64(i % 17)});
        co_await tx.batch(std::move(batch));
    });
}

QCoro::Task<void> insertAllAwaited(Database& db) {
    co_await db.execute(QString::fromLatin1(kCreate));
    co_await db.transaction([](Transaction& tx) -> QCoro::Task<void> {
        const QString sql = QStringLiteral("INSERT INTO items (name, price, qty) VALUES (?, ?, ?)");
        for (int i = 0; i < kRows; ++i)
            co_await tx.insert(sql, itemName(i), QStringLiteral("12.50"), qint64(i % 17));
    });
}

void BM_Insert100k_Shell(benchmark::State& state) {
    const QString script = writeScript("insert.sql", insertScript());
    for (auto _ : state) {
        QFile::remove(path("shell.sqlite"));
        QElapsedTimer watch;
        watch.start();
        runShell(path("shell.sqlite"), script);
        record("insert_shell", watch.nsecsElapsed() / 1e9);
    }
}

void BM_Insert100k_Batch(benchmark::State& state) {
    QuietLog quiet;
    for (auto _ : state) {
        QFile::remove(path("batch.sqlite"));
        QElapsedTimer watch;
        watch.start();
        auto db = openDatabase(path("batch.sqlite"));
        run(insertAllBatched(*db));
        run(db->close());
        record("insert_batch", watch.nsecsElapsed() / 1e9);
    }
}

void BM_Insert100k_AwaitedOneByOne(benchmark::State& state) {
    QuietLog quiet;
    for (auto _ : state) {
        QFile::remove(path("awaited.sqlite"));
        QElapsedTimer watch;
        watch.start();
        auto db = openDatabase(path("awaited.sqlite"));
        run(insertAllAwaited(*db));
        run(db->close());
        record("insert_awaited", watch.nsecsElapsed() / 1e9);
    }
}

void BM_Page_Shell(benchmark::State& state) {
    QString text;
    QString page = QString::fromLatin1(kPage);
    page.replace(QLatin1Char('?'), QStringLiteral("'%7%'"));
    for (int i = 0; i < kPageQueries; ++i) text += page + QStringLiteral(";\n");
    const QString script = writeScript("page.sql", text);
    for (auto _ : state) {
        QElapsedTimer watch;
        watch.start();
        runShell(path("batch.sqlite"), script);
        record("page_shell", watch.nsecsElapsed() / 1e9 / kPageQueries);
    }
}

QCoro::Task<void> pages(Database& db) {
    for (int i = 0; i < kPageQueries; ++i) {
        const SqlRows rows = co_await db.select(QString::fromLatin1(kPage), QStringLiteral("%7%"));
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_Page_Engine(benchmark::State& state) {
    QuietLog quiet;
    auto db = openDatabase(path("batch.sqlite"));
    run(db->select("SELECT 1"));
    for (auto _ : state) {
        QElapsedTimer watch;
        watch.start();
        run(pages(*db));
        record("page_engine", watch.nsecsElapsed() / 1e9 / kPageQueries);
    }
    run(db->close());
}

QCoro::Task<void> roundTrips(Database& db) {
    for (int i = 0; i < kRoundTrips; ++i)
        benchmark::DoNotOptimize((co_await db.select("SELECT 1")).size());
}

void BM_RoundTrip_Engine(benchmark::State& state) {
    QuietLog quiet;
    auto db = openDatabase(path("roundtrip.sqlite"));
    run(db->select("SELECT 1"));
    for (auto _ : state) {
        QElapsedTimer watch;
        watch.start();
        run(roundTrips(*db));
        record("roundtrip_engine", watch.nsecsElapsed() / 1e9 / kRoundTrips);
    }
    run(db->close());
}

}  // namespace

BENCHMARK(BM_Insert100k_Shell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100k_Batch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100k_AwaitedOneByOne)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Page_Shell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Page_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RoundTrip_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto best = [](const char* name) {
        auto it = bestSeconds.find(name);
        return it == bestSeconds.end() ? 0.0 : it->second;
    };
    auto ratio = [&](const char* ours, const char* shell) {
        const double base = best(shell);
        return base > 0 ? best(ours) / base : 0.0;
    };
    std::printf("\nBest runs, engine / sqlite3 shell:\n");
    std::printf("  100,000 inserts, one batch in a transaction: %.1f ms vs %.1f ms = %.2f\n",
                best("insert_batch") * 1e3, best("insert_shell") * 1e3,
                ratio("insert_batch", "insert_shell"));
    std::printf("  100,000 inserts, each awaited in a transaction: %.1f ms vs %.1f ms = %.2f\n",
                best("insert_awaited") * 1e3, best("insert_shell") * 1e3,
                ratio("insert_awaited", "insert_shell"));
    std::printf("  one page of 25 of 100,000 (LIKE, ORDER BY): %.3f ms vs %.3f ms = %.2f\n",
                best("page_engine") * 1e3, best("page_shell") * 1e3,
                ratio("page_engine", "page_shell"));
    std::printf("  round trip of SELECT 1: %.1f us\n", best("roundtrip_engine") * 1e6);
    return 0;
}
