// Resident memory of the idle application against a bare Qt window that has opened the same
// database. Each round restores one saved database (made by an earlier start of `kordavel`) into
// two folders and starts, one after the other in an order that turns from round to round,
// `kordavel` on one and `bare_window_database` on the other (it opens the file through the SQLite
// C API, reads its schema and keeps the connection open). Both run offscreen, paint their window
// (each prints the moment its first paint is done) and stay up; the resident memory is read from
// /proc a fixed time after the start (5 s unless told), then the program is ended. Medians,
// interquartile ranges and the ratio of the medians are printed, with the anonymous part (heap,
// stacks) and the part mapped from files (libraries, fonts) of each. The application's own
// files are first dropped from the system's cache, so that they are mapped as read from the disk,
// like the system's libraries, not as the linker wrote them. Run by hand, in a Release build:
//   build-rel/tests/bench/idle_memory_bench [rounds] [seconds idle]
#include "tests/bench/bench_pairs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kordavel;

struct Sample {
    bool ok = false;
    bench::Resident resident;
};

// Starts `program` on `supportDir`, waits for its first paint and until `idleMs` after its
// start, reads its resident memory and ends it.
Sample idleOnce(const QString& program, const QString& supportDir, int idleMs,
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
    Sample sample;
    if (bench::waitForFirstPaint(process) >= 0) {
        // Its output is read and dropped meanwhile: a full pipe would stop the program.
        const long long until = started + (long long)idleMs * 1000000;
        for (long long left = until - bench::steadyNowNs(); left > 0;
             left = until - bench::steadyNowNs()) {
            if (process.waitForReadyRead(int(std::max(1LL, left / 1000000))))
                process.readAllStandardOutput();
            else if (process.state() != QProcess::Running)
                break;
        }
        if (process.state() == QProcess::Running) {
            sample.resident = bench::residentOf(process.processId());
            sample.ok = sample.resident.total > 0;
        }
    }
    bench::endProgram(process);
    return sample;
}

bool restore(const QString& saved, const QString& file) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return QFile::copy(saved, file);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    const int idleMs = argc > 2 ? std::max(1, std::atoi(argv[2])) * 1000 : 5000;
    const QString kordavel = QStringLiteral(KORDAVEL_RUNTIME_DIR "/kordavel");
    const QString bareDatabase = QStringLiteral(KORDAVEL_BENCH_DIR "/bare_window_database");

    // The database: made by one start of the application, then saved whole (its journal rolled
    // back, its log moved into the file), so that every round is a later start on it.
    QTemporaryDir made, appFolder, bareFolder;
    const QString madeFile = made.filePath(QStringLiteral("kordavel.sqlite"));
    const QString saved = made.filePath(QStringLiteral("saved.sqlite"));
    if (!idleOnce(kordavel, made.path(), 1000).ok || !QFileInfo::exists(madeFile) ||
        !bench::saveDatabase(bareDatabase, madeFile, saved)) {
        std::fprintf(stderr, "the database could not be made\n");
        return 1;
    }
    // The application's own files are then read back from the disk, as the system's libraries
    // were: the first round counts them as a start after a boot does.
    bench::dropCachedPagesOf(QStringLiteral(KORDAVEL_RUNTIME_DIR));
    const QString appFile = appFolder.filePath(QStringLiteral("kordavel.sqlite"));
    const QString bareFile = bareFolder.filePath(QStringLiteral("kordavel.sqlite"));

    std::vector<double> app, appAnonymous, appFiles, bare, bareAnonymous, bareFiles;
    for (int round = 0; round < rounds; ++round) {
        if (!restore(saved, appFile) || !restore(saved, bareFile)) {
            std::fprintf(stderr, "the database could not be restored\n");
            return 1;
        }
        Sample ours, limit;
        if (bench::firstSideFirst(round)) {
            ours = idleOnce(kordavel, appFolder.path(), idleMs);
            limit = idleOnce(bareDatabase, bareFolder.path(), idleMs, bareFile);
        } else {
            limit = idleOnce(bareDatabase, bareFolder.path(), idleMs, bareFile);
            ours = idleOnce(kordavel, appFolder.path(), idleMs);
        }
        if (!ours.ok || !limit.ok) {
            std::fprintf(stderr, "a program did not paint or did not stay up\n");
            return 1;
        }
        app.push_back(ours.resident.total);
        appAnonymous.push_back(ours.resident.anonymous);
        appFiles.push_back(ours.resident.files);
        bare.push_back(limit.resident.total);
        bareAnonymous.push_back(limit.resident.anonymous);
        bareFiles.push_back(limit.resident.files);
    }
    const double mib = 1.0 / (1024 * 1024);
    std::printf("Resident memory %.0f s after the start, %d alternating rounds:\n", idleMs / 1e3,
                rounds);
    const bench::Spread a = bench::spreadOf(app), b = bench::spreadOf(bare);
    bench::printSpread("kordavel", a, "MiB", mib);
    bench::printSpread("  of it anonymous", bench::spreadOf(appAnonymous), "MiB", mib);
    bench::printSpread("  of it mapped from files", bench::spreadOf(appFiles), "MiB", mib);
    bench::printSpread("bare Qt window that opened the database", b, "MiB", mib);
    bench::printSpread("  of it anonymous", bench::spreadOf(bareAnonymous), "MiB", mib);
    bench::printSpread("  of it mapped from files", bench::spreadOf(bareFiles), "MiB", mib);
    std::printf("ratio of the medians: %.2fx\n", a.median / b.median);
    return 0;
}
