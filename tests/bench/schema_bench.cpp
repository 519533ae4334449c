// The schema lifecycle's cost at opening: creating and seeding a new file, and opening an
// existing file of 100,000 journal entries (200,000 lines) with its repair, against a plain
// connection opening the same file. Run by hand: build/tests/bench/schema_bench
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace kordavel;

namespace {

// Each one gives one AccountMove row and two AccountMoveLine rows. The closing report prints this
// same constant, so the text and the data stay in step.
constexpr int kDocuments = 100000;

// Points at the QTemporaryDir that is local to main. It is set before the benchmarks run, and the
// files made under it go when main returns.
QTemporaryDir* workDir;
// The fastest run of each benchmark, under the name given to record. main looks the results up by
// the same strings, so a renamed key must change in both places.
std::map<std::string, double> bestSeconds;

// Keeps the minimum: 0.012, then 0.010, then 0.011 leaves 0.010. The first value under a name is
// taken as it is.
void record(const std::string& name, double seconds) {
    auto it = bestSeconds.find(name);
    if (it == bestSeconds.end() || seconds < it->second) bestSeconds[name] = seconds;
}

// The path is captured by value, because the connection may ask for it after the caller's string
// is gone.
std::unique_ptr<DatabaseConnection> connectionTo(const QString& file) {
    return std::make_unique<LogInterceptor>(
        std::make_unique<LazyConnection>([file] { return file; }));
}

// Waits in a Qt event loop until the task is done, so it needs the application object that main
// makes first.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Drops the statement log's lines for as long as the object lives, then puts the earlier sink
// back. Each benchmark holds one over its whole loop, so that writing the log does not count in
// the times.
struct QuietLog {
    QuietLog() {
        previous = StatementLog::setSink([](const QString&) {});
    }
    ~QuietLog() { StatementLog::setSink(std::move(previous)); }
    StatementLog::Sink previous;
};

// Seconds until the first statement of a fresh object is answered.
template <typename Db>
double firstAnswer(const QString& file) {
    // The object is built before the timer starts and closed after it is read, so the time covers
    // the first select and whatever opening work that statement sets off.
    Db db(connectionTo(file));
    QElapsedTimer timer;
    timer.start();
    run(db.select(QStringLiteral("SELECT 1")));
    const double seconds = timer.nsecsElapsed() / 1e9;
    run(db.close());
    return seconds;
}

// The static is filled by the first call and returned by later ones, so both opening benchmarks
// read one file. Building it falls outside the times, which are set by hand.
QString existingFile() {
    static const QString file = [] {
        const QString path = workDir->filePath(QStringLiteral("existing.sqlite"));
        AppDatabase db(connectionTo(path));
        BatchedStatements batch;
        // The row goes in first and is deleted last within one transaction, so the finished file
        // does not keep it.
        batch.add(QStringLiteral("INSERT INTO SyncSuppress (ID) VALUES (1)"));
        // IDs are given explicitly from 1, so the lines can name their entry without reading an id
        // back. Entry 5 gets a debit of 1190 on 411 and a credit of 1190 on 700, and so balances.
        for (int i = 1; i <= kDocuments; ++i) {
            SqlArgs move;
            move << i << QStringLiteral("INV/%1/2026").arg(i) << QStringLiteral("VTE")
                 << QStringLiteral("2026-03-01T10:00:00.000Z");
            batch.add(
                QStringLiteral("INSERT INTO AccountMove (ID, Reference, Journal, creationTime) "
                               "VALUES (?, ?, ?, ?)"),
                std::move(move));
            SqlArgs debit;
            debit << QStringLiteral("411") << i << QStringLiteral("1190");
            batch.add(QStringLiteral("INSERT INTO AccountMoveLine (Account, AccountMove_ID, Debit) "
                                     "VALUES (?, ?, ?)"),
                      std::move(debit));
            SqlArgs credit;
            credit << QStringLiteral("700") << i << QStringLiteral("1190");
            batch.add(QStringLiteral("INSERT INTO AccountMoveLine (Account, AccountMove_ID, "
                                     "Credit) VALUES (?, ?, ?)"),
                      std::move(credit));
        }
        batch.add(QStringLiteral("DELETE FROM SyncSuppress"));
        run(db.transaction(
            [&batch](Transaction& tx) -> QCoro::Task<void> { co_await tx.batch(batch); }));
        // Closed here so that each benchmark opens the file with a connection of its own.
        run(db.close());
        return path;
    }();
    return file;
}

void BM_CreateAndSeed(benchmark::State& state) {
    QuietLog quiet;
    int n = 0;
    for (auto _ : state) {
        const QString file = workDir->filePath(QStringLiteral("new-%1.sqlite").arg(n++));
        const double seconds = firstAnswer<AppDatabase>(file);
        state.SetIterationTime(seconds);
        record("create", seconds);
        QFile::remove(file);
    }
}

void BM_OpenExisting_Schema(benchmark::State& state) {
    QuietLog quiet;
    const QString file = existingFile();
    for (auto _ : state) {
        const double seconds = firstAnswer<AppDatabase>(file);
        state.SetIterationTime(seconds);
        record("open_schema", seconds);
    }
}

// The baseline: the same file and the same timing as the schema run, with Database in place of
// AppDatabase. The difference between the two is what AppDatabase adds.
void BM_OpenExisting_Plain(benchmark::State& state) {
    QuietLog quiet;
    const QString file = existingFile();
    for (auto _ : state) {
        const double seconds = firstAnswer<Database>(file);
        state.SetIterationTime(seconds);
        record("open_plain", seconds);
    }
}

}  // namespace

// Manual time makes the library report what SetIterationTime was given, not the whole loop body,
// which also closes and removes files.
BENCHMARK(BM_CreateAndSeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenExisting_Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenExisting_Schema)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Gives milliseconds, so 0.0125 s becomes 12.5. A benchmark left out by a command-line filter
    // has no entry and prints as 0.0.
    auto best = [](const char* name) {
        auto it = bestSeconds.find(name);
        return it == bestSeconds.end() ? 0.0 : it->second * 1e3;
    };
    std::printf("\nBest runs:\n");
    std::printf("  create and seed a new file: %.1f ms\n", best("create"));
    std::printf(
        "  open a file of %d entries: %.1f ms with the schema lifecycle, %.1f ms plain: "
        "%.1f ms added\n",
        kDocuments, best("open_schema"), best("open_plain"),
        best("open_schema") - best("open_plain"));
    return 0;
}
