// Cold start of the program to its first frame: each run starts `kordavel` on an empty
// application-support folder (offscreen), which ends itself as soon as its window shows.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString program() {
    return QStringLiteral(KORDAVEL_RUNTIME_DIR "/kordavel");
}

void ColdStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir support;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), support.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(QProcess::nullDevice());
        state.ResumeTiming();

        process.start(program(), {});
        const bool finished = process.waitForFinished(30000);

        state.PauseTiming();
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("kordavel did not reach its first frame");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
