// The dashboard's figures over a journal of 100,000 lines (10,000 entries over two years) and
// 10,000 invoices: the accounting service's summary next to the same figures read on the SQLite
// C API in one pass over the lines (amounts summed as doubles, the fastest SQLite can give
// them) and the same five small reads. Run by hand, in a Release build:
//   build-rel/tests/bench/dashboard_bench [rounds] [folder]
#include "core/helpers/clock/clock.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kEntries = 10000;
// Also the size of the account table in fill, which lists ten codes: a smaller value no longer
// compiles, and a larger one leaves null pointers at its end.
constexpr int kLinesPerEntry = 10;
constexpr int kInvoices = 10000;

// Stands still at 15 December 2025, 10:00 local time, so that the figures don't move with the day
// of the run. The month bounds in main are written out for this date, January 2025 to January
// 2026, and must move with it.
class FixedClock : public Clock {
  public:
    QDateTime now() const override {
        return QDateTime(QDate(2025, 12, 15), QTime(10, 0), Qt::LocalTime);
    }
};

// Entry i is placed in 2024-2025, every other one written with its offset.
QString stampOf(int i) {
    const QDateTime at =
        QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 6300);
    if (i % 2 == 0) return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    // The clock time moves forward by the hour that the offset takes back, so the instant is
    // unchanged: entry 1, at 09:45 UTC, is stored as 2024-01-01T10:45:00.000 +01:00. The column
    // thus holds two notations, and the queries below go through julianday to compare instants
    // rather than text.
    return at.addSecs(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral(" +01:00");
}

void fill(AppDatabase& db) {
    bench::run(db.unitOfWork([](SqlSession& s) {
        // This row is the first insert and is deleted in the last step of the same unit of work,
        // so it is present for all the other inserts and gone from the finished database.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        s.execute(
            QStringLiteral("INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES (1, 'c')"));
        s.execute(
            QStringLiteral("INSERT INTO \"Product\" (\"ID\", \"BuyPrice\", \"SellPrice\", "
                           "\"Quantity\", \"ProductCatalog_ID\") VALUES (1, '1', '2', '3', 1)"));
        SqlStatement move = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"Source_type\", \"Source_id\") VALUES (?, 'VTE', ?, ?, ?)"));
        SqlStatement line = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)"));
        const char* accounts[kLinesPerEntry] = {"411", "700", "4457", "4456", "601",
                                                "401", "512", "53",   "4471", "108"};
        for (int i = 0; i < kEntries; ++i) {
            const QString source =
                i % 50 == 0 ? QStringLiteral("CAPITAL_INJECTION") : QStringLiteral("INVOICE_SALE");
            move.bind(QStringLiteral("FAC/%1").arg(i), stampOf(i), source, qint64(i + 1)).step();
            // Read before the lines go in: SQLite keeps one last row id per connection, and the
            // first line's insert would replace it.
            const qint64 id = move.lastInsertId();
            for (int k = 0; k < kLinesPerEntry; ++k) {
                const QString amount = QStringLiteral("%1.%2").arg(100 + k).arg(i % 100);
                // Even positions are debits and odd ones credits, the unused side being left
                // empty. Account 108, at position 9, is thus a credit.
                const bool debit = k % 2 == 0;
                line.bind(QString::fromLatin1(accounts[k]), id,
                          debit ? std::optional<QString>(amount) : std::nullopt,
                          debit ? std::nullopt : std::optional<QString>(amount))
                    .step();
            }
        }
        SqlStatement invoice = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Discount\", "
            "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES (?, ?, '0', "
            "'immediat', 'cash', ?)"));
        SqlStatement invoiceLine = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", \"Discount\", "
            "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"invoice_ID\", \"Product_ID\") "
            "VALUES ('x', '1', '0', '119', 'unit', '119', ?, 1)"));
        const char* states[] = {"paid", "confirmed", "partiallyPaid", "canceled", "draft"};
        for (int i = 0; i < kInvoices; ++i) {
            invoice.bind(QStringLiteral("FAC/%1").arg(i), stampOf(i), states[i % 5]).step();
            invoiceLine.bind(invoice.lastInsertId()).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

QCoro::Task<int> summaryOnce(AccountingServiceImpl& journal) {
    const DashboardSummaryModel summary = co_await journal.computeDashboardSummary();
    co_return summary.lowStockCount();
}

// The same figures on the C API: one pass over the lines with their entry's instant, bucketed
// by month and summed as doubles, then the invoice breakdown, the three recent-activity reads
// with their amounts, and the low-stock count.
struct CDashboard {
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
    // Julian days in UTC at which the months start. The first 13 are filled and searched, in
    // ascending order as upper_bound requires; the rest stay zero.
    std::array<double, 16> bounds{};

    // The persistent flag tells SQLite that the statement will be kept and reused over many runs.
    // The list is what the destructor finalizes.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        statements.push_back(statement);
        return statement;
    }
    double run() {
        // The static statements are prepared in the first call, which main makes before the timed
        // rounds, and reused afterwards. They stay tied to the connection of the object that made
        // that call, so the process can have one CDashboard at most.
        static sqlite3_stmt* moves = prepare("SELECT ID, julianday(creationTime) FROM AccountMove");
        static sqlite3_stmt* lines =
            prepare("SELECT Account, AccountMove_ID, Debit, Credit FROM AccountMoveLine");
        static sqlite3_stmt* repartition = prepare(
            "SELECT Invoice_state, count(*) FROM Invoice WHERE Kind <> 'creditNote' AND "
            "Invoice_state <> 'draft' GROUP BY Invoice_state");
        static sqlite3_stmt* invoices = prepare(
            "SELECT i.ID, i.Invoice_ref, i.Invoice_date, i.Discount, i.Invoice_state, i.Kind, "
            "p.ID, p.CompanyName, p.FirstName, p.LastName FROM Invoice i LEFT JOIN Partner p ON "
            "p.ID = i.Partner_ID WHERE i.Invoice_date IS NOT NULL ORDER BY "
            "julianday(i.Invoice_date) DESC, i.ID DESC LIMIT 5");
        static sqlite3_stmt* invoiceLines = prepare(
            "SELECT invoice_ID, sum(Total_amount) FROM Invoice_line WHERE invoice_ID IN (SELECT "
            "ID FROM Invoice WHERE Invoice_date IS NOT NULL ORDER BY julianday(Invoice_date) "
            "DESC, ID DESC LIMIT 5) GROUP BY invoice_ID");
        static sqlite3_stmt* purchases = prepare(
            "SELECT o.ID, o.Order_ref, o.Order_date, o.Total_amount, p.ID, p.CompanyName, "
            "p.FirstName, p.LastName FROM \"Order\" o LEFT JOIN Partner p ON p.ID = o.Partner_ID "
            "WHERE o.OrderType = 'buy' AND o.Order_date IS NOT NULL ORDER BY "
            "julianday(o.Order_date) DESC, o.ID DESC LIMIT 5");
        // The limit sits in the subquery, before the join, so it counts entries and not lines. The
        // newest injection, entry 9950, has one line on 108, a credit of 109.50; its sum of debits
        // is NULL.
        static sqlite3_stmt* capital = prepare(
            "SELECT m.ID, m.Reference, m.creationTime, m.Source_type, sum(l.Debit), sum(l.Credit) "
            "FROM (SELECT * FROM AccountMove WHERE Source_type IN ('CAPITAL_INJECTION', "
            "'CAPITAL_WITHDRAWAL') AND creationTime IS NOT NULL ORDER BY julianday(creationTime) "
            "DESC, ID DESC LIMIT 5) m JOIN AccountMoveLine l ON l.AccountMove_ID = m.ID AND "
            "l.Account = '108' GROUP BY m.ID");
        static sqlite3_stmt* lowStock = prepare(
            "SELECT count(*) FROM Product p JOIN ProductCatalog c ON c.ID = p.ProductCatalog_ID "
            "WHERE COALESCE(c.Archived, 0) = 0 AND COALESCE(c.Product_type, '') <> 'service' AND "
            "CAST(COALESCE(p.Quantity, 0) AS REAL) <= 5");
        // Slots 0 to 14 hold debits and 15 to 29 the credits of the same periods. Slot 0 is the
        // time before the first bound, 1 to 12 are the months, 13 is anything from the last bound
        // on, and 14 takes lines without a usable instant.
        struct Buckets {
            std::array<double, 30> sums{};
        };
        std::map<std::string, Buckets> accounts;
        double check = 0;
        // One transaction around all the reads gives them the same snapshot and spares SQLite a
        // lock and unlock for each statement.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::unordered_map<sqlite3_int64, double> instants;
        // An entry whose creationTime julianday can't read gives NULL and stays out of the map.
        while (sqlite3_step(moves) == SQLITE_ROW)
            if (sqlite3_column_type(moves, 1) != SQLITE_NULL)
                instants[sqlite3_column_int64(moves, 0)] = sqlite3_column_double(moves, 1);
        sqlite3_reset(moves);
        while (sqlite3_step(lines) == SQLITE_ROW) {
            // sqlite3_column_text returns a null pointer for NULL, from which no std::string can
            // be built.
            if (sqlite3_column_type(lines, 0) == SQLITE_NULL) continue;
            Buckets& b = accounts[reinterpret_cast<const char*>(sqlite3_column_text(lines, 0))];
            int slot = 14;
            const auto instant = instants.find(sqlite3_column_int64(lines, 1));
            // A NULL entry id reads as 0, so the column type is tested as well as the lookup.
            if (sqlite3_column_type(lines, 1) != SQLITE_NULL && instant != instants.end()) {
                const double at = instant->second;
                // upper_bound counts the bounds at or before the instant: 10 March 2025 has passed
                // those of January, February and March, hence slot 3.
                slot =
                    int(std::upper_bound(bounds.begin(), bounds.begin() + 13, at) - bounds.begin());
            }
            // SQLite converts the stored amount to a double here; a NULL side reads as 0.0 and
            // adds nothing.
            b.sums[size_t(slot)] += sqlite3_column_double(lines, 2);
            b.sums[size_t(15 + slot)] += sqlite3_column_double(lines, 3);
        }
        sqlite3_reset(lines);
        for (sqlite3_stmt* s :
             {repartition, invoices, invoiceLines, purchases, capital, lowStock}) {
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(s); ++c) sqlite3_column_text(s, c);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        for (const auto& [name, b] : accounts) check += b.sums[11];
        return check;
    }
    ~CDashboard() {
        // The statements go first, as sqlite3_close refuses a connection that still has some.
        // Finalizing a null pointer does nothing.
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
        if (db) sqlite3_close(db);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 21);
    const auto dir = bench::workFolder(argc, argv);
    // Both variables are set before the service is built and before any local time is computed.
    // Algiers is one hour ahead of UTC all year, which fixes where the months begin.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    qputenv("TZ", "Africa/Algiers");
    StatementLog::setEnabled(false);

    DatabaseServiceImpl service;
    FixedClock clock;
    test::FixedCompany company;
    AccountingServiceImpl journal(service, clock, company);
    AppDatabase& db = service.database();
    fill(db);
    const QString file = dir->path() + QStringLiteral("/copy.sqlite");
    // The C side gets its own compact copy with the same rows, so it has to be taken after fill.
    // VACUUM INTO refuses a target that already holds data.
    bench::run(db.execute("VACUUM INTO ?", file));

    CDashboard plain;
    sqlite3_open(file.toUtf8().constData(), &plain.db);
    // The month starts from eleven months ago to the next one, as local midnights in UTC.
    for (int k = 0; k <= 12; ++k) {
        const QDateTime start(QDate(2025, 1, 1).addMonths(k), QTime(0, 0), Qt::LocalTime);
        // toJulianDay numbers a day by its noon, so its midnight is half a day less on julianday's
        // scale. January 2025 starts in Algiers at 23:00 UTC on 31 December: 2460676 - 0.5 +
        // 0.958333 = 2460676.458333.
        plain.bounds[size_t(k)] = start.toUTC().date().toJulianDay() - 0.5 +
                                  start.toUTC().time().msecsSinceStartOfDay() / 86400000.0;
    }

    // Each side runs once outside the watch before the rounds, which prepares the static
    // statements and fills the caches.
    std::vector<double> engine, c;
    (void)bench::run(summaryOnce(journal));
    (void)plain.run();
    for (int r = 0; r < rounds; ++r) {
        const auto engineRound = [&] {
            QElapsedTimer watch;
            watch.start();
            (void)bench::run(summaryOnce(journal));
            engine.push_back(bench::seconds(watch));
        };
        const auto cRound = [&] {
            QElapsedTimer watch;
            watch.start();
            (void)plain.run();
            c.push_back(bench::seconds(watch));
        };
        if (bench::firstSideFirst(r)) {
            engineRound();
            cRound();
        } else {
            cRound();
            engineRound();
        }
    }
    std::printf("%d rounds, %d entries of %d lines, %d invoices (load %s)\n", rounds, kEntries,
                kLinesPerEntry, kInvoices, bench::loadAverage().c_str());
    const bench::Spread e = bench::spreadOf(engine);
    const bench::Spread p = bench::spreadOf(c);
    bench::printSpread("dashboard summary, accounting service", e, "ms", 1e3);
    bench::printSpread("same figures, SQLite C API (doubles)", p, "ms", 1e3);
    std::printf("  ratio %.2f\n", p.median > 0 ? e.median / p.median : 0);
    bench::run(service.close());
    return 0;
}
