// The financial reports as a user opens them, over a journal of 100,000 lines (10,000 entries over
// two years): from building the page to its figures painted, for the trial balance, the
// financial statements and one G50 month, each next to the best SQL for the same figures on the
// SQLite C API (one aggregate statement, amounts summed as doubles); and a ledger of 5,000 lines
// scrolled from top to bottom through its model, next to a bare QListView of as many text rows.
// Run by hand, in a Release build:
//   build-release/tests/bench/financials_bench [rounds] [folder]
#include "apps/core/dashboard/accounting_reports_provider.h"
#include "apps/core/financials/components/move_list_view.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kordavel;

namespace {

// 10,000 entries of ten lines make the 100,000 lines of the journal; the ledger's 5,000 come on
// top of them.
constexpr int kEntries = 10000;
constexpr int kLinesPerEntry = 10;
constexpr int kLedgerEntries = 2500;  // two lines each on the ledger's account

// Entries are 6,300 seconds apart, an hour and three quarters. Entry 0 falls on 1 January 2024 at
// 08:00 UTC and entry 9,999 on 30 December 2025 at 10:15, which spreads the journal over two
// years. The text ends in Z, as do the bounds in g50Sql.
QString stampOf(int i) {
    return QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC)
               .addSecs(qint64(i) * 6300)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           u'Z';
}

void fill(AppDatabase& db) {
    bench::run(db.unitOfWork([](SqlSession& s) {
        // This row is there for the whole of the filling and is removed by the last statement of
        // the same unit of work.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement move = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\") VALUES (?, "
            "'VTE', ?)"));
        SqlStatement line = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)"));
        // The position decides the side: even places are debited and odd ones credited, so 411
        // gets a debit and 700 a credit. The list must have exactly kLinesPerEntry accounts.
        const char* accounts[kLinesPerEntry] = {"411", "700", "4457", "4456", "601",
                                                "401", "512", "53",   "4471", "44575"};
        for (int i = 0; i < kEntries; ++i) {
            move.bind(QStringLiteral("FAC/%1").arg(i), stampOf(i)).step();
            // Read right after the entry's own insert, before its lines add rows of their own.
            const qint64 id = move.lastInsertId();
            for (int k = 0; k < kLinesPerEntry; ++k) {
                // The decimals are not padded: for k = 0, entry 42 gives 100.42 and entry 7 gives
                // 100.7, that is 100.70.
                const QString amount = QStringLiteral("%1.%2").arg(100 + k).arg(i % 100);
                const bool debit = k % 2 == 0;
                // The other side is left without an amount instead of being given a zero; SQLite's
                // total() skips NULLs and still answers 0.0 when it finds nothing else.
                line.bind(QString::fromLatin1(accounts[k]), id,
                          debit ? std::optional<QString>(amount) : std::nullopt,
                          debit ? std::nullopt : std::optional<QString>(amount))
                    .step();
            }
        }
        // The ledger's account: 2,500 entries of two lines on 5121.
        for (int i = 0; i < kLedgerEntries; ++i) {
            move.bind(QStringLiteral("BQ/%1").arg(i), stampOf(i)).step();
            const qint64 id = move.lastInsertId();
            // The two lines carry 10.5 on each side of the same account, so every one of these
            // entries balances. Their stamps restart at 1 January 2024 and run to 1 July of that
            // year.
            line.bind(QStringLiteral("5121"), id, std::optional<QString>(QStringLiteral("10.5")),
                      std::optional<QString>())
                .step();
            line.bind(QStringLiteral("5121"), id, std::optional<QString>(),
                      std::optional<QString>(QStringLiteral("10.5")))
                .step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// Waits on the event loop (the database answers through it) until `done` holds, asleep between
// events: the timed overload returns at once when nothing is pending, and the loop spinning on
// it took a core from the database thread that the C API side never had to share.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The best SQL for a report: its statements stepped to the end on the C API.
double sqlOnce(sqlite3* db, const std::vector<std::string>& statements) {
    // The clock covers preparing, stepping and finalizing, so each round pays for parsing the SQL
    // again.
    QElapsedTimer watch;
    watch.start();
    // Adding up every column forces each value to be read and converted, as a reader of the report
    // would need. Text that is not a number, such as a label, counts as 0.
    double sink = 0;
    for (const std::string& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                sink += sqlite3_column_double(statement, c);
        sqlite3_finalize(statement);
    }
    // Using the sum in a visible way keeps the compiler from dropping the additions above.
    if (sink < 0) std::printf(" ");
    return bench::seconds(watch);
}

// Serves as the bare side of both the trial balance and the financial statements. The label comes
// from a subquery, so an account without one still has its row, and LIMIT 1 keeps to a single
// label. total() adds the amounts as doubles.
const std::string kTrialSql =
    "SELECT l.\"Account\", (SELECT a.\"Label\" FROM \"Account\" a WHERE a.\"Number\" = "
    "l.\"Account\" LIMIT 1), total(l.\"Debit\"), total(l.\"Credit\") FROM \"AccountMoveLine\" l "
    "GROUP BY l.\"Account\" ORDER BY l.\"Account\"";

// Two statements: the month's totals per account, then those of 4456 and 4457 for all that came
// before it. The window includes its start and excludes its end, and the second statement stops at
// that same start, so no line is counted in both.
std::vector<std::string> g50Sql() {
    // julianday turns the stamps into numbers, so that instants are compared and not their
    // spelling.
    const std::string window =
        "julianday(m.\"creationTime\") >= julianday('2025-02-28T23:00:00.000Z') AND "
        "julianday(m.\"creationTime\") < julianday('2025-03-31T22:00:00.000Z')";
    return {
        "SELECT l.\"Account\", total(l.\"Debit\"), total(l.\"Credit\") FROM "
        "\"AccountMoveLine\" l JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" "
        "WHERE l.\"Account\" IN ('700', '4457', '4456', '4471', '4428', '4449', '44575') AND " +
            window + " GROUP BY l.\"Account\"",
        "SELECT l.\"Account\", total(l.\"Debit\"), total(l.\"Credit\") FROM "
        "\"AccountMoveLine\" l JOIN \"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" "
        "WHERE l.\"Account\" IN ('4456', '4457') AND julianday(m.\"creationTime\") < "
        "julianday('2025-02-28T23:00:00.000Z') GROUP BY l.\"Account\""};
}

// One report from building it to its figures painted.
template <typename Report>
double pageOnce(AccountingReportsProvider& reports, ScreenServices& services, QWidget& window,
                const std::function<bool(const AccountingReportsState&)>& loaded) {
    // Times one opening of a report in a window that is already shown. The caller's test on the
    // provider's state says when the figures are there; the result is in seconds, like that of
    // sqlOnce.
    QElapsedTimer watch;
    watch.start();
    auto* report = new Report(reports, services, DeviceSize::desktop, &window);
    window.layout()->addWidget(report);
    // A widget added to a window already on show stays hidden until it is shown itself.
    report->show();
    // The load starts on the loop's next turn, as when the page opens.
    QCoreApplication::processEvents();
    // The provider outlives the reports and may still hold the figures of the round before. The
    // turn of the loop above lets the new load begin first, and the tests ask that loading be over
    // as well as that figures exist.
    waitUntil([&] { return loaded(reports.state()); });
    // Widgets the report has replaced while loading are destroyed now, so that the repaint draws
    // what is left in their place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.repaint();
    const double elapsed = bench::seconds(watch);
    // Deleted after the clock is read, so closing is not counted; this also takes the report out
    // of the layout and leaves the window free for the next one.
    delete report;
    return elapsed;
}

void printPair(const char* name, const std::vector<double>& page, const std::vector<double>& sql) {
    const bench::Spread p = bench::spreadOf(page);
    const bench::Spread s = bench::spreadOf(sql);
    std::printf("%s\n", name);
    bench::printSpread("page, open to painted figures", p, "ms", 1e3);
    bench::printSpread("best SQL on the C API", s, "ms", 1e3);
    // Above 1 the page is the slower side; a zero median on the SQL side prints 0 instead of
    // dividing by it.
    std::printf("  %-46s %8.2fx\n", "ratio", s.median > 0 ? p.median / s.median : 0);
}

// Scrolls a list from top to bottom a page at a time, painting each page.
double scrollOnce(QAbstractItemView& view) {
    QElapsedTimer watch;
    watch.start();
    QScrollBar* bar = view.verticalScrollBar();
    // The round before left the bar at the bottom; without this the loop would end at once.
    bar->setValue(0);
    // An item view draws its rows on its viewport, so that is what gets repainted, at once and
    // inside the clock.
    view.viewport()->repaint();
    while (bar->value() < bar->maximum()) {
        // setValue holds the bar within its range, so the last step lands exactly on the maximum
        // and ends the loop: with a maximum of 250 and pages of 100 the stops are 100, 200 and
        // 250.
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
    }
    return bench::seconds(watch);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so the variable is settled
    // first. A platform already chosen by the user is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // Without buffering, each result shows as soon as it is printed, even when the output goes to
    // a file or a pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 9);
    const auto folder = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder->path().toUtf8());
    // Set before the first local time is worked out: the clock below stands at 10:00 local time.
    qputenv("TZ", "Africa/Algiers");
    StatementLog::setEnabled(false);
    // In place before any page is built, so that labels made later go through translate.
    setLabelTranslator(
        [](const QString& key, const TranslationArgs& args) { return translate(key, args); });

    MemorySecureStorage storage;
    test::TestSeams seams;
    // A fixed day inside March 2025, the month the G50 statements read.
    seams.clock.set(QDateTime(QDate(2025, 3, 20), QTime(10, 0), Qt::LocalTime));
    // Both doubles are set before the services are registered and the first one is asked for.
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    ScreenServices services = ScreenServices::fromLocator(seams.seams());
    AppDatabase& db = services.database.database();
    fill(db);
    const QString copy = folder->path() + QStringLiteral("/copy.sqlite");
    // Taken after the filling, so both sides read the same rows, while the C API works on a file
    // of its own and shares no lock with the application. SQLite refuses a target that already
    // holds data.
    bench::run(db.execute("VACUUM INTO ?", copy));
    sqlite3* c = nullptr;
    sqlite3_open_v2(copy.toUtf8().constData(), &c, SQLITE_OPEN_READONLY, nullptr);

    AccountingReportsProvider reports(services.accounting, services.bus);
    QWidget window;
    // The layout sets itself on the window, where pageOnce finds it to add each report.
    new QVBoxLayout(&window);
    window.resize(1280, 800);
    // Shown and settled before the rounds, so that the window's own first display is in no sample.
    window.show();
    QCoreApplication::processEvents();

    // Joins the two sides of one comparison: page runs and times a whole opening, and sql holds
    // the statements for sqlOnce.
    struct Pair {
        const char* name;
        std::function<double()> page;
        std::vector<std::string> sql;
    };
    const std::vector<Pair> pairs{
        {"Trial balance",
         [&] {
             return pageOnce<BalanceGeneraleReport>(
                 reports, services, window, [](const AccountingReportsState& s) {
                     return !s.loadingTrialBalance && !s.trialBalance.isEmpty();
                 });
         },
         {kTrialSql}},
        {"Financial statements",
         [&] {
             return pageOnce<FinancialStatementsReport>(
                 reports, services, window, [](const AccountingReportsState& s) {
                     return !s.loadingFinancialStatements && s.balanceSheet.has_value();
                 });
         },
         {kTrialSql}},
        {"G50, March 2025",
         [&] {
             return pageOnce<G50Report>(reports, services, window,
                                        [](const AccountingReportsState& s) {
                                            return !s.loadingG50 && s.g50.has_value();
                                        });
         },
         g50Sql()},
    };
    std::printf("Medians of %d rounds over %d entries of %d lines (and %d ledger lines)\n", rounds,
                kEntries, kLinesPerEntry, 2 * kLedgerEntries);
    for (const Pair& pair : pairs) {
        std::vector<double> page, sql;
        for (int r = 0; r < rounds; ++r) {
            // Taking turns keeps either side from always running on caches the other has warmed.
            if (bench::firstSideFirst(r)) {
                page.push_back(pair.page());
                sql.push_back(sqlOnce(c, pair.sql));
            } else {
                sql.push_back(sqlOnce(c, pair.sql));
                page.push_back(pair.page());
            }
        }
        printPair(pair.name, page, sql);
    }

    // The ledger: its entries read once, then scrolled through the model and a bare list.
    const QList<AccountMoveModel> moves = bench::run(services.accounting.listAccountMove("5121"));
    auto* model = new MoveListModel(QStringLiteral("dd/MM/yyyy"), &window);
    model->setMoves(moves);
    auto* delegate = new MoveDelegate(MoveDelegate::Kind::ledger);
    delegate->setActions(true);
    auto* ledger = new MoveListView(model, delegate, &window);
    QStringList rows;
    // The bare list gets one row for the entry and one for each of its lines, so an entry of two
    // lines gives three rows of text.
    for (const AccountMoveModel& move : moves) {
        rows << move.reference();
        for (const AccountMoveLineModel& line : move.lines())
            rows << line.account() + QStringLiteral("  ") + line.debit().toString();
    }
    auto* bare = new QListView(&window);
    bare->setModel(new QStringListModel(rows, bare));
    // The list measures one row and uses its height for all, which keeps the bare side's layout as
    // cheap as it can be.
    bare->setUniformItemSizes(true);
    // Both views sit in the same layout and stay visible together, so each is scrolled in its
    // settled share of the window.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(ledger), static_cast<QAbstractItemView*>(bare)}) {
        window.layout()->addWidget(view);
        view->show();
    }
    QCoreApplication::processEvents();
    std::vector<double> modelSide, bareSide;
    for (int r = 0; r < rounds; ++r) {
        if (bench::firstSideFirst(r)) {
            modelSide.push_back(scrollOnce(*ledger));
            bareSide.push_back(scrollOnce(*bare));
        } else {
            bareSide.push_back(scrollOnce(*bare));
            modelSide.push_back(scrollOnce(*ledger));
        }
    }
    std::printf("Ledger of %lld lines scrolled top to bottom\n", qint64(moves.size()) * 2);
    bench::printSpread("ledger through its model", bench::spreadOf(modelSide), "ms", 1e3);
    bench::printSpread("bare QListView of the same text rows", bench::spreadOf(bareSide), "ms",
                       1e3);
    std::printf("  %-46s %8.2fx\n", "ratio",
                bench::spreadOf(modelSide).median / bench::spreadOf(bareSide).median);
    sqlite3_close(c);
    // The window would destroy the view only at the end of main; deleting it here has it gone
    // before the database closes.
    delete ledger;
    bench::run(services.database.close());
    // The storage and the clock are locals of main, so the locator is emptied while they still
    // exist.
    locator().reset();
    return 0;
}
