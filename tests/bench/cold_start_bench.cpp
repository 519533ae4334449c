// Cold start to the first frame, pair by pair against a bare Qt window. Each round starts four
// programs, offscreen, each ending itself once its window shows and timed to that moment (its own
// end left out), in an order that turns from round to round: the bare window; `kordavel` on an
// empty application-support folder (a first start: the database file is created and seeded before
// the first frame); `kordavel` on a folder whose database an earlier start made (every start after
// that); and the bare window that first opens that same database through the SQLite C API and
// reads its schema, the limit for a program that must read its database before its first frame.
// The medians and their ratios are printed. Start-up times swing with the machine's load, so the
// spread is printed with them.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// Milliseconds from the start of the program to its first frame (the moment it prints on its
// standard output), or -1 when it failed.
double startOnce(const QString& program, const QString& supportDir,
                 const QString& database = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!database.isEmpty()) environment.insert(QStringLiteral("KORDAVEL_BARE_DATABASE"), database);
    environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), supportDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    process.start(program, {});
    const bool finished = process.waitForFinished(30000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    const QByteArray marker("first-frame-ns ");
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(marker)) continue;
        const long long shown = line.mid(marker.size()).trimmed().toLongLong();
        return (shown - std::chrono::nanoseconds(started).count()) / 1e6;
    }
    return -1;
}

double startFresh(const QString& program) {
    QTemporaryDir support;
    return startOnce(program, support.path());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    if (startOnce(kordavel, used.path()) < 0 || !QFileInfo::exists(file)) {
        std::fprintf(stderr, "kordavel did not reach its first frame\n");
        return 1;
    }
    std::vector<double> limit, limitDatabase, first, later;
    for (int round = 0; round < rounds; ++round) {
        double times[4] = {0, 0, 0, 0};
        for (int step = 0; step < 4; ++step) {
            const int which = (step + round) % 4;
            times[which] = which == 0   ? startFresh(bare)
                           : which == 1 ? startOnce(bareDatabase, used.path(), file)
                           : which == 2 ? startFresh(kordavel)
                                        : startOnce(kordavel, used.path());
        }
        if (std::any_of(std::begin(times), std::end(times), [](double t) { return t < 0; })) {
            std::fprintf(stderr, "a program did not reach its first frame\n");
            return 1;
        }
        limit.push_back(times[0]);
        limitDatabase.push_back(times[1]);
        first.push_back(times[2]);
        later.push_back(times[3]);
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() * 3 / 4] - v[v.size() / 4]) / v[v.size() / 2] * 100;
    };
    const auto line = [&spread](const char* name, const std::vector<double>& v) {
        std::printf("%-44s median %6.1f ms (interquartile spread %.0f%%)\n", name, median(v),
                    spread(v));
    };
    line("bare Qt window:", limit);
    line("bare Qt window reading the database first:", limitDatabase);
    line("kordavel, first start:", first);
    line("kordavel, start on its data:", later);
    std::printf(
        "ratios over %d rounds: first start %.2fx the bare window; start on its data "
        "%.2fx the bare window, %.2fx the bare window reading the database\n",
        rounds, median(first) / median(limit), median(later) / median(limit),
        median(later) / median(limitDatabase));
    return 0;
}
