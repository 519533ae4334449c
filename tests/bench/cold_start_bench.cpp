// Cold start to the first paint, pair by pair against a bare Qt window. Each round starts four
// programs, offscreen, one after the other, in an order that turns from round to round: the bare
// window; `kordavel` on an empty application-support folder (a first start: the database file is
// created and seeded before the first frame); `kordavel` on a folder whose database an earlier
// start made (every start after that), that file restored before each round; and the bare window
// that first opens that same database through the SQLite C API and reads its schema, the limit for
// a program that must read its database before its first frame. Every program paints its window
// and stays up; each prints the moment its first paint is done (KORDAVEL_TELL_FIRST_PAINT=1) and
// is timed from its start to that moment, then ended. The medians, their interquartile ranges and
// their ratios are printed; start-up times swing with the machine's load. Run by hand, in a
// Release build:
//   build-rel/tests/bench/cold_start_bench [rounds]
#include "tests/bench/bench_pairs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

using namespace kordavel;

// Milliseconds from the start of the program to the end of its first paint, or -1 when it failed.
double startOnce(const QString& program, const QString& supportDir,
                 const QString& database = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!database.isEmpty()) environment.insert(QStringLiteral("KORDAVEL_BARE_DATABASE"), database);
    environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), supportDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_TELL_FIRST_PAINT"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long started = bench::steadyNowNs();
    process.start(program, {});
    const long long painted = bench::waitForFirstPaint(process);
    bench::endProgram(process);
    return painted < 0 ? -1 : (painted - started) / 1e6;
}

double startFresh(const QString& program) {
    QTemporaryDir support;
    return startOnce(program, support.path());
}

// Puts the saved database back in place, its journal files gone, so that every round starts on
// the same file.
bool restore(const QString& saved, const QString& file) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return QFile::copy(saved, file);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    const QString kordavel = QStringLiteral(KORDAVEL_RUNTIME_DIR "/kordavel");
    const QString bare = QStringLiteral(KORDAVEL_BENCH_DIR "/bare_window");
    const QString bareDatabase = QStringLiteral(KORDAVEL_BENCH_DIR "/bare_window_database");
    // The folder of the later starts gets its database from one start made before the rounds.
    QTemporaryDir used;
    const QString file = used.filePath(QStringLiteral("kordavel.sqlite"));
    const QString saved = used.filePath(QStringLiteral("saved.sqlite"));
    if (startOnce(kordavel, used.path()) < 0 || !QFileInfo::exists(file)) {
        std::fprintf(stderr, "kordavel did not reach its first paint\n");
        return 1;
    }
    // The program was ended after its paint: the file is saved whole (its journal rolled back,
    // its log moved into it).
    if (!bench::saveDatabase(bareDatabase, file, saved)) {
        std::fprintf(stderr, "the database could not be saved\n");
        return 1;
    }
    std::vector<double> limit, limitDatabase, first, later;
    for (int round = 0; round < rounds; ++round) {
        double times[4] = {0, 0, 0, 0};
        for (int step = 0; step < 4; ++step) {
            const int which = (step + round) % 4;
            if ((which == 1 || which == 3) && !restore(saved, file)) {
                std::fprintf(stderr, "the database could not be restored\n");
                return 1;
            }
            times[which] = which == 0   ? startFresh(bare)
                           : which == 1 ? startOnce(bareDatabase, used.path(), file)
                           : which == 2 ? startFresh(kordavel)
                                        : startOnce(kordavel, used.path());
        }
        if (std::any_of(std::begin(times), std::end(times), [](double t) { return t < 0; })) {
            std::fprintf(stderr, "a program did not reach its first paint\n");
            return 1;
        }
        limit.push_back(times[0]);
        limitDatabase.push_back(times[1]);
        first.push_back(times[2]);
        later.push_back(times[3]);
    }
    std::printf("Start to the end of the first paint, %d rounds, order turning:\n", rounds);
    const bench::Spread l = bench::spreadOf(limit), ld = bench::spreadOf(limitDatabase),
                        f = bench::spreadOf(first), a = bench::spreadOf(later);
    bench::printSpread("bare Qt window", l, "ms");
    bench::printSpread("bare Qt window reading the database first", ld, "ms");
    bench::printSpread("kordavel, first start", f, "ms");
    bench::printSpread("kordavel, start on its data", a, "ms");
    std::printf(
        "ratios of the medians: first start %.2fx the bare window; start on its data %.2fx the "
        "bare window, %.2fx the bare window reading the database\n",
        f.median / l.median, a.median / l.median, a.median / ld.median);
    return 0;
}
