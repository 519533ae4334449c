// The documents area over 100,000 sale orders, each invoiced (100,000 invoices, 200,000 lines):
//  - the invoice list, 25 rows a page, from a filter's change (a partner chip) to the painted
//    rows, unsorted and for each sort key the service knows (reference, date);
//  - the sales journal for a month and for a year, from the load to the painted page;
// each next to the limit: the very statements the application issued for it (captured from
// SQLite itself), replayed on the C API, and their page shown in a bare QTableView. The two sides
// alternate which runs first, round after round; medians with the interquartile spread. Run by
// hand, in a Release build:
//   build-release/tests/bench/document_list_bench [rounds] [folder]
#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "apps/core/my_documents/presentation/invoice_list_page.h"
#include "apps/core/my_documents/presentation/sales_journal_page.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/list/list_controller.h"
#include "core/components/routing/router_location.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bare_table.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/replay_connection.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/seam_doubles.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kOrders = 100000;
// Shared out evenly, 200 orders to a partner, so a filter on one name has more than the 25 rows of
// a page.
constexpr int kPartners = 500;
constexpr int kPageSize = 25;

// Stands in for the router the page asks for: an empty address, and navigation that does nothing
// and answers false.
class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return {}; }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

QString stampOf(int i) {
    // Steps of five minutes, 288 orders a day: order 100,000 falls on 14 December 2025 at 13:20
    // UTC, so all of them lie within one year.
    return QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC)
               .addSecs(qint64(i) * 300)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           u'Z';
}

void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        // This row is in place for all the inserts that follow and deleted by the last statement
        // of the same unit of work, so the finished database is without it.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        s.execute(
            QStringLiteral("INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES (1, 'C')"));
        s.execute(
            QStringLiteral("INSERT INTO \"Product\" (\"ID\", \"Description\", \"BuyPrice\", "
                           "\"SellPrice\", \"ProductCatalog_ID\") VALUES (1, 'P', '1', '2', 1)"));
        SqlStatement partner = s.prepare(QStringLiteral(
            "INSERT INTO \"Partner\" (\"ID\", \"FirstName\", \"LastName\") VALUES (?, ?, ?)"));
        for (int k = 1; k <= kPartners; ++k)
            partner.bind(k, QStringLiteral("Prénom%1").arg(k), QStringLiteral("Nom%1").arg(k))
                .step();
        // Order and invoice ids are given, not generated: invoice i belongs to order i, so the
        // lines can refer to both without reading an id back.
        SqlStatement order = s.prepare(QStringLiteral(
            "INSERT INTO \"Order\" (\"ID\", \"Order_ref\", \"Order_state\", \"OrderType\", "
            "\"Partner_ID\", \"Order_date\", \"Total_amount\", \"Payment_mode\") VALUES (?, ?, "
            "'blocked', 'sell', ?, ?, ?, 'cash')"));
        SqlStatement orderLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, "
            "1, 'L', '1', '0', ?, '0', ?)"));
        SqlStatement invoice = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice\" (\"ID\", \"Order_ID\", \"Invoice_ref\", \"Invoice_state\", "
            "\"Kind\", \"Discount\", \"Payment_term\", \"Payment_mode\", \"Partner_ID\", "
            "\"Invoice_date\") VALUES (?, ?, ?, ?, 'invoice', '0', 'immediat', ?, ?, ?)"));
        SqlStatement invoiceLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, 1, 'L', ?, '1', '0', 'unit', ?)"));
        const char* states[] = {"confirmed", "partiallyPaid", "paid"};
        const char* modes[] = {"cash", "check", "creditCard", "virement"};
        for (int i = 1; i <= kOrders; ++i) {
            const QString total = QStringLiteral("%1.50").arg(100 + i % 9000);
            // Orders start at 1 and so do partners: order 1 goes to partner 1, order 500 to 500
            // and order 501 to 1 again.
            const int partnerId = (i - 1) % kPartners + 1;
            const QString stamp = stampOf(i);
            order.bind(i, QStringLiteral("CMD/%1/2025").arg(i), partnerId, stamp, total).step();
            orderLine.bind(i, total, total).step();
            // Three states against four payment modes: the pairs repeat after 12 invoices, so all
            // the combinations occur.
            invoice
                .bind(i, i, QStringLiteral("INV/%1/2025").arg(i),
                      QString::fromLatin1(states[i % 3]), QString::fromLatin1(modes[i % 4]),
                      partnerId, stamp)
                .step();
            invoiceLine.bind(i, total, total).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    bench::run(db.unitOfWork(work));
}

void waitFor(ListHolderBase& holder) {
    // Sleeps until an event arrives and then looks at the state again. It returns at once when
    // nothing is loading, so the load has to be under way before the call; its end has to come
    // through this event loop.
    while (holder.loadState().loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitFor(SalesJournalHolder& holder) {
    while (holder.state().loading) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the work a page starts after its rows (the marketplace fees) end, outside the watch.
void settle(int ms = 150) {
    // Runs the event loop for a fixed time, with no condition to tell that the work has ended;
    // where the fees' signal is available, feesDone below waits on that first.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The statements of the page itself: the marketplace fees the page has computed afterwards, out
// of the watch, are left out.
std::vector<bench::CapturedStatement> pageStatements(std::vector<bench::CapturedStatement> all) {
    // The fee statements are known by fragments of their SQL, so a change to that text has to be
    // followed here. One that slipped through would be replayed on the bare side, making it look
    // slower and the ratio smaller.
    std::erase_if(all, [](const bench::CapturedStatement& s) {
        return s.sql.find("\"Tamsira_commission\" IS NOT NULL") != std::string::npos ||
               s.sql.find("l.\"Description\" LIKE ?") != std::string::npos ||
               s.sql.find("o.\"Origin\" = 'tamsira'") != std::string::npos;
    });
    return all;
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& bare) {
    const bench::Spread a = bench::spreadOf(ours);
    const bench::Spread b = bench::spreadOf(bare);
    std::printf("  %-44s %8.2f ms (IQR %5.1f%%) vs %8.2f ms (IQR %5.1f%%)  = %5.2fx\n", what,
                a.median * 1e3, a.relative(), b.median * 1e3, b.relative(),
                b.median > 0 ? a.median / b.median : 0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 15);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", made->filePath(QStringLiteral("app")).toUtf8());
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    // In place before the services are registered, and so before they open the database whose
    // statements it records.
    capture.install();
    StatementLog::setEnabled(false);

    MemorySecureStorage storage;
    test::TestSeams seams;
    // Mid-June 2025 lies inside the stored dates, so both the month and the year of the sales
    // journal have entries to show.
    seams.clock.set(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    // Held by pointer so that main can destroy it at a chosen point, after the database is closed
    // and before the application goes.
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    AppDatabase& db = services->database.database();
    QElapsedTimer watch;
    watch.start();
    fill(db);
    // SQLite is asked for the path of the file it opened; the first row of database_list is the
    // main database.
    const QString file = bench::run(db.select(QStringLiteral("PRAGMA database_list")))
                             .first()
                             .value("file")
                             .toString();
    std::printf(
        "%d orders and %d invoices stored in %.1f s; medians of %d alternating rounds; "
        "load %s\n",
        kOrders, kOrders, bench::seconds(watch), rounds, bench::loadAverage().c_str());
    // A second connection on the same file, with the settings read from the application's, so both
    // sides read the same data under the same conditions.
    sqlite3* bareDb =
        bench::openLikeTheApplication(file, bench::connectionSettings(db), false, true);
    StillLocation location;

    {
        // The invoice list in its desktop layout, 25 rows a page.
        TamsiraFeesProvider fees(db);
        // The order of declaration matters: the page, owned by the window through its layout,
        // refers to holder, and holder to fees, so they are destroyed in the reverse order, users
        // first.
        InvoiceListProvider holder(*services, fees);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new InvoiceListPage(holder, *services, location));
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        // The first load and the change of page size are both waited for, then three seconds let
        // the fees end, all before anything is counted or timed.
        holder.list().start();
        waitFor(holder);
        holder.list().changePageLimit(kPageSize);
        waitFor(holder);
        settle(3000);
        bench::BareTable bare(bareDb, 7);
        ListController& list = holder.list();
        // The fees each page has computed afterwards: a capture stops only once they are done
        // (the database idle).
        int feeRounds = 0;
        QObject::connect(&fees, &TamsiraFeesProvider::byInvoiceChanged,
                         [&feeRounds] { ++feeRounds; });
        // The argument is the count read ahead of the action that starts a computation; one more
        // signal than that means it is done. After 20 seconds the wait is given up, so a signal
        // that doesn't come can't hang the run.
        auto feesDone = [&feeRounds](int before) {
            QElapsedTimer wait;
            wait.start();
            while (feeRounds <= before && wait.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            settle(20);
        };
        const QString partner = QStringLiteral("partnerName");

        std::printf("Invoice list, a partner filter's change to the painted page of %d:\n",
                    kPageSize);
        for (const char* sortKey : {"", "invoiceRef", "date"}) {
            // The empty key leaves the list unsorted. For the others the filter left by the
            // previous key's last round is taken off first, so the change of sort runs on the
            // unfiltered list.
            if (*sortKey) {
                int before = feeRounds;
                if (!list.state().filters.isEmpty()) {
                    list.removeField(partner);
                    waitFor(holder);
                    feesDone(before);
                }
                before = feeRounds;
                list.onSort(QString::fromLatin1(sortKey));
                waitFor(holder);
                feesDone(before);
            }
            // The statements of each round's query, captured once from the application.
            std::vector<std::vector<bench::CapturedStatement>> asked(rounds);
            // Rounds 0 to 39 filter on Nom11 to Nom50, a different partner each time; round 40
            // starts over.
            auto filterOf = [](int round) { return QStringLiteral("Nom%1").arg(11 + round % 40); };
            // Taking off the old filter and entering the new text happen before the watch starts;
            // it covers the chip's addition, the load and the painting. With captured set, the
            // statements issued in between are stored for the bare side.
            auto ours = [&](int round, bool captured) {
                if (!list.state().filters.isEmpty()) {
                    const int before = feeRounds;
                    list.removeField(partner);
                    waitFor(holder);
                    feesDone(before);
                }
                list.onSearch(filterOf(round));
                const int before = feeRounds;
                if (captured) capture.start();
                QElapsedTimer one;
                one.start();
                list.addField(partner);
                waitFor(holder);
                // repaint draws before it returns, where update would leave the painting to a
                // later event, outside the watch.
                window.repaint();
                const double took = bench::seconds(one);
                // The fees are waited for after the time is taken, so that they neither count in
                // this round nor run into the next.
                feesDone(before);
                if (captured) asked[round] = pageStatements(capture.stop());
                return took;
            };
            // A first pass over all rounds records their statements; its times are dropped. The
            // timed pass then runs without capture, and bareRound has its statements ready
            // whichever side goes first.
            for (int r = 0; r < rounds; ++r) ours(r, true);
            std::vector<double> oursTimes, bareTimes;
            auto bareRound = [&](int round) {
                QElapsedTimer one;
                one.start();
                bare.model.replay(asked[round], kPageSize);
                bare.window.repaint();
                bareTimes.push_back(bench::seconds(one));
            };
            for (int r = 0; r < rounds; ++r) {
                if (bench::firstSideFirst(r)) {
                    oursTimes.push_back(ours(r, false));
                    bareRound(r);
                } else {
                    bareRound(r);
                    oursTimes.push_back(ours(r, false));
                }
            }
            // Both sides must show a full page for the times to compare; otherwise the counts go
            // to stderr and the report is still printed.
            if (holder.model().rowCount() != kPageSize || bare.model.rowCount() != kPageSize)
                std::fprintf(stderr, "pages of %d and %d rows\n", holder.model().rowCount(),
                             bare.model.rowCount());
            const std::string name = std::string("sort ") + (*sortKey ? sortKey : "none") + " (" +
                                     std::to_string(asked.front().size()) + " statements)";
            report(name.c_str(), oursTimes, bareTimes);
        }
    }

    {
        // The sales journal, desktop, for a month and for the year of the 100,000 orders.
        SalesJournalHolder holder(db, services->orderProgress, seams.clock);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new SalesJournalPage(holder, *services, [](qint64) {}));
        window.resize(1280, 800);
        window.show();
        waitFor(holder);
        bench::BareTable bare(bareDb, 7);
        std::printf("Sales journal, a load to the painted page of 50:\n");
        for (SalesJournalPeriod period : {SalesJournalPeriod::month, SalesJournalPeriod::year}) {
            holder.setPeriod(period);
            waitFor(holder);
            settle(200);
            // One load is recorded for the period and replayed in all its rounds. Whatever
            // setPeriod started has been waited for by now, so its statements aren't mixed in.
            capture.start();
            holder.load();
            waitFor(holder);
            settle(200);
            const std::vector<bench::CapturedStatement> asked = capture.stop();
            std::vector<double> oursTimes, bareTimes;
            auto ours = [&] {
                QElapsedTimer one;
                one.start();
                holder.load();
                waitFor(holder);
                window.repaint();
                oursTimes.push_back(bench::seconds(one));
                // Leaves time for what the page does after its rows, so it doesn't run into the
                // other side's turn.
                settle(50);
            };
            auto bareRound = [&] {
                QElapsedTimer one;
                one.start();
                bare.model.replay(asked, 50);
                bare.window.repaint();
                bareTimes.push_back(bench::seconds(one));
            };
            for (int r = 0; r < rounds; ++r) {
                if (bench::firstSideFirst(r)) {
                    ours();
                    bareRound();
                } else {
                    bareRound();
                    ours();
                }
            }
            const std::string name =
                std::string(period == SalesJournalPeriod::month ? "a month" : "a year") + " (" +
                std::to_string(holder.state().entries.size()) + " sales, " +
                std::to_string(asked.size()) + " statements)";
            report(name.c_str(), oursTimes, bareTimes);
            // Where the time goes: the journal service's load alone, for the same period.
            std::vector<double> service;
            // Taken from the holder, so the service loads the very period the page has shown. The
            // loop involves no page and no painting, and its times are set against the same bare
            // ones.
            const SalesJournalRange range = holder.range();
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer one;
                one.start();
                bench::run(SalesJournal::load(db, range.start, range.end,
                                              {.progress = &services->orderProgress}));
                service.push_back(bench::seconds(one));
            }
            report("  of which the journal service's load", service, bareTimes);
        }
    }

    // The bare tables that used this connection went out of scope with their blocks. The
    // application's database is closed through services, so that has to come before the reset.
    sqlite3_close(bareDb);
    bench::run(services->database.close());
    services.reset();
    return 0;
}
