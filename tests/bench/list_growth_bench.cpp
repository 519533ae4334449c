// The order, invoice and ticket lists as a shop's history grows: one file grown to 1,000, then
// 100,000, then 1,000,000 invoices (each with its sale order and their lines, and a till ticket;
// dates over five years), and at each size, for each list in its desktop layout, 25 rows a page:
//  - the first page painted: a load of the list to its painted rows;
//  - a search keystroke: a search chip set, to the painted page: the customer's name (orders,
//    invoices) and the reference, found through its text index (one document, then a piece of
//    the references that thousands share, spread over the list or gathered at its far end);
//  - a sort by a column of the partner (orders, invoices), the customer's name;
//  - the global search, from the Enter that starts a run in its overlay to its hits painted: a
//    reference, a customer's name, a piece of the references that thousands share;
// each next to the limit: the very statements the application issued for it (captured from
// SQLite itself), replayed on the C API, and their page shown in a bare QTableView. The sides
// alternate which runs first, round after round; medians with their quartiles, and each figure's
// ratio to the same figure at 1,000 invoices. Run by hand, in a Release build:
//   build-release/tests/bench/list_growth_bench [rounds] [folder] [largest size]
#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/application/order_list_holder.h"
#include "apps/core/my_documents/application/ticket_list_provider.h"
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "apps/core/my_documents/presentation/invoice_list_page.h"
#include "apps/core/my_documents/presentation/order_list_page.h"
#include "apps/core/my_documents/presentation/ticket_list_page.h"
#include "apps/core/root/global_search.h"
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
#include "core/services/permissions/permission_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bare_table.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/replay_connection.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kPartners = 2000;
constexpr int kPageSize = 25;

class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return {}; }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

// Five years of dates, each month alike, whatever the size: the i-th of n documents.
QString stampOf(qint64 i, qint64 n) {
    const qint64 span = qint64(5) * 365 * 24 * 3600;
    return QDateTime(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC)
               .addSecs(span * (i % n) / n)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           u'Z';
}

// Grows the file from `from` to `to` invoices by plain SQL following the schema. The dates are
// spread over five years by their number at the final size, so that the file at each size holds
// documents of every period.
void grow(AppDatabase& db, qint64 from, qint64 to, qint64 largest) {
    auto work = [from, to, largest](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        if (from == 0) {
            s.execute(QStringLiteral(
                "INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES (1, 'Café')"));
            s.execute(QStringLiteral(
                "INSERT INTO \"Product\" (\"ID\", \"Description\", \"BuyPrice\", \"SellPrice\", "
                "\"ProductCatalog_ID\") VALUES (1, 'Café', '1', '2', 1)"));
            SqlStatement partner = s.prepare(QStringLiteral(
                "INSERT INTO \"Partner\" (\"ID\", \"PartnerType\", \"FirstName\", \"LastName\") "
                "VALUES (?, 'customer', ?, ?)"));
            for (int k = 1; k <= kPartners; ++k)
                partner.bind(k, QStringLiteral("Prénom%1").arg(k), QStringLiteral("Nom%1").arg(k))
                    .step();
        }
        SqlStatement order = s.prepare(QStringLiteral(
            "INSERT INTO \"Order\" (\"ID\", \"Order_ref\", \"Order_state\", \"OrderType\", "
            "\"Partner_ID\", \"Order_date\", \"Total_amount\", \"Payment_mode\") VALUES (?, ?, "
            "?, 'sell', ?, ?, ?, 'cash')"));
        SqlStatement orderLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, "
            "1, 'Café', '1', '0', ?, '0', ?)"));
        SqlStatement invoice = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice\" (\"ID\", \"Order_ID\", \"Invoice_ref\", \"Invoice_state\", "
            "\"Kind\", \"Discount\", \"Payment_term\", \"Payment_mode\", \"Partner_ID\", "
            "\"Invoice_date\") VALUES (?, ?, ?, ?, 'invoice', '0', 'immediat', ?, ?, ?)"));
        SqlStatement invoiceLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Product_ID\", \"Description\", "
            "\"Total_amount\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, 1, 'Café', ?, '1', '0', 'unit', ?)"));
        SqlStatement ticket = s.prepare(QStringLiteral(
            "INSERT INTO \"Ticket\" (\"ID\", \"Ticket_ref\", \"Order_ID\", \"Ticket_date\", "
            "\"CurrencySymbol\", \"Payment_mode\", \"Ticket_state\") VALUES (?, ?, ?, ?, 'DA', "
            "?, 'confirmed')"));
        const char* orderStates[] = {"confirmed", "blocked", "blocked", "canceled"};
        const char* states[] = {"confirmed", "partiallyPaid", "paid"};
        const char* modes[] = {"cash", "check", "creditCard", "virement"};
        for (qint64 i = from + 1; i <= to; ++i) {
            const QString total = QStringLiteral("%1.50").arg(100 + i % 9000);
            const qint64 partnerId = (i * 7919) % kPartners + 1;
            const QString stamp = stampOf(i, largest);
            const int year = 2021 + int((i % largest) * 5 / largest);
            order
                .bind(i, QStringLiteral("CMD/%1/%2").arg(i).arg(year),
                      QString::fromLatin1(orderStates[i % 4]), partnerId, stamp, total)
                .step();
            orderLine.bind(i, total, total).step();
            invoice
                .bind(i, i, QStringLiteral("FAC/%1/%2").arg(i).arg(year),
                      QString::fromLatin1(states[i % 3]), QString::fromLatin1(modes[i % 4]),
                      partnerId, stamp)
                .step();
            invoiceLine.bind(i, total, total).step();
            ticket
                .bind(i, QStringLiteral("TCK/%1/%2").arg(i).arg(year), i, stamp,
                      QString::fromLatin1(modes[i % 2]))
                .step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    bench::run(db.unitOfWork(work));
    bench::run(db.execute(QStringLiteral("ANALYZE")));
}

// An owner: every hit of the global search leads to its page, so every hit is listed.
class Owner : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

void waitFor(ListHolderBase& holder) {
    while (holder.loadState().loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the work a page starts after its rows (fees, progress) end, outside the watch.
void settle(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The statements of the page itself: what a page computes afterwards, out of the watch, is left
// out.
std::vector<bench::CapturedStatement> pageStatements(std::vector<bench::CapturedStatement> all) {
    std::erase_if(all, [](const bench::CapturedStatement& s) {
        return s.sql.find("\"Tamsira_commission\" IS NOT NULL") != std::string::npos ||
               s.sql.find("l.\"Description\" LIKE ?") != std::string::npos ||
               s.sql.find("o.\"Origin\" = 'tamsira'") != std::string::npos;
    });
    return all;
}

struct Figure {
    bench::Quartiles ours;
    bench::Quartiles bare;
};

// The figures of each size, by name, for the ratio to the smallest size.
std::map<std::string, Figure> firstFigures;

void report(const std::string& what, std::size_t statements, const std::vector<double>& ours,
            const std::vector<double>& bare) {
    const Figure f{bench::quartiles(ours), bench::quartiles(bare)};
    if (!firstFigures.contains(what)) firstFigures[what] = f;
    const Figure& first = firstFigures[what];
    const std::string named = what + " (" + std::to_string(statements) + " statements)";
    std::printf(
        "  %-56s %8.2f ms [%6.2f, %6.2f] vs bare %7.2f ms [%6.2f, %6.2f] = %5.2fx; x%5.2f the "
        "first size\n",
        named.c_str(), f.ours.median * 1e3, f.ours.q1 * 1e3, f.ours.q3 * 1e3, f.bare.median * 1e3,
        f.bare.q1 * 1e3, f.bare.q3 * 1e3, f.bare.median > 0 ? f.ours.median / f.bare.median : 0,
        first.ours.median > 0 ? f.ours.median / first.ours.median : 0);
}

// One list in its desktop layout with its two figures.
struct ListUnderTest {
    std::string name;
    ListHolderBase* holder = nullptr;
    ListController* list = nullptr;
    QWidget* window = nullptr;
    int columns = 0;
    struct Search {
        std::string name;
        QString field;
        std::function<QString(int round)> text;
    };
    std::vector<Search> searches;
    QString joinedSort;  // a column of the partner the list sorts by, if any
};

// Measures `ours` against its captured statements replayed on the bare table, rounds
// alternating which side goes first.
void measure(const std::string& what, int rounds, bench::BareTable& bare,
             bench::StatementCapture& capture, const std::function<void(int)>& prepare,
             const std::function<void(int)>& act, QWidget* window,
             const std::function<void()>& wait) {
    std::vector<std::vector<bench::CapturedStatement>> asked(rounds);
    auto ours = [&](int round, bool captured) {
        prepare(round);
        if (captured) capture.start();
        QElapsedTimer one;
        one.start();
        act(round);
        wait();
        window->repaint();
        const double took = bench::seconds(one);
        settle(30);
        if (captured) asked[round] = pageStatements(capture.stop());
        return took;
    };
    for (int r = 0; r < rounds; ++r) ours(r, true);
    // KORDAVEL_BENCH_STATEMENTS=1 prints what the first round asked, for a look at its plans.
    if (qEnvironmentVariableIntValue("KORDAVEL_BENCH_STATEMENTS") == 1)
        bench::printStatements(asked.front());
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
    report(what, asked.front().size(), oursTimes, bareTimes);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 11);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    const qint64 largest = argc > 3 ? std::max(1000LL, std::atoll(argv[3])) : 1000000;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", made->filePath(QStringLiteral("app")).toUtf8());
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    capture.install();
    StatementLog::setEnabled(false);

    MemorySecureStorage storage;
    test::TestSeams seams;
    seams.clock.set(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    AppDatabase& db = services->database.database();
    const QString file = bench::run(db.select(QStringLiteral("PRAGMA database_list")))
                             .first()
                             .value("file")
                             .toString();
    StillLocation location;
    Owner owner;
    std::printf("Medians of %d alternating rounds with their quartiles; load %s\n", rounds,
                bench::loadAverage().c_str());

    qint64 stored = 0;
    for (const qint64 size : {qint64(1000), qint64(100000), qint64(1000000)}) {
        if (size > largest) break;
        QElapsedTimer watch;
        watch.start();
        grow(db, stored, size, largest);
        stored = size;
        std::printf("%lld invoices (with their orders and tickets), grown in %.1f s:\n",
                    static_cast<long long>(size), bench::seconds(watch));
        sqlite3* bareDb =
            bench::openLikeTheApplication(file, bench::connectionSettings(db), false, true);
        {
            TamsiraFeesProvider fees(db);
            OrderListHolder orders(*services);
            InvoiceListProvider invoices(*services, fees);
            TicketListProvider tickets(*services);
            QWidget orderWindow, invoiceWindow, ticketWindow;
            (new QVBoxLayout(&orderWindow))
                ->addWidget(new OrderListPage(orders, *services, location, OrderType::sell));
            (new QVBoxLayout(&invoiceWindow))
                ->addWidget(new InvoiceListPage(invoices, *services, location));
            (new QVBoxLayout(&ticketWindow))
                ->addWidget(new TicketListPage(tickets, *services, location));
            const auto byName = [](int round) {
                return QStringLiteral("Nom%1").arg(11 + round % 40);
            };
            // One document; then a piece shared by one reference in a hundred, spread over the
            // dates (the number's last digits); then the first year, at the far end of a list
            // shown newest first.
            const auto oneOf = [size](const char* prefix) {
                return [size, prefix](int round) {
                    return QStringLiteral("%1/%2/")
                        .arg(QLatin1String(prefix))
                        .arg(size - 1 - round * 7);
                };
            };
            const auto spread = [](int round) {
                return QStringLiteral("%1/20").arg(10 + round % 80);
            };
            const auto farEnd = [](int) { return QStringLiteral("/2021"); };
            ListUnderTest lists[] = {
                {"orders",
                 &orders,
                 &orders.list(),
                 &orderWindow,
                 6,
                 {{"customer", "orderName", byName}, {"one reference", "orderRef", oneOf("CMD")}},
                 "orderName"},
                {"invoices",
                 &invoices,
                 &invoices.list(),
                 &invoiceWindow,
                 7,
                 {{"customer", "partnerName", byName},
                  {"one reference", "invoiceRef", oneOf("FAC")}},
                 "partnerName"},
                {"tickets",
                 &tickets,
                 &tickets.list(),
                 &ticketWindow,
                 5,
                 {{"one reference", "ticketRef", oneOf("TCK")},
                  {"references, 1 in 100", "ticketRef", spread},
                  {"references, first year", "ticketRef", farEnd}},
                 {}},
            };
            for (ListUnderTest& l : lists) {
                l.window->resize(1280, 800);
                l.window->show();
                QCoreApplication::processEvents();
                l.list->start();
                waitFor(*l.holder);
                l.list->changePageLimit(kPageSize);
                waitFor(*l.holder);
                settle(300);
                bench::BareTable bare(bareDb, l.columns);
                ListController& list = *l.list;
                const auto waitForList = [&] { waitFor(*l.holder); };
                QString field;
                const auto clearSearch = [&](int) {
                    if (list.state().filters.isEmpty()) return;
                    list.removeField(field);
                    waitFor(*l.holder);
                    settle(30);
                };
                measure(
                    l.name + ", first page painted", rounds, bare, capture, clearSearch,
                    [&](int) { list.refresh(); }, l.window, waitForList);
                for (const ListUnderTest::Search& search : l.searches) {
                    measure(
                        l.name + ", search " + search.name, rounds, bare, capture,
                        [&](int round) {
                            clearSearch(round);
                            field = search.field;
                            list.onSearch(search.text(round));
                        },
                        [&](int) { list.addField(search.field); }, l.window, waitForList);
                    clearSearch(0);
                }
                // Last: the list stays sorted so. Each round turns the direction.
                if (!l.joinedSort.isEmpty())
                    measure(
                        l.name + ", sorted by the customer's name", rounds, bare, capture,
                        [](int) {}, [&](int) { list.onSort(l.joinedSort); }, l.window, waitForList);
                if (l.list->model().rowCount() != kPageSize)
                    std::fprintf(stderr, "%s: a page of %d rows\n", l.name.c_str(),
                                 l.list->model().rowCount());
                l.window->hide();
            }
            // The global search over the same file: its hits in its overlay, against its
            // statements replayed into a bare table.
            QWidget searchWindow;
            searchWindow.resize(1280, 800);
            auto* overlay = new GlobalSearchPage(services->search, owner, {}, &searchWindow);
            searchWindow.show();
            QCoreApplication::processEvents();
            bench::BareTable bare(bareDb, 3);
            const struct {
                std::string name;
                std::function<QString(int)> text;
            } typed[] = {{"one reference", oneOf("FAC")},
                         {"a customer's name", byName},
                         {"references, 1 in 100", spread}};
            bool shown = false;
            int before = 0;
            const auto connection = QObject::connect(overlay, &GlobalSearchPage::resultShown,
                                                     [&shown] { shown = true; });
            for (const auto& t : typed)
                measure(
                    "global search, " + t.name, rounds, bare, capture,
                    [&](int round) {
                        overlay->field()->setText(t.text(round));
                        shown = false;
                        before = overlay->runs();
                    },
                    [&](int) {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                        QCoreApplication::sendEvent(overlay->field(), &press);
                        QCoreApplication::sendEvent(overlay->field(), &release);
                    },
                    &searchWindow,
                    [&] {
                        while (!shown || overlay->runs() == before)
                            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    });
            QObject::disconnect(connection);
            if (!overlay->hits() || overlay->hits()->isEmpty())
                std::fprintf(stderr, "global search: no hits\n");
            delete overlay;
        }
        sqlite3_close(bareDb);
    }

    bench::run(services->database.close());
    services.reset();
    return 0;
}
