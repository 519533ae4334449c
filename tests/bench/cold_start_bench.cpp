// Cold start to the first paint, pair by pair against a bare Qt window. Each round starts four
// programs, offscreen, one after the other, in an order that turns from round to round: the bare
// window; `kordavel` on an empty application-support folder (a first start: the database file is
// created and seeded before the first frame); `kordavel` on a folder whose database an earlier
// start made (every start after that), that file restored before each round; and the bare window
// that first opens that same database through the SQLite C API and reads its schema, the limit for
// a program that must read its database before its first frame. Every program paints its window
// and stays up; each prints the moment its first paint is done (KORDAVEL_TELL_FIRST_PAINT=1) and
// is timed from its start to that moment, then ended. The medians, their interquartile ranges and
// their ratios are printed; start-up times swing with the machine's load.
// Then what a user waits for on a shop's file: the start to its dashboard painted with its figures
// (the program prints that moment too), beside its first paint, each against the bare window that
// opens the same file first, turn about, on the benchmarks' shop history (one company made through
// the program's services, its sales copied by SQL over five years) of each size of
// KORDAVEL_BENCH_SIZES invoices (1000,1000000 unless given; the files are made once and kept, see
// shop_history.h), with the ratio to the same figure on the smallest size. The company's context
// (set up, a shop) is written to the folder's file storage, as the onboarding leaves it; a first
// start brings the file to the program's schema before the rounds. The file is not put back
// between rounds: a start writes little, and a copy of a large file at each round would cost more
// than the rounds. Run by hand, in a Release build:
//   build-rel/tests/bench/cold_start_bench [rounds]
#include "core/services/management/current_context/company_context.h"
#include "core/services/secure_storage/file_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/shop_history.h"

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
#include <optional>
#include <vector>

namespace {

using namespace kordavel;

// Milliseconds from the start of the program to the end of its first paint and, when asked, to its
// dashboard painted with its figures; -1 for a moment it did not reach.
struct Start {
    double firstPaint = -1;
    double dashboard = -1;
};

Start startOnce(const QString& program, const QString& supportDir,
                const QString& database = QString(), bool toTheDashboard = false,
                int timeoutMs = 30000) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!database.isEmpty()) environment.insert(QStringLiteral("KORDAVEL_BARE_DATABASE"), database);
    environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), supportDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_TELL_FIRST_PAINT"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"));
    // The company's context is in the folder's file.
    if (toTheDashboard)
        environment.insert(QStringLiteral("KORDAVEL_SECURE_STORAGE"), QStringLiteral("file"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long started = bench::steadyNowNs();
    process.start(program, {});
    QByteArray seen;
    Start start;
    const long long painted =
        bench::waitForMarker(process, seen, QByteArrayLiteral("first-paint-ns"), timeoutMs);
    if (painted >= 0) start.firstPaint = (painted - started) / 1e6;
    if (painted >= 0 && toTheDashboard) {
        const long long dashboard = bench::waitForMarker(
            process, seen, QByteArrayLiteral("dashboard-painted-ns"), timeoutMs);
        if (dashboard >= 0) start.dashboard = (dashboard - started) / 1e6;
    }
    bench::endProgram(process);
    return start;
}

double startFresh(const QString& program) {
    QTemporaryDir support;
    return startOnce(program, support.path()).firstPaint;
}

// Puts the saved database back in place, its journal files gone, so that every round starts on
// the same file.
bool restore(const QString& saved, const QString& file) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return QFile::copy(saved, file);
}

QList<int> sizes() {
    QList<int> found;
    const QString given =
        qEnvironmentVariable("KORDAVEL_BENCH_SIZES", QStringLiteral("1000,1000000"));
    for (const QString& size : given.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (size.trimmed().toInt() > 0) found.append(size.trimmed().toInt());
    std::sort(found.begin(), found.end());
    return found;
}

// The context the onboarding leaves for a shop working alone: set up, its profile and currency
// chosen, bound to no back end.
bool writeShopContext(const QString& supportDir) {
    CompanyContext context = CompanyContext::firstStart(QDate::currentDate().year());
    context.initialized = true;
    context.userType = enumName(BusinessProfile::store);
    context.fullName = QStringLiteral("Nadia Ziani");
    context.companyName = QStringLiteral("Atlas Distribution");
    context.preferredCurrency = QStringLiteral("DA");
    FileSecureStorage storage(
        QDir(supportDir).filePath(QString::fromLatin1(FileSecureStorage::kFileName)));
    try {
        bench::run(storage.write(QStringLiteral("user_context"), context.toJson().toJsonString()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the context could not be written: %s\n", error.what());
        return false;
    }
    return true;
}

struct Figure {
    std::vector<double> ours;
    std::vector<double> bare;
};

void printPair(const char* what, const Figure& figure, std::optional<double>& smallest) {
    const bench::Spread o = bench::spreadOf(figure.ours), b = bench::spreadOf(figure.bare);
    if (!smallest) smallest = o.median;
    const QByteArray name = QStringLiteral("kordavel, %1").arg(QString::fromUtf8(what)).toUtf8();
    bench::printSpread(name.constData(), o, "ms");
    bench::printSpread("bare window reading the file", b, "ms");
    std::printf("    ratios: %.2fx the bare window, %.2fx the same at %d invoices\n",
                o.median / b.median, o.median / *smallest, sizes().first());
}

// At each size, the start on the shop's file to its first paint and to its painted dashboard,
// and the bare window that opens the same file, turn about.
bool startsOnShopFiles(const QString& kordavel, const QString& bareDatabase, int rounds) {
    std::optional<double> smallestFirst, smallestDashboard;
    std::printf(
        "Start on a shop's file to the first paint and to the painted dashboard, %d rounds "
        "a size, turn about:\n",
        rounds);
    for (const int size : sizes()) {
        const bench::ShopHistory history = bench::shopHistory(size);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("kordavel.sqlite"));
        bench::copyShopHistory(history, file);
        if (!writeShopContext(folder.path())) return false;
        // The first start brings the file to the program's schema, however long that takes.
        if (startOnce(kordavel, folder.path(), {}, true, 30 * 60 * 1000).dashboard < 0) {
            std::fprintf(stderr, "kordavel did not paint its dashboard on %d invoices\n", size);
            return false;
        }
        Figure first, dashboard;
        for (int round = 0; round < rounds; ++round) {
            for (int step = 0; step < 2; ++step) {
                const bool oursNow = (step == 0) == bench::firstSideFirst(round);
                if (oursNow) {
                    const Start start = startOnce(kordavel, folder.path(), {}, true);
                    if (start.dashboard < 0) {
                        std::fprintf(stderr, "kordavel did not paint its dashboard\n");
                        return false;
                    }
                    first.ours.push_back(start.firstPaint);
                    dashboard.ours.push_back(start.dashboard);
                } else {
                    const double t = startOnce(bareDatabase, folder.path(), file).firstPaint;
                    if (t < 0) {
                        std::fprintf(stderr, "the bare window did not reach its first paint\n");
                        return false;
                    }
                    first.bare.push_back(t);
                    dashboard.bare.push_back(t);
                }
            }
        }
        std::printf("  %d invoices, %lld journal lines (file %.0f MB):\n", size,
                    history.journalLines, double(QFileInfo(file).size()) / 1e6);
        printPair("first paint", first, smallestFirst);
        printPair("dashboard painted with its figures", dashboard, smallestDashboard);
    }
    return true;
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
    if (startOnce(kordavel, used.path()).firstPaint < 0 || !QFileInfo::exists(file)) {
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
                           : which == 1 ? startOnce(bareDatabase, used.path(), file).firstPaint
                           : which == 2 ? startFresh(kordavel)
                                        : startOnce(kordavel, used.path()).firstPaint;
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
    return startsOnShopFiles(kordavel, bareDatabase, rounds) ? 0 : 1;
}
