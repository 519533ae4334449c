// The accounting figures over a shop's history of 1,000, 100,000 and 1,000,000 invoices
// (tests/bench/shop_history.h): the dashboard summary, the G50 of the current month, the IFU
// declaration of the current year, the trial balance and the financial statements, each read
// by the accounting service and, as the limit, by plain C on the SQLite C API from the same
// kept totals (tests/bench/balances_c.c). Each figure runs once to warm up, then in rounds that
// alternate which side goes first; medians with their quartiles, the ratio to the limit, and
// the ratio to the figure at the smallest size. Run by hand, in a Release build:
//   build-release/tests/bench/report_figures_bench [rounds] [folder]
// KORDAVEL_BENCH_SIZES="1000,100000" chooses the sizes; the grown files are kept between runs
// (see shop_history.h).
#include "core/helpers/clock/clock.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "tests/bench/balances_c.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/shop_history.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kordavel;

namespace {

using kordavel::bench::run;
using kordavel::bench::seconds;

// Gives the services the same "now" from which main derives its bounds for the C side. If the two
// clocks differed, the two sides would read different months and days and the ratio would compare
// unequal work.
class HistoryNowClock : public Clock {
  public:
    QDateTime now() const override { return bench::historyNow(); }
};

// One measured figure: the same result computed by the service and by the C limit, with the
// seconds of the timed rounds kept per side. The closures capture main's locals by reference, so a
// Figure must not outlive the block that builds it.
struct Figure {
    const char* name;
    std::function<void()> ours;
    std::function<void()> limit;
    std::vector<double> oursRounds;
    std::vector<double> limitRounds;
};

// Renders a moment through the SQL runner's own conversion, so the bounds handed to the C side
// have the same textual form as the ones the engine binds.
QString text(const QDateTime& at) {
    return SqlRunner::toSqlValue(at).toString();
}

// Returns seconds. Both sides pass through the same std::function call, so its cost is equal in
// the ratio.
double timed(const std::function<void()>& side) {
    QElapsedTimer watch;
    watch.start();
    side();
    return seconds(watch);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 11);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    // Switched off before the first statement, so that logging does not enter the service's
    // timings while the C side has none.
    StatementLog::setEnabled(false);
    StampDuty::install(StampDutySettings::legacy());
    std::vector<qint64> sizes{1000, 100000, 1000000};
    const QString chosen = qEnvironmentVariable("KORDAVEL_BENCH_SIZES");
    // Sizes run in the order given, and the first one becomes the base of the last printed ratio,
    // so the list should start with the smallest. A piece that is not a number becomes 0.
    if (!chosen.isEmpty()) {
        sizes.clear();
        for (const QString& size : chosen.split(u',')) sizes.push_back(size.toLongLong());
    }
    // Median in seconds of each figure at the first size run. It lives outside the loop because
    // the later sizes are divided by it.
    std::map<std::string, double> smallest;
    for (const qint64 size : sizes) {
        const bench::ShopHistory history = bench::shopHistory(size);
        // The temporary byte array behind constData() lives until the end of the full expression,
        // so the pointer is still valid while printf reads it.
        std::printf("\n%lld invoices, %lld journal lines%s\n", size, history.journalLines,
                    history.seconds > 0 ? QStringLiteral(" (made in %1 s)")
                                              .arg(history.seconds, 0, 'f', 1)
                                              .toUtf8()
                                              .constData()
                                        : " (from the cache)");
        const QString folder = made->filePath(QStringLiteral("app-%1").arg(size));
        QDir().mkpath(folder);
        // The services work on a copy, which leaves the cached history as it was for later runs.
        // The copy must be in place before the database service opens its file.
        bench::copyShopHistory(history, QDir(folder).filePath(QStringLiteral("kordavel.sqlite")));
        qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.toUtf8());
        {
            // The inner block ends the services of one size before the next turn points the
            // environment variable at another folder.
            DatabaseServiceImpl database;
            HistoryNowClock clock;
            FilesServiceImpl files(database);
            ResourcesServiceImpl resources(database);
            CompanyServiceImpl companies(files, database, resources);
            AccountingServiceImpl accounting(database, clock, companies);
            // The IFU figure needs a company under that regime, so a second accounting service
            // gets a fixed one. It shares the database and the clock with the first.
            test::FixedCompany flatRate;
            flatRate.company =
                CompanyModel(CompanyModel::Fields{.companyName = QStringLiteral("Atlas"),
                                                  .taxRegime = TaxRegime::ifu,
                                                  .ifuActivity = IfuActivity::goods});
            AccountingServiceImpl ifuAccounting(database, clock, flatRate);
            // A trivial statement first, so that opening the database is over before its path is
            // asked for and before any timing.
            run(database.database().select(QStringLiteral("SELECT 1")));

            // The first row of database_list is the main database. Taking the path from the engine
            // itself makes the C side open the very file the service reads.
            const QString file = run(database.database().select("PRAGMA database_list"))
                                     .first()
                                     .value("file")
                                     .toString();
            sqlite3* plain = nullptr;
            sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);

            // Periods are half-open, with the start included and the end excluded. If the current
            // month starts on 1 June 2025, next is 1 July 2025, year is 1 January 2025 and
            // nextYear is 1 January 2026.
            const QDateTime month = bench::currentMonth();
            const QDateTime next = month.addMonths(1);
            const QDateTime year(QDate(month.date().year(), 1, 1), QTime(0, 0), Qt::LocalTime);
            const QDateTime nextYear = year.addYears(1);
            const QDate today = bench::historyNow().date();
            // Kept as named arrays because the closures below pass their raw pointers on every
            // round.
            const QByteArray startText = text(month).toUtf8(), endText = text(next).toUtf8();
            const QByteArray yearText = text(year).toUtf8(), nextYearText = text(nextYear).toUtf8();
            std::vector<QByteArray> boundTexts;
            // Thirteen bounds delimit twelve months. With a month of June 2025 they run from 1
            // July 2024 (k = -11) to 1 July 2025 (k = 1).
            for (int k = -11; k <= 1; ++k) boundTexts.push_back(text(month.addMonths(k)).toUtf8());
            // These pointers look into boundTexts, which must stay alive and unchanged as long as
            // they are used.
            std::vector<const char*> bounds;
            for (const QByteArray& b : boundTexts) bounds.push_back(b.constData());
            const QByteArray yesterday =
                text(QDateTime(today.addDays(-1), QTime(0, 0), Qt::LocalTime)).toUtf8();
            const QByteArray todayText =
                text(QDateTime(today, QTime(0, 0), Qt::LocalTime)).toUtf8();
            const QByteArray tomorrow =
                text(QDateTime(today.addDays(1), QTime(0, 0), Qt::LocalTime)).toUtf8();
            // Gathers the results of the C calls, so that their work has a use and cannot be
            // optimized away.
            long long sink = 0;

            std::vector<Figure> figures;
            figures.push_back({"dashboard summary",
                               [&] { (void)run(accounting.computeDashboardSummary()); },
                               [&] {
                                   sink += c_dashboard(plain, bounds.data(), yesterday.constData(),
                                                       todayText.constData(), tomorrow.constData());
                               },
                               {},
                               {}});
            // The service takes the end of the period before its start, while the C function takes
            // the start first.
            figures.push_back(
                {"G50 of the current month",
                 [&] { (void)run(accounting.computeG50Declaration(next, month)); },
                 [&] { sink += c_g50(plain, startText.constData(), endText.constData()); },
                 {},
                 {}});
            figures.push_back(
                {"IFU declaration of the current year",
                 [&] {
                     (void)run(
                         ifuAccounting.computeIfuDeclaration(std::nullopt, year.date().year()));
                 },
                 [&] {
                     // The limit reads two years in two calls, the current one and the one before,
                     // and both count in its time.
                     sink += c_ifu(plain, yearText.constData(), nextYearText.constData());
                     sink += c_ifu(plain, text(year.addYears(-1)).toUtf8().constData(),
                                   yearText.constData());
                 },
                 {},
                 {}});
            figures.push_back({"trial balance",
                               [&] { (void)run(accounting.fetchTrialBalance(std::nullopt)); },
                               [&] { sink += c_trial_balance(plain); },
                               {},
                               {}});
            figures.push_back({"financial statements",
                               [&] {
                                   // The rows are read once and feed both statements, so the time
                                   // of this figure includes a whole trial balance.
                                   const QList<TrialBalanceRowModel> rows =
                                       run(accounting.fetchTrialBalance(std::nullopt));
                                   (void)run(accounting.fetchIncomeStatement(rows));
                                   (void)run(accounting.fetchBalanceSheet(rows));
                               },
                               [&] { sink += c_statements(plain); },
                               {},
                               {}});
            for (Figure& f : figures) {
                // Untimed, so that the first round does not pay for cold caches on either side.
                f.ours();
                f.limit();
                for (int r = 0; r < rounds; ++r) {
                    // The side that goes second may find caches warmed by the first, so the order
                    // alternates: with 11 rounds, ours leads in six and the limit in five.
                    if (r % 2 == 0) {
                        f.oursRounds.push_back(timed(f.ours));
                        f.limitRounds.push_back(timed(f.limit));
                    } else {
                        f.limitRounds.push_back(timed(f.limit));
                        f.oursRounds.push_back(timed(f.ours));
                    }
                }
                const bench::Quartiles ours = bench::quartiles(f.oursRounds);
                const bench::Quartiles limit = bench::quartiles(f.limitRounds);
                const std::string key = f.name;
                // Set only at the first size, where the last ratio therefore prints as 1.00.
                if (!smallest.count(key)) smallest[key] = ours.median;
                // Seconds become milliseconds here. Medians of 0.012 s and 0.003 s print as 12.00
                // ms and 3.00 ms, 4.0x the limit. A zero divisor prints a ratio of 0 instead of
                // dividing.
                std::printf(
                    "  %-36s %8.2f ms [%.2f-%.2f]  C API %7.2f ms [%.2f-%.2f]  %5.1fx the "
                    "limit  %5.2fx the %lld figure\n",
                    f.name, ours.median * 1e3, ours.q1 * 1e3, ours.q3 * 1e3, limit.median * 1e3,
                    limit.q1 * 1e3, limit.q3 * 1e3,
                    limit.median > 0 ? ours.median / limit.median : 0,
                    smallest[key] > 0 ? ours.median / smallest[key] : 0, sizes.front());
            }
            // Testing the sum makes it observable to the compiler, at the price of at most one
            // stray space in the output.
            if (sink == 42) std::printf(" ");
            sqlite3_close(plain);
            run(database.close());
        }
    }
    return 0;
}
