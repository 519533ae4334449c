// The 50-line sales of the till and of the invoice editor, each against the replay of its own
// statements on the SQLite C API. The statements an operation issues are captured on the
// application's connection (tests/bench/statement_replay.h) and replayed with each text
// prepared once, on a connection opened with the application's flags and given its settings
// (journal, synchronous, foreign keys, temp store, caches: each printed); both sides start every
// round from the same file, written back before each round, and take turns at going first.
// Before the rounds each side runs once and the two are compared: the statements stepped, with
// their values, the rows changed and every table's rows left must be the same, apart from the
// clock times and the document numbers (the application's counters live outside the file).
// Pairs:
//   - the anonymous till sale (`checkout`: order, confirmation, ticket, stock, two entries);
//   - the till sale to a known customer (`checkoutForCustomer`: order, hand-over, invoice,
//     payment);
//   - the invoice checkout of a confirmed order (`create`, `confirm`, `pay`, one call each, as
//     the invoice editor makes them).
// Run by hand, in a Release build:
//   build-rel/tests/bench/checkout_bench [rounds] [folder]
// A folder in memory (/dev/shm) leaves out the disk's flush at each commit.
// Each pair also gives the application's processor time on its interface thread and on its
// database thread (medians). KORDAVEL_BENCH_STATEMENTS=1 also lists each operation's statements,
// most frequent first; KORDAVEL_BENCH_HISTORY=N stores N past orders, tickets, invoices and
// deliveries of last year in the starting file first; KORDAVEL_BENCH_ONLY_OURS=1 runs the rounds on
// the application's side alone, for a profiler.
#include "core/helpers/clock/clock.h"
#include "core/models/business/product_catalog_model.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/checkout/invoice_checkout_impl.h"
#include "core/services/management/checkout/ticket_checkout_impl.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "core/services/management/product/product_service_imp.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/management/ticket/ticket_service_impl.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/replay_connection.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kLines = 50;

using kordavel::bench::run;
using kordavel::bench::seconds;

struct Filled {
    qint64 tax = 0;
    qint64 partner = 0;
};

// 50 variants of 50 catalogues taxed at 19 %, with plenty in stock, and a customer.
Filled fill(AppDatabase& db) {
    return run(db.unitOfWork([](SqlSession& s) {
        s.execute(
            QStringLiteral("INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, "
                           "'real')"));
        const qint64 tax = s.select(QStringLiteral("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = "
                                                   "'TVA_19'"),
                                    {})
                               .value(0)
                               .value("ID")
                               .toLongLong();
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"Tax_ids\") VALUES (?, "
            "'storable', ?)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '1000000', ?)"));
        for (int i = 1; i <= kLines; ++i) {
            catalogue.bind(QStringLiteral("Article %1").arg(i), QString::number(tax)).step();
            variant
                .bind(QStringLiteral("Variant %1").arg(i), QStringLiteral("%1.50").arg(100 + i),
                      qint64(i))
                .step();
        }
        s.execute(QStringLiteral(
            "INSERT INTO \"Partner\" (\"FirstName\", \"LastName\") VALUES ('Nadia', 'Ziani')"));
        const qint64 partner = s.select(QStringLiteral("SELECT last_insert_rowid() AS id"))
                                   .value(0)
                                   .value("id")
                                   .toLongLong();
        // The documents of a shop's past: every sale takes its numbers among them.
        const int history = qEnvironmentVariableIntValue("KORDAVEL_BENCH_HISTORY");
        if (history > 0) {
            const QString numbers =
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                    .arg(history);
            s.execute(numbers +
                      QStringLiteral("INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\") "
                                     "SELECT 'CMD/' || i || '/2025', 'blocked' FROM n"));
            s.execute(numbers +
                      QStringLiteral("INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Payment_mode\", "
                                     "\"Ticket_state\") SELECT 'TCK/' || i || '/2025', 'cash', "
                                     "'confirmed' FROM n"));
            s.execute(numbers +
                      QStringLiteral("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", "
                                     "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") "
                                     "SELECT 'INV/' || i || '/2025', '0', 'immediat', 'cash', "
                                     "'paid' FROM n"));
            s.execute(numbers +
                      QStringLiteral("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"state\") "
                                     "SELECT 'DEL/' || i || '/2025', 'done' FROM n"));
        }
        return Filled{tax, partner};
    }));
}

QList<TicketCartLine> cartOf(qint64 tax) {
    QList<TicketCartLine> cart;
    for (int i = 1; i <= kLines; ++i) {
        auto catalogue = std::make_shared<const ProductCatalogModel>(
            ProductCatalogModel::Fields{.id = i,
                                        .name = QStringLiteral("Article %1").arg(i),
                                        .productType = ProductType::storable,
                                        .taxIds = QList<qint64>{tax}});
        cart.append(TicketCartLine(
            ProductModel({.id = i,
                          .description = QStringLiteral("Variant %1").arg(i),
                          .productCatalogId = i,
                          .productCatalog = catalogue,
                          .sellPrice = Decimal::parse(QStringLiteral("%1.50").arg(100 + i))}),
            Decimal(2)));
    }
    return cart;
}

// One operation of the application and the replay of its statements, with their rounds.
struct Pair {
    Pair(const char* n, std::function<void()> o) : name(n), operation(std::move(o)) {}
    const char* name;
    std::function<void()> operation;
    std::vector<bench::CapturedStatement> statements;
    std::unique_ptr<bench::Replay> replay;
    std::vector<double> ours;
    std::vector<double> limit;
    std::vector<double> oursMainCpu;   // the calling (interface) thread's processor time
    std::vector<double> oursOtherCpu;  // every other thread's: the database thread's
};

// Processor time, in seconds, of the calling thread and of the process's other threads.
double cpuOf(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double mainThreadCpu() {
    return cpuOf(CLOCK_THREAD_CPUTIME_ID);
}
double otherThreadsCpu() {
    double total = 0;
    const pid_t self = pid_t(gettid());
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            const pid_t tid = pid_t(std::atoi(entry->d_name));
            if (tid <= 0 || tid == self) continue;
            // A thread's own clock, as pthread_getcpuclockid makes it from its id.
            total += cpuOf(clockid_t((~unsigned(tid) << 3) | 6));
        }
        closedir(tasks);
    }
    return total;
}

void report(const Pair& pair) {
    const bench::Quartiles a = bench::quartiles(pair.ours);
    std::printf("  %s\n", pair.name);
    std::printf("    application  %8.2f ms  (IQR %6.2f - %6.2f, %4.1f %%)\n", a.median * 1e3,
                a.q1 * 1e3, a.q3 * 1e3, a.spread() * 100);
    if (!pair.limit.empty()) {
        const bench::Quartiles b = bench::quartiles(pair.limit);
        std::printf("    C replay     %8.2f ms  (IQR %6.2f - %6.2f, %4.1f %%)\n", b.median * 1e3,
                    b.q1 * 1e3, b.q3 * 1e3, b.spread() * 100);
        std::printf("    ratio of medians %.2fx (quartile against quartile %.2fx - %.2fx)\n",
                    a.median / b.median, a.q1 / b.q3, a.q3 / b.q1);
    }
    const double mainCpu = bench::quartiles(pair.oursMainCpu).median;
    const double otherCpu = bench::quartiles(pair.oursOtherCpu).median;
    std::printf(
        "    processor time of the application, medians: interface thread %.2f ms, "
        "database thread %.2f ms; both %.2fx its wall time\n",
        mainCpu * 1e3, otherCpu * 1e3, (mainCpu + otherCpu) / a.median);
}

// What one run of a side did: the statements it stepped, the rows it changed, the rows left.
struct SideRun {
    std::vector<bench::CapturedStatement> statements;
    sqlite3_int64 changes = 0;
    std::map<std::string, std::vector<std::string>> rows;
};

// A value with its clock times and document numbers blanked: the application stamps the time
// it runs at and takes its numbers from counters kept outside the file, the replay writes the
// ones it captured.
std::string unstamped(const std::string& text) {
    static const std::regex time(
        R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?( ?[+-]\d{2}:\d{2}|Z)?)");
    static const std::regex number(R"(\b([A-Z]{2,3}(-[A-Za-z0-9]+)?)/\d+/(\d{4})?)");
    return std::regex_replace(std::regex_replace(text, time, "<time>"), number, "$1/<n>/");
}

bool sameValue(const bench::BoundValue& a, const bench::BoundValue& b) {
    if (a.type != b.type) return false;
    if (a.type == SQLITE_TEXT) return unstamped(a.bytes) == unstamped(b.bytes);
    return a.integer == b.integer && a.real == b.real && a.bytes == b.bytes;
}

// Prints how the replay's run differs from the application's, or that it does the same work.
void compare(const char* name, const SideRun& ours, const SideRun& limit) {
    int otherStatements = 0;
    const std::size_t common = std::min(ours.statements.size(), limit.statements.size());
    for (std::size_t i = 0; i < common; ++i) {
        const bench::CapturedStatement& a = ours.statements[i];
        const bench::CapturedStatement& b = limit.statements[i];
        const bool same = a.sql == b.sql && a.values.size() == b.values.size() &&
                          std::equal(a.values.begin(), a.values.end(), b.values.begin(), sameValue);
        if (!same && ++otherStatements == 1)
            std::printf("    first other statement: %.200s\n", a.sql.c_str());
    }
    int tables = 0;
    int otherTables = 0;
    int stampedRows = 0;
    qint64 rowsLeft = 0;
    for (const auto& [table, rows] : ours.rows) {
        ++tables;
        rowsLeft += qint64(rows.size());
        const auto found = limit.rows.find(table);
        if (found != limit.rows.end() && found->second == rows) continue;
        bool same = found != limit.rows.end() && found->second.size() == rows.size();
        for (std::size_t i = 0; same && i < rows.size(); ++i) {
            if (rows[i] == found->second[i]) continue;
            same = unstamped(rows[i]) == unstamped(found->second[i]);
            ++stampedRows;
        }
        if (same) continue;
        ++otherTables;
        std::printf("    %s: %zu rows against %zu\n", table.c_str(), rows.size(),
                    found == limit.rows.end() ? std::size_t(0) : found->second.size());
        if (found == limit.rows.end()) continue;
        for (std::size_t i = 0; i < std::min(rows.size(), found->second.size()); ++i)
            if (unstamped(rows[i]) != unstamped(found->second[i])) {
                std::printf("      %.300s\n      %.300s\n", rows[i].c_str(),
                            found->second[i].c_str());
                break;
            }
    }
    const bool same = otherStatements == 0 && otherTables == 0 &&
                      ours.statements.size() == limit.statements.size() &&
                      ours.changes == limit.changes && ours.rows.size() == limit.rows.size();
    std::printf(
        "  %s: %s\n    statements stepped %zu / %zu (%d differ), rows changed %lld / %lld, "
        "%lld rows in %d tables (%d differ; %d rows only by clock times and document "
        "numbers)\n",
        name, same ? "same work" : "DIFFERENT WORK", ours.statements.size(),
        limit.statements.size(), otherStatements, static_cast<long long>(ours.changes),
        static_cast<long long>(limit.changes), rowsLeft, tables, otherTables, stampedRows);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 21);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);
    StampDuty::install(StampDutySettings::legacy());
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    capture.install();

    DatabaseServiceImpl database;
    BusServiceImpl bus;
    SystemClock clock;
    MemorySecureStorage storage;
    CurrentContextServiceImpl context(storage, clock);
    run(context.init());
    ProductStockImpl stock(database);
    ResourcesServiceImpl resources(database);
    DeliveryServiceImpl deliveries(bus, database, resources);
    InvoiceServiceImpl invoices(bus, database, stock,
                                [&deliveries]() -> DeliveryService& { return deliveries; });
    TicketServiceImpl tickets(bus, database);
    PaymentServiceImpl payments(database);
    FilesServiceImpl files(database);
    ProductServiceImpl products(database, files, bus, &business_tax::loadData);
    CompanyServiceImpl companies(files, database, resources);
    test::FixedCompany fixedCompany;
    AccountingServiceImpl accounting(database, clock, fixedCompany);
    TaxServiceImpl taxes(database);
    InvoiceCheckoutImpl invoiceCheckout(database, invoices, payments, context, accounting, taxes,
                                        clock);
    TicketCheckoutImpl till({.database = database,
                             .invoices = invoices,
                             .invoiceCheckout = invoiceCheckout,
                             .tickets = tickets,
                             .products = products,
                             .stock = stock,
                             .deliveries = deliveries,
                             .companies = companies,
                             .context = context,
                             .accounting = accounting,
                             .taxes = taxes,
                             .clock = clock});

    const Filled filled = fill(database.database());
    const QList<TicketCartLine> cart = cartOf(filled.tax);
    // The confirmed order that the invoice checkout bills, stored once in the starting file.
    const PricedCart priced = run(till.price(cart));
    const qint64 orderId =
        run(invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/BENCH"),
                                          .partnerID = filled.partner,
                                          .orderDate = clock.now(),
                                          .currencySymbol = QStringLiteral("DA"),
                                          .discount = Decimal(),
                                          .totalAmount = priced.total,
                                          .paymentTerm = PaymentTerm::immediat,
                                          .paymentMode = PaymentMode::cash,
                                          .orderState = OrderStatus::draft,
                                          .orderType = OrderType::sell,
                                          .orderLines = priced.lines,
                                          .noStampDuty = false})));
    run(invoices.confirmOrder(orderId));

    std::vector<Pair> pairs;
    pairs.reserve(3);
    pairs.emplace_back("50-line anonymous till sale (checkout)", [&] {
        const TicketModel ticket = run(till.checkout(cart, PaymentMode::cash, true));
        if (ticket.ticketLines().size() != kLines) std::fprintf(stderr, "short ticket\n");
    });
    pairs.emplace_back("50-line till sale to a known customer (checkoutForCustomer)", [&] {
        const InvoicedSale sale =
            run(till.checkoutForCustomer(cart, filled.partner, PaymentMode::cash, true));
        if (sale.invoice.invoiceLines().value_or(QList<InvoiceLineModel>()).size() != kLines)
            std::fprintf(stderr, "short invoice\n");
    });
    pairs.emplace_back("50-line invoice checkout of a confirmed order (create, confirm, pay)", [&] {
        const InvoiceModel draft = run(invoiceCheckout.create(orderId));
        const InvoiceModel confirmed = run(invoiceCheckout.confirm(draft));
        const std::optional<OrderModel> order = run(invoices.getOrder(orderId));
        const std::optional<PaymentMode> cash = PaymentMode::cash;
        const Decimal due = SaleAccountingMoves::amountDue(*order, cash);
        (void)run(invoiceCheckout.pay(confirmed, due, clock.now(), PaymentMode::cash));
    });

    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    bench::FileSnapshot start(file);
    // One of each first, on a file kept aside: caches, prepared statements, the file's first
    // pages. Every round then starts from the file as it was before this warm-up.
    start.take();
    for (Pair& pair : pairs) {
        start.restore();
        pair.operation();
    }
    for (Pair& pair : pairs) {
        start.restore();
        capture.start();
        pair.operation();
        pair.statements = capture.stop();
    }

    sqlite3* plain =
        bench::openLikeTheApplication(file, bench::connectionSettings(database.database()), true);
    for (Pair& pair : pairs) {
        pair.replay = std::make_unique<bench::Replay>(plain, pair.statements);
        start.restore();
        if (pair.replay->run() != 0) std::fprintf(stderr, "the replay of %s failed\n", pair.name);
    }
    std::printf("Each side once from the starting file:\n");
    for (Pair& pair : pairs) {
        const auto once = [&](const std::function<void()>& side) {
            start.restore();
            SideRun outcome;
            const sqlite3_int64 before = capture.totalChanges();
            capture.start();
            side();
            outcome.statements = capture.stop();
            outcome.changes = capture.totalChanges() - before;
            outcome.rows = bench::tableRows(plain);
            return outcome;
        };
        compare(pair.name, once(pair.operation), once([&pair] { pair.replay->run(); }));
    }

    // For a profiler: the rounds run the application's side alone.
    const bool onlyOurs = qEnvironmentVariableIntValue("KORDAVEL_BENCH_ONLY_OURS") != 0;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            Pair& pair = pairs[p];
            const auto ours = [&] {
                start.restore();
                const double main = mainThreadCpu();
                const double other = otherThreadsCpu();
                QElapsedTimer watch;
                watch.start();
                pair.operation();
                pair.ours.push_back(seconds(watch));
                pair.oursMainCpu.push_back(mainThreadCpu() - main);
                pair.oursOtherCpu.push_back(otherThreadsCpu() - other);
            };
            const auto limit = [&] {
                start.restore();
                QElapsedTimer watch;
                watch.start();
                pair.replay->run();
                pair.limit.push_back(seconds(watch));
            };
            if (onlyOurs) {
                ours();
            } else if ((r + int(p)) % 2 == 0) {
                ours();
                limit();
            } else {
                limit();
                ours();
            }
        }
    }

    std::printf("Medians of %d rounds, each side from the same starting file, sides alternating\n",
                rounds);
    const bool list = qEnvironmentVariableIntValue("KORDAVEL_BENCH_STATEMENTS") != 0;
    for (const Pair& pair : pairs) {
        report(pair);
        bench::printCounts("statements", bench::countsOf(pair.statements));
        if (list) bench::printStatements(pair.statements);
    }
    if (capture.unreadable() > 0)
        std::printf("  %d statements could not be read back and were not replayed\n",
                    capture.unreadable());
    pairs.clear();
    sqlite3_close_v2(plain);
    run(database.close());
    return 0;
}
