// Cold start to the first frame, pair by pair against a bare Qt window: each round starts
// `kordavel` on an empty application-support folder (offscreen, ending itself once its window
// shows) and the bare program, alternating which goes first; the medians and their ratio are
// printed. Start-up times swing with the machine's load, so the spread is printed with them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds to the end of the program, or -1 when it failed.
double startOnce(const QString& program) {
    QTemporaryDir support;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), support.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    const bool finished = process.waitForFinished(30000);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return elapsed;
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
    std::vector<double> app, limit;
    for (int round = 0; round < rounds; ++round) {
        const bool appFirst = round % 2 == 0;
        const double a1 = appFirst ? startOnce(kordavel) : startOnce(bare);
        const double a2 = appFirst ? startOnce(bare) : startOnce(kordavel);
        const double k = appFirst ? a1 : a2;
        const double b = appFirst ? a2 : a1;
        if (k < 0 || b < 0) {
            std::fprintf(stderr, "a program did not reach its first frame\n");
            return 1;
        }
        app.push_back(k);
        limit.push_back(b);
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[v.size() * 3 / 4] - v[v.size() / 4]) / v[v.size() / 2] * 100;
    };
    std::printf("kordavel to first frame: median %.1f ms (interquartile spread %.0f%%)\n",
                median(app), spread(app));
    std::printf("bare Qt window:          median %.1f ms (interquartile spread %.0f%%)\n",
                median(limit), spread(limit));
    std::printf("ratio: %.2fx over %d alternating rounds\n", median(app) / median(limit), rounds);
    return 0;
}
