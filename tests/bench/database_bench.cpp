// The database engine against the same work written in C on the SQLite C API (the limit) and
// against the sqlite3 shell, in one run: within each round the sides take turns at going first,
// and each side is reported with its median and interquartile spread, the ratio being that of
// the medians. Run by hand, in a Release build:
//   build-rel/tests/bench/database_bench [rounds] [folder]
// A folder in memory (/dev/shm) leaves out the disk's flush at each commit, the largest part of
// the run-to-run spread of the insert pairs.
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"
#include "core/services/database/log_interceptor.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_c_loops.h"
#include "tests/bench/sqlite_shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kWorkRows = 10000;
constexpr int kAwaitedRows = 100000;
constexpr int kPageRows = 100000;
constexpr int kPageQueries = 50;
constexpr int kRoundTrips = 5000;

// No index but the primary key, so the page query has to scan the table and sort.
const char* kCreate =
    "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price TEXT, qty INTEGER)";
const char* kInsert = "INSERT INTO items (name, price, qty) VALUES (?, ?, ?)";
// The second page of 25, rows 26 to 50 of the matches. With 100,000 names from item 000000 to item
// 099999, %7% keeps 40,951 of them. main replaces every ? in this text for the shell, so the
// pattern's placeholder has to remain the sole one.
const char* kPage =
    "SELECT id, name, price, qty FROM items WHERE name LIKE ? ORDER BY name DESC LIMIT 25 OFFSET "
    "25";

// Points at the folder main owns; path() may be called only once main has set it.
QTemporaryDir* workDir;

QString path(const char* name) {
    return workDir->filePath(QString::fromLatin1(name));
}

using kordavel::bench::run;
using kordavel::bench::seconds;

// Each layer owns the next: the database the interceptor, the interceptor the connection. The
// function giving the path holds its own copy, since it can be called after this one has returned.
std::unique_ptr<Database> openDatabase(const QString& file) {
    return std::make_unique<Database>(std::make_unique<LogInterceptor>(
        std::make_unique<LazyConnection>([file] { return file; })));
}

// ---- the engine's side ----

QCoro::Task<void> insertThroughUnitOfWork(Database& db, int rows) {
    // The whole loop is handed over as one ordinary function, awaited once, so the cost of
    // awaiting is spread over all the rows. insertAwaited is its counterpart, paying it for each
    // row.
    auto work = [rows](SqlSession& s) {
        SqlStatement insert = s.prepare(QString::fromLatin1(kInsert));
        char name[32];
        for (int i = 0; i < rows; ++i) {
            std::snprintf(name, sizeof name, "item %06d", i);
            // The buffer is overwritten by the next row, so each row is bound and stepped in the
            // same expression. The cast passes a plain pointer rather than a char[32].
            insert.bind(static_cast<const char*>(name), "12.50", i % 17).step();
        }
    };
    co_await db.unitOfWork(work);
}

QCoro::Task<void> insertAwaited(Database& db, int rows) {
    // The lambda is a coroutine, and its capture lives in the lambda object, not in the
    // coroutine's frame, so body has to stay alive until the co_await below is over.
    auto body = [rows](Transaction& tx) -> QCoro::Task<void> {
        const QString sql = QString::fromLatin1(kInsert);
        const QString price = QStringLiteral("12.50");
        char name[32];
        for (int i = 0; i < rows; ++i) {
            std::snprintf(name, sizeof name, "item %06d", i);
            co_await tx.insert(sql, QString::fromLatin1(name), price, qint64(i % 17));
        }
    };
    co_await db.transaction(body);
}

QCoro::Task<void> selectOne(Database& db, int times) {
    for (int i = 0; i < times; ++i) (void)(co_await db.select("SELECT 1")).size();
}

QCoro::Task<void> pages(Database& db, int times) {
    const QString sql = QString::fromLatin1(kPage);
    const QString pattern = QStringLiteral("%7%");
    for (int i = 0; i < times; ++i) (void)(co_await db.select(sql, pattern)).size();
}

// Run before the watch starts, so that each round inserts into an empty table and the drop isn't
// timed.
QCoro::Task<void> reset(Database& db) {
    co_await db.execute("DROP TABLE IF EXISTS items");
    co_await db.execute(QString::fromLatin1(kCreate));
}

void resetC(void* db) {
    c_exec(db, "DROP TABLE IF EXISTS items");
    c_exec(db, kCreate);
}

// ---- the sqlite3 shell ----

QString writeScript(const char* name, const QString& text) {
    // The file is closed and its contents written out when the object is destroyed on return, so
    // the script is complete before a shell reads it.
    QFile file(path(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return file.fileName();
}

QString insertScript(int rows) {
    // The script recreates the table itself, whereas the other sides do that in a separate step
    // before their timed part. One explicit transaction keeps the shell from committing after each
    // INSERT.
    QString text = QStringLiteral("DROP TABLE IF EXISTS items;\n") + QString::fromLatin1(kCreate) +
                   QStringLiteral(";\nBEGIN IMMEDIATE;\n");
    // Same rows as the engine's side: arg pads the number as %06d does, so row 42 is 'item 000042'
    // with a quantity of 8.
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral(
                    "INSERT INTO items (name, price, qty) VALUES ('item %1', '12.50', "
                    "%2);\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i % 17);
    return text + QStringLiteral("COMMIT;\n");
}

// ---- pairs ----

struct Samples {
    std::vector<double> values;
    double median() const { return bench::quartiles(values).median; }
};

// Samples are in seconds and unit scales them for printing, 1e3 for ms or 1e6 for us. A ratio
// above 1 means that our side is slower.
void report(const char* what, const char* base, const Samples& ours, const Samples& theirs,
            double unit, const char* unitName) {
    const bench::Quartiles a = bench::quartiles(ours.values);
    const bench::Quartiles b = bench::quartiles(theirs.values);
    std::printf("  %-52s %10.3f %s (IQR %4.1f%%) vs %10.3f %s (%s, IQR %4.1f%%) = %6.2fx\n", what,
                a.median * unit, unitName, a.spread() * 100, b.median * unit, unitName, base,
                b.spread() * 100, a.median / b.median);
}

// One side of a comparison: what it times, and where its rounds go.
struct Side {
    std::function<double()> time;
    // Not owned; it has to outlive the call to alternate, which appends to it.
    Samples* samples;
};

// Runs every side once a round, `rounds` times; round r starts with side r (modulo their
// number), so that each side goes first as often as the others.
void alternate(int rounds, const std::vector<Side>& sides) {
    const int n = int(sides.size());
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < n; ++i) {
            // With three sides, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
            const Side& side = sides[std::size_t((r + i) % n)];
            side.samples->values.push_back(side.time());
        }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    workDir = &*dir;
    // Without a sqlite3 on the PATH no script is written and the shell's sides and reports are
    // left out.
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    auto engineDb = openDatabase(path("engine.sqlite"));
    // One statement ahead of any timing, so that opening the file isn't counted in the first
    // round.
    run(engineDb->select("SELECT 1"));
    // A file of its own, so neither side meets the locks or the tables of the other.
    void* cDb = c_open(path("c.sqlite").toUtf8().constData());

    std::printf("Medians of %d alternating rounds in %s (statement log off unless said)\n", rounds,
                qPrintable(dir->path()));

    {  // 10,000 rows through one unit of work
        Samples engine, c, logged, shell;
        const QString script =
            haveShell ? writeScript("insert10k.sql", insertScript(kWorkRows)) : QString();
        const auto throughEngine = [&] {
            run(reset(*engineDb));
            QElapsedTimer watch;
            watch.start();
            run(insertThroughUnitOfWork(*engineDb, kWorkRows));
            return seconds(watch);
        };
        std::vector<Side> sides{{throughEngine, &engine},
                                {[&] {
                                     resetC(cDb);
                                     return c_insert_rows(cDb, kInsert, kWorkRows);
                                 },
                                 &c},
                                {[&] {
                                     // The statement log on, its lines built and dropped.
                                     StatementLog::setEnabled(true);
                                     // The log's state is global: the former sink is kept and put
                                     // back, and the log is switched off again, before another
                                     // side has its turn. The watch sits inside throughEngine, so
                                     // the switching isn't timed.
                                     auto quiet = StatementLog::setSink([](const QString&) {});
                                     const double elapsed = throughEngine();
                                     StatementLog::setSink(std::move(quiet));
                                     StatementLog::setEnabled(false);
                                     return elapsed;
                                 },
                                 &logged}};
        if (haveShell)
            sides.push_back(
                {[&] { return kordavel::bench::runSqliteShell(path("shell.sqlite"), script); },
                 &shell});
        alternate(rounds, sides);
        report("10,000 rows, one unit of work", "C API", engine, c, 1e3, "ms");
        report("10,000 rows, one unit of work, log built", "C API", logged, c, 1e3, "ms");
        if (haveShell)
            report("10,000 rows, one unit of work", "sqlite3 shell", engine, shell, 1e3, "ms");
    }

    {  // 100,000 awaited inserts in one transaction
        Samples engine, c, shell;
        // This pair inserts ten times as many rows, so it runs half the rounds, but no fewer than
        // three: 7 gives 3 and 15 gives 7.
        const int awaitedRounds = std::max(3, rounds / 2);
        const QString script =
            haveShell ? writeScript("insert100k.sql", insertScript(kAwaitedRows)) : QString();
        std::vector<Side> sides{{[&] {
                                     run(reset(*engineDb));
                                     QElapsedTimer watch;
                                     watch.start();
                                     run(insertAwaited(*engineDb, kAwaitedRows));
                                     return seconds(watch);
                                 },
                                 &engine},
                                {[&] {
                                     resetC(cDb);
                                     return c_insert_rows(cDb, kInsert, kAwaitedRows);
                                 },
                                 &c}};
        if (haveShell)
            sides.push_back(
                {[&] { return kordavel::bench::runSqliteShell(path("shell.sqlite"), script); },
                 &shell});
        alternate(awaitedRounds, sides);
        report("100,000 inserts, each awaited, one transaction", "C API", engine, c, 1e3, "ms");
        // What is left of the engine's time once the C loop's is taken off, per row: medians of
        // 0.9 s and 0.1 s would give 8 us.
        std::printf("  %-52s %10.3f us per statement\n", "  hand-off of one awaited statement",
                    (engine.median() - c.median()) / kAwaitedRows * 1e6);
        if (haveShell)
            report("100,000 inserts, each awaited, one transaction", "sqlite3 shell", engine, shell,
                   1e3, "ms");
    }

    {  // the round trip of a trivial select
        Samples engine, c;
        alternate(rounds, {{[&] {
                                QElapsedTimer watch;
                                watch.start();
                                run(selectOne(*engineDb, kRoundTrips));
                                // Divided by the number of selects, to report one round trip; a
                                // single one would be too short to time well.
                                return seconds(watch) / kRoundTrips;
                            },
                            &engine},
                           {[&] { return c_select_one(cDb, kRoundTrips); }, &c}});
        report("SELECT 1, awaited round trip", "C API", engine, c, 1e6, "us");
    }

    {  // one page of 25 out of 100,000 rows
        // Filled once for all the rounds, since the page query changes nothing.
        run(reset(*engineDb));
        run(insertThroughUnitOfWork(*engineDb, kPageRows));
        resetC(cDb);
        c_insert_rows(cDb, kInsert, kPageRows);
        Samples engine, c, shell;
        QString script;
        if (haveShell) {
            QString text;
            QString page = QString::fromLatin1(kPage);
            // The shell binds no parameters here, so the pattern is written into the statement as
            // a quoted literal.
            page.replace(QLatin1Char('?'), QStringLiteral("'%7%'"));
            for (int i = 0; i < kPageQueries; ++i) text += page + QStringLiteral(";\n");
            script = writeScript("page.sql", text);
        }
        std::vector<Side> sides{{[&] {
                                     QElapsedTimer watch;
                                     watch.start();
                                     run(pages(*engineDb, kPageQueries));
                                     return seconds(watch) / kPageQueries;
                                 },
                                 &engine},
                                {[&] { return c_page(cDb, kPage, "%7%", kPageQueries); }, &c}};
        if (haveShell)
            sides.push_back({[&] {
                                 // The shell reads the file that the C side has filled, which
                                 // saves a third fill, and its time is divided over the 50 queries
                                 // of the script.
                                 return kordavel::bench::runSqliteShell(path("c.sqlite"), script) /
                                        kPageQueries;
                             },
                             &shell});
        alternate(rounds, sides);
        report("one page of 25 of 100,000 (LIKE, ORDER BY)", "C API", engine, c, 1e3, "ms");
        if (haveShell)
            report("one page of 25 of 100,000 (LIKE, ORDER BY)", "sqlite3 shell", engine, shell,
                   1e3, "ms");
    }

    // Both connections are closed while the folder still exists; dir is destroyed on return, after
    // this.
    c_close(cDb);
    run(engineDb->close());
    return 0;
}
