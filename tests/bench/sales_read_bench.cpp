// The sales journal and the sales report over 100,000 documents (50,000 sell orders, 30,000
// counter tickets, 20,000 invoices and 2,000 credit notes, with 160,000 lines), next to the same
// statements stepped on the SQLite C API and run by the sqlite3 shell. Run by hand:
// build/tests/bench/sales_read_bench (SALES_READ_BENCH_FILE=<path> keeps a copy of the file).
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/sales_journal/sales_journal.h"
#include "core/services/management/sales_report/sales_report.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace kordavel;

namespace {

// Counter sales make 30,000 of these orders, each with a ticket; the other 20,000 get an invoice.
constexpr int kOrders = 50000;
constexpr int kCounterEvery = 5;  // 3 of every 5 orders are counter sales with a ticket

using kordavel::bench::run;

// Document i is placed in 2025, every other one written with its offset.
QString salesStampOf(int i) {
    // Documents are ten minutes apart, so a day holds 144 of them, June holds 4,320, and the last
    // one, i = 49999, falls on 14 December 2025 at 13:10 UTC.
    const QDateTime at =
        QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 600);
    // Document 2 becomes 2025-01-01T08:20:00.000Z.
    if (i % 2 == 0) return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    // The clock time gains the hour that the offset announces, so the instant stays the same:
    // document 1, at 08:10 UTC, is written 2025-01-01T09:10:00.000 +01:00.
    return at.addSecs(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral(" +01:00");
}

// Fills the shop in one unit of work, with statements prepared once for the big tables. Parents go
// in before the rows that refer to them: catalogues, products and partners first, then each order,
// its ticket or invoice, and their lines.
void fillSales(AppDatabase& db) {
    run(db.unitOfWork([](SqlSession& s) {
        // Present only during the fill; the row is deleted before the unit of work ends, so the
        // committed file does not hold it.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        for (int c = 1; c <= 20; ++c)
            s.execute(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES "
                                     "(?, ?)"),
                      c, QStringLiteral("Catalogue %1").arg(c));
        // Products are dealt out over the 20 catalogues in turn, five to each: products 1 and 21
        // both go to catalogue 1.
        for (int p = 1; p <= 100; ++p)
            s.execute(QStringLiteral("INSERT INTO \"Product\" (\"ID\", \"BuyPrice\", "
                                     "\"SellPrice\", \"ProductCatalog_ID\") VALUES (?, '1', "
                                     "'2', ?)"),
                      p, (p - 1) % 20 + 1);
        // The ids 1 to 500 cover what i % 500 + 1 can give when the orders choose their partner.
        for (int k = 1; k <= 500; ++k)
            s.execute(QStringLiteral("INSERT INTO \"Partner\" (\"ID\", \"CompanyName\") VALUES "
                                     "(?, ?)"),
                      k, QStringLiteral("Client %1").arg(k));
        SqlStatement order = s.prepare(QStringLiteral(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\", "
            "\"Partner_ID\", \"Order_date\", \"Total_amount\", \"Payment_mode\") VALUES (?, ?, "
            "'sell', ?, ?, ?, 'cash')"));
        SqlStatement orderLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, ?, 'L', '1', '0', ?, '0', ?)"));
        SqlStatement ticket = s.prepare(
            QStringLiteral("INSERT INTO \"Ticket\" (\"Order_ID\", \"Ticket_ref\", \"Ticket_date\", "
                           "\"Ticket_state\", \"Payment_mode\") VALUES (?, ?, ?, ?, 'cash')"));
        SqlStatement ticketLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Ticket_line\" (\"ticket_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, 'L', '1', '0', ?, 'unit', ?)"));
        SqlStatement invoice = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice\" (\"Order_ID\", \"Invoice_ref\", \"Invoice_state\", "
            "\"Kind\", \"Discount\", \"Payment_term\", \"Payment_mode\") VALUES (?, ?, ?, ?, "
            "?, 'immediat', 'cash')"));
        SqlStatement invoiceLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\") "
            "VALUES (?, ?, 'L', '1', '0', ?, 'unit', ?)"));
        const char* invoiceStates[] = {"paid", "confirmed", "partiallyPaid", "paid", "canceled"};
        int credits = 0;
        for (int i = 0; i < kOrders; ++i) {
            // The remainders 0, 1 and 2 are counter sales, 3 and 4 are invoiced sales.
            const bool counter = i % kCounterEvery < 3;
            const QString stamp = salesStampOf(i);
            // Amounts vary with i but are the same on each run. For i = 1234, a is 434.34 and b is
            // 74.50.
            const QString a = QStringLiteral("%1.%2").arg(100 + i % 900).arg(i % 100);
            const QString b = QStringLiteral("%1.50").arg(10 + i % 90);
            // Counter sales have no partner; the others go round the partner ids.
            const std::optional<qint64> partner =
                counter ? std::nullopt : std::optional<qint64>(i % 500 + 1);
            order
                .bind(QStringLiteral("CMD/%1/2025").arg(i + 1),
                      counter ? "blocked" : (i % 50 == 1 ? "canceled" : "confirmed"), partner,
                      stamp, QStringLiteral("%1").arg(100 + i % 900 + 10 + i % 90) + ".5")
                .step();
            // Read at once, because the inserts that follow on this connection replace the last
            // id.
            const qint64 orderId = order.lastInsertId();
            // A counter sale keeps its two lines on the ticket and writes none on the order. An
            // invoiced sale keeps them on the order, and its invoice repeats the first one.
            if (counter) {
                ticket
                    .bind(orderId, QStringLiteral("TCK/%1/2025").arg(i + 1), stamp,
                          i % 97 == 0 ? "canceled" : "confirmed")
                    .step();
                const qint64 ticketId = ticket.lastInsertId();
                ticketLine.bind(ticketId, qint64(i % 100 + 1), a, a).step();
                // The shift by 7 gives the second line another product than the first, also when
                // it wraps round: i = 95 takes products 96 and 3.
                ticketLine.bind(ticketId, qint64((i + 7) % 100 + 1), b, b).step();
            } else {
                orderLine.bind(orderId, qint64(i % 100 + 1), a, a).step();
                orderLine.bind(orderId, qint64((i + 7) % 100 + 1), b, b).step();
                invoice
                    .bind(orderId, QStringLiteral("INV/%1/2025").arg(i + 1), invoiceStates[i % 5],
                          "invoice", "0")
                    .step();
                invoiceLine.bind(invoice.lastInsertId(), qint64(i % 100 + 1), a, a).step();
                if (credits < 2000 && i % 10 == 2) {
                    ++credits;
                    invoice
                        .bind(orderId, QStringLiteral("AV/%1/2025").arg(credits), "confirmed",
                              "creditNote", "1")
                        .step();
                    invoiceLine.bind(invoice.lastInsertId(), qint64(i % 100 + 1), "11", "11")
                        .step();
                }
            }
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// The limit: the same statements prepared, bound and stepped on a plain connection, every
// column read as the engine reads it.
double c_step_all(sqlite3* db, const char* sql, const char* first, const char* second) {
    // The statement is prepared, stepped to its end and finalized on each call, so the measured
    // time includes parsing and planning.
    sqlite3_stmt* statement = NULL;
    // A statement that does not compile is reported and counts as 0, so a rate that looks too good
    // may come with a message on stderr.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    // A null argument leaves its parameter unbound. SQLITE_STATIC makes SQLite use the caller's
    // text without copying it, so that text must live until the statement is finalized.
    if (first) sqlite3_bind_text(statement, 1, first, -1, SQLITE_STATIC);
    if (second) sqlite3_bind_text(statement, 2, second, -1, SQLITE_STATIC);
    // The sum has no meaning of its own. It forces each value to be fetched and gives the caller a
    // result that cannot be optimized away.
    double bytes = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            // The type is asked before the value is fetched as text, since such a fetch may
            // convert it. Integers add their value; a text of two bytes adds 3, and a NULL adds 0.
            if (sqlite3_column_type(statement, c) == SQLITE_INTEGER)
                bytes += (double)sqlite3_column_int64(statement, c);
            else
                bytes += sqlite3_column_bytes(statement, c) +
                         (sqlite3_column_text(statement, c) ? 1 : 0);
        }
    sqlite3_finalize(statement);
    return bytes;
}

// The state that setUp prepares and the benchmarks share. The stock is built on the service, and
// the progress on both, so they are declared and created in that order.
struct SalesBench {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseServiceImpl> service;
    std::unique_ptr<ProductStockImpl> stock;
    std::unique_ptr<OrderProgressService> progress;
    QString file;
    sqlite3* plain = nullptr;
    // A half-open month, from 1 June up to but without 1 July, in local time. The values are set
    // when the object is created, so TZ must be set before that.
    QDateTime monthFrom = QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::LocalTime);
    QDateTime monthTo = QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::LocalTime);
    // The id lists of the month as JSON text. They are kept here because the C side binds them
    // without a copy.
    QByteArray monthOrders;
    QByteArray monthTickets;
    QString journalScript;
    QString reportScript;
};

// Filled by setUp, which must run before any benchmark, since the benchmarks use it without a
// check.
SalesBench* sales;

// Packs a list of ids into one text, such as [3,8,9], or [] for an empty list, so the statement
// needs one parameter however many ids there are.
QString jsonIds(const QList<qint64>& ids) {
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Builds the database, the copy for the C API and the shell, the month's ids and the scripts. It
// all happens before the benchmarks start, so none of it enters their times.
void setUp() {
    sales = new SalesBench;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", sales->dir.path().toUtf8());
    StatementLog::setEnabled(false);
    sales->service = std::make_unique<DatabaseServiceImpl>();
    sales->stock = std::make_unique<ProductStockImpl>(*sales->service);
    sales->progress = std::make_unique<OrderProgressService>(*sales->service, *sales->stock);
    AppDatabase& db = sales->service->database();
    QElapsedTimer watch;
    watch.start();
    fillSales(db);
    std::printf("filled in %.1f s\n", bench::seconds(watch));
    sales->file = sales->dir.path() + QStringLiteral("/copy.sqlite");
    // Runs after the fill has committed, as VACUUM cannot run inside a transaction. The C side and
    // the shell read this copy, while the service keeps its own file.
    run(db.execute("VACUUM INTO ?", sales->file));
    const QByteArray keep = qgetenv("SALES_READ_BENCH_FILE");
    // QFile::copy does not overwrite an existing file, so an older kept copy is removed first.
    if (!keep.isEmpty()) {
        QFile::remove(QString::fromUtf8(keep));
        QFile::copy(sales->file, QString::fromUtf8(keep));
    }
    // Opened for reading only, so the C side cannot change the file that the shell reads too.
    sqlite3_open_v2(sales->file.toUtf8().constData(), &sales->plain, SQLITE_OPEN_READONLY, NULL);

    // The ids the month's report ranks, as the report finds them.
    watch.restart();
    // Taken from the service's own journal, so that the C side and the shell rank the same
    // documents as the report.
    const QList<SaleEntry> month = run(SalesJournal::load(db, sales->monthFrom, sales->monthTo));
    QList<qint64> orders, tickets;
    // The kind decides which id is read: a ticket gives its ticket id, anything else its order id.
    // A counter sale thus enters the ticket list alone.
    for (const SaleEntry& entry : month) {
        if (entry.kind == SaleKind::ticket)
            tickets.append(*entry.ticketId);
        else
            orders.append(*entry.orderId);
    }
    std::printf("June's journal in %.2f s\n", bench::seconds(watch));
    sales->monthOrders = jsonIds(orders).toUtf8();
    sales->monthTickets = jsonIds(tickets).toUtf8();
    std::printf("journal entries: %lld, in June: %lld\n",
                qint64(run(SalesJournal::load(db, std::nullopt, std::nullopt)).size()),
                qint64(month.size()));

    const auto write = [](const QString& name, const QString& script) {
        QFile out(sales->dir.path() + u'/' + name);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(script.toUtf8());
        return out.fileName();
    };
    QString journal;
    // The shell needs a semicolon after each statement. The same text also opens the report's
    // script below.
    for (const QString& sql : SalesJournal::statements()) journal += sql + QStringLiteral(";\n");
    sales->journalScript = write(QStringLiteral("journal.sql"), journal);
    // The statement has two parameters, first the orders and then the tickets. The shell's script
    // binds nothing, so the lists are written into the text. The inserted list holds only digits,
    // commas and brackets, so the second search finds the ticket parameter, and simple quotes are
    // enough around it.
    QString ranking = SalesReport::soldLinesStatement();
    ranking.replace(ranking.indexOf(u'?'), 1,
                    u'\'' + QString::fromUtf8(sales->monthOrders) + u'\'');
    ranking.replace(ranking.indexOf(u'?'), 1,
                    u'\'' + QString::fromUtf8(sales->monthTickets) + u'\'');
    // The report's script is the whole journal followed by the ranking, the same sequence that
    // BM_Report_C steps.
    sales->reportScript =
        write(QStringLiteral("report.sql"), journal + ranking + QStringLiteral(";\n"));
}

void BM_Journal_Service(benchmark::State& state) {
    AppDatabase& db = sales->service->database();
    for (auto _ : state)
        benchmark::DoNotOptimize(run(SalesJournal::load(db, std::nullopt, std::nullopt)).size());
}

// Same load as BM_Journal_Service with the progress service passed in, so the difference between
// the two rows is what the progress costs.
void BM_Journal_ServiceWithProgress(benchmark::State& state) {
    AppDatabase& db = sales->service->database();
    SalesJournal::Options options;
    options.progress = sales->progress.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            run(SalesJournal::load(db, std::nullopt, std::nullopt, options)).size());
}

void BM_Journal_C(benchmark::State& state) {
    // The texts are converted before the timed loop, so that only SQLite's work is measured.
    QList<QByteArray> sql;
    for (const QString& text : SalesJournal::statements()) sql.append(text.toUtf8());
    for (auto _ : state)
        for (const QByteArray& text : sql)
            benchmark::DoNotOptimize(c_step_all(sales->plain, text.constData(), NULL, NULL));
}

void BM_Journal_Shell(benchmark::State& state) {
    // The helper returns seconds, the unit SetIterationTime expects. The shell's start is included
    // here, while reports_bench.cpp subtracts it.
    for (auto _ : state)
        state.SetIterationTime(bench::runSqliteShell(sales->file, sales->journalScript));
}

// Loads the report for June only, the month whose ids setUp gathered for the other two sides.
void BM_Report_Service(benchmark::State& state) {
    AppDatabase& db = sales->service->database();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            run(SalesReport::load(db, sales->monthFrom, sales->monthTo)).count);
}

// Steps the journal statements in full, without bounds for the month, then the ranking over June's
// ids.
void BM_Report_C(benchmark::State& state) {
    QList<QByteArray> sql;
    for (const QString& text : SalesJournal::statements()) sql.append(text.toUtf8());
    const QByteArray ranking = SalesReport::soldLinesStatement().toUtf8();
    for (auto _ : state) {
        for (const QByteArray& text : sql)
            benchmark::DoNotOptimize(c_step_all(sales->plain, text.constData(), NULL, NULL));
        // The orders go to the first parameter and the tickets to the second, the order in which
        // setUp writes them into the script.
        benchmark::DoNotOptimize(c_step_all(sales->plain, ranking.constData(),
                                            sales->monthOrders.constData(),
                                            sales->monthTickets.constData()));
    }
}

void BM_Report_Shell(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(bench::runSqliteShell(sales->file, sales->reportScript));
}

}  // namespace

BENCHMARK(BM_Journal_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_ServiceWithProgress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal_C)->Unit(benchmark::kMillisecond);
// The work happens in another process, so the time comes from the helper. Without UseManualTime,
// the value given to SetIterationTime would not be the one reported.
BENCHMARK(BM_Journal_Shell)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_Shell)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Must come before setUp, which creates the local-time bounds of the month.
    qputenv("TZ", "Africa/Algiers");
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    // Takes the library's own options out of the arguments before the long fill begins.
    benchmark::Initialize(&argc, argv);
    setUp();
    if (!haveShell) std::printf("no sqlite3 shell: its rows are not meaningful\n");
    benchmark::RunSpecifiedBenchmarks();
    // The plain connection and the service are released by hand, because sales is a plain pointer
    // whose members no scope ends. The QCoreApplication still exists at this point.
    sqlite3_close_v2(sales->plain);
    sales->service.reset();
    benchmark::Shutdown();
    return 0;
}
