// Cold start to the first frame, pair by pair against a bare Qt window. Each round starts the bare
// program and `kordavel` twice, offscreen, each ending itself once its window shows and timed to
// that moment (its own end left out): on an empty application-support folder (a first start: the
// database file is created and seeded before the first frame) and on a folder whose database an
// earlier start made (every start after that), in an order that turns from round to round; the
// medians and their ratios are printed. Start-up times swing with the machine's load, so the
// spread is printed with them.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from the start of the program to its first frame (the moment it prints on its
// standard output), or -1 when it failed.
double startOnce(const QString& program, const QString& supportDir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
    // The folder of the later starts gets its database from one start made before the rounds.
    QTemporaryDir used;
    if (startOnce(kordavel, used.path()) < 0) {
        std::fprintf(stderr, "kordavel did not reach its first frame\n");
        return 1;
    }
    std::vector<double> first, later, limit;
    for (int round = 0; round < rounds; ++round) {
        // Three starts a round, in an order that turns: bare, first, later; first, later, bare...
        double times[3] = {0, 0, 0};
        for (int step = 0; step < 3; ++step) {
            const int which = (step + round) % 3;
            times[which] = which == 0   ? startFresh(bare)
                           : which == 1 ? startFresh(kordavel)
                                        : startOnce(kordavel, used.path());
        }
        if (times[0] < 0 || times[1] < 0 || times[2] < 0) {
            std::fprintf(stderr, "a program did not reach its first frame\n");
            return 1;
        }
        limit.push_back(times[0]);
        first.push_back(times[1]);
        later.push_back(times[2]);
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() * 3 / 4] - v[v.size() / 4]) / v[v.size() / 2] * 100;
    };
    std::printf("bare Qt window:                median %.1f ms (interquartile spread %.0f%%)\n",
                median(limit), spread(limit));
    std::printf("kordavel, first start:         median %.1f ms (interquartile spread %.0f%%), "
                "ratio %.2fx\n",
                median(first), spread(first), median(first) / median(limit));
    std::printf("kordavel, start on its data:   median %.1f ms (interquartile spread %.0f%%), "
                "ratio %.2fx\n",
                median(later), spread(later), median(later) / median(limit));
    std::printf("over %d rounds\n", rounds);
    return 0;
}
