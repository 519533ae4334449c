// The trial balance and the dashboard summary over a journal of 100,000 lines (10,000 entries
// over two years) and 10,000 invoices, next to the same statements in the sqlite3 shell.
#include "core/helpers/clock/clock.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

// With ten lines each, the entries give the 100,000 journal lines.
constexpr int kEntries = 10000;
// Also the number of distinct accounts in fill, hence the number of rows main expects from the
// trial balance.
constexpr int kLinesPerEntry = 10;
constexpr int kInvoices = 10000;

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// Fixes the service's "now" so that runs on different days read the same periods. The dates in
// dashboardScript are literals that do not follow this clock, so change both together.
class FixedClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime(QDate(2025, 12, 15), QTime(10, 0), Qt::UTC); }
};

// Entry i is placed in 2024-2025, every other one written with its offset.
QString stampOf(int i) {
    // Entries are 1 h 45 min apart, so the last one, i = 9999, falls on 30 December 2025 at 10:15
    // UTC. The cast makes the product 64 bits wide.
    const QDateTime at =
        QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 6300);
    // Entry 0 becomes 2024-01-01T08:00:00.000Z.
    if (i % 2 == 0) return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    // The clock time moves one hour forward to match the written offset, so the instant is
    // unchanged: entry 1, at 09:45 UTC, becomes 2024-01-01T10:45:00.000 +01:00. Such texts do not
    // sort by time as plain strings, which is why the script compares them through julianday.
    return at.addSecs(3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral(" +01:00");
}

// Writes everything in one unit of work with statements prepared once, which spares a commit and a
// parse per row.
void fill(AppDatabase& db) {
    run(db.unitOfWork([](SqlSession& s) {
        // This row stands only while the data is written: it is removed at the end of the same
        // unit of work, so the committed file does not hold it.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        // Parents come first: the product refers to catalogue 1, and the invoice lines below refer
        // to product 1.
        s.execute(
            QStringLiteral("INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\") VALUES (1, 'c')"));
        s.execute(
            QStringLiteral("INSERT INTO \"Product\" (\"ID\", \"BuyPrice\", \"SellPrice\", "
                           "\"Quantity\", \"ProductCatalog_ID\") VALUES (1, '1', '2', '3', 1)"));
        SqlStatement move = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"Source_type\", \"Source_id\") VALUES (?, 'VTE', ?, 'INVOICE_SALE', ?)"));
        SqlStatement line = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)"));
        // Ten different accounts, one per line of an entry. A repeated one would lower the row
        // count that main checks.
        const char* accounts[kLinesPerEntry] = {"411", "700", "4457", "4456", "601",
                                                "401", "512", "53",   "4471", "44575"};
        for (int i = 0; i < kEntries; ++i) {
            move.bind(QStringLiteral("FAC/%1").arg(i), stampOf(i), qint64(i + 1)).step();
            // Read before the lines are inserted, because each insert on the connection replaces
            // the last id.
            const qint64 id = move.lastInsertId();
            for (int k = 0; k < kLinesPerEntry; ++k) {
                // For i = 25 and k = 3 the amount is 103.25. As k is odd it goes to the credit,
                // and the debit gets no value.
                const QString amount = QStringLiteral("%1.%2").arg(100 + k).arg(i % 100);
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
        // The five states take turns, so each gets 2,000 of the 10,000 invoices.
        const char* states[] = {"paid", "confirmed", "partiallyPaid", "canceled", "draft"};
        for (int i = 0; i < kInvoices; ++i) {
            invoice.bind(QStringLiteral("FAC/%1").arg(i), stampOf(i), states[i % 5]).step();
            invoiceLine.bind(invoice.lastInsertId()).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// QCoro's waitFor needs a default-constructible result.
QCoro::Task<int> summaryOnce(AccountingServiceImpl& journal) {
    // The summary is computed in full before the count is returned; the int only carries the end
    // of the work to the caller. The service is held by reference, so it must live until the task
    // has finished.
    const DashboardSummaryModel summary = co_await journal.computeDashboardSummary();
    co_return summary.lowStockCount();
}

// The statements of one dashboard summary, with its bounds written out.
QString dashboardScript() {
    // The arguments are the account, the end and then the start. julianday on both sides compares
    // instants, whichever way the stamp was written.
    const QString lines = QStringLiteral(
        "SELECT l.\"Account\", l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l JOIN "
        "\"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" WHERE l.\"Account\" = '%1' AND "
        "julianday(m.\"creationTime\") < julianday('%2') AND julianday(m.\"creationTime\") >= "
        "julianday('%3');\n");
    // Same period test, but for accounts that begin with the given digits: "7" becomes LIKE '7%'.
    // The account column is left empty, as the amounts are what is read.
    const QString prefix = QStringLiteral(
        "SELECT '', l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l JOIN \"AccountMove\" m "
        "ON m.\"ID\" = l.\"AccountMove_ID\" WHERE l.\"Account\" LIKE '%1%' ESCAPE '\\' AND "
        "julianday(m.\"creationTime\") < julianday('%2') AND julianday(m.\"creationTime\") >= "
        "julianday('%3');\n");
    // One transaction around all the reads, so that the shell does not open and end one per
    // statement.
    QString script = QStringLiteral("BEGIN;\n");
    // Sales of two months, two days and twelve months; two G50 returns of nine reads.
    for (int k = 0; k < 16; ++k) script += lines.arg("700", "2025-12-01", "2025-11-01");
    // Each return takes seven accounts over the month, then two accounts over the time before it,
    // which makes the nine reads.
    for (int k = 0; k < 2; ++k) {
        for (const char* account : {"700", "4457", "4456", "4471", "4428", "4449", "44575"})
            script += lines.arg(account, "2025-12-01", "2025-11-01");
        // The year 0 serves as an open start, so this reads everything before November 2025.
        script += lines.arg("4456", "2025-11-01", "0000-01-01");
        script += lines.arg("4457", "2025-11-01", "0000-01-01");
    }
    // Two reads of the journal, one whole and one up to 1 December, followed by two reads of the
    // account labels.
    script += QStringLiteral(
        "SELECT \"Account\", \"Debit\", \"Credit\" FROM \"AccountMoveLine\";\n"
        "SELECT l.\"Account\", l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l JOIN "
        "\"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" WHERE julianday(m.\"creationTime\") "
        "< julianday('2025-12-01');\n"
        "SELECT \"Number\", \"Label\" FROM \"Account\" WHERE \"Number\" IS NOT NULL ORDER BY "
        "\"ID\";\n"
        "SELECT \"Number\", \"Label\" FROM \"Account\" WHERE \"Number\" IS NOT NULL ORDER BY "
        "\"ID\";\n");
    for (const char* p : {"7", "6", "7", "6"}) script += prefix.arg(p, "2025-12-01", "2025-11-01");
    // The state count leaves out credit notes and drafts. The last read finds none of the entries
    // written by fill, as their source type is INVOICE_SALE.
    script += QStringLiteral(
        "SELECT \"Invoice_state\", count(*) FROM \"Invoice\" WHERE \"Kind\" <> 'creditNote' AND "
        "\"Invoice_state\" <> 'draft' GROUP BY \"Invoice_state\";\n"
        "SELECT i.\"ID\" FROM \"Invoice\" i LEFT JOIN \"Partner\" p ON p.\"ID\" = i.\"Partner_ID\" "
        "WHERE i.\"Invoice_date\" IS NOT NULL ORDER BY julianday(i.\"Invoice_date\") DESC, "
        "i.\"ID\" DESC LIMIT 5;\n"
        "SELECT m.\"ID\" FROM \"AccountMove\" m WHERE m.\"Source_type\" IN ('CAPITAL_INJECTION', "
        "'CAPITAL_WITHDRAWAL') AND m.\"creationTime\" IS NOT NULL ORDER BY "
        "julianday(m.\"creationTime\") DESC, m.\"ID\" DESC LIMIT 5;\n"
        "COMMIT;\n");
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Unbuffered, so that results appear as they are made and keep their order with what goes to
    // stderr.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // At least three rounds: "8" gives 8, while "1" or a text that is not a number gives 3.
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    // Set before the service is built, so that its database lands in the temporary folder. The
    // folder is declared before the service and so is removed after it.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.path().toUtf8());
    // Day and month limits in local time then do not depend on the zone of the machine.
    qputenv("TZ", "Africa/Algiers");
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    DatabaseServiceImpl service;
    FixedClock clock;
    test::FixedCompany company;
    AccountingServiceImpl journal(service, clock, company);
    AppDatabase& db = service.database();
    fill(db);
    const QString file = dir.path() + QStringLiteral("/copy.sqlite");
    // Gives the shell a compact file of its own, apart from the one the service holds open. VACUUM
    // cannot run inside a transaction, so it comes after fill's unit of work has ended.
    run(db.execute("VACUUM INTO ?", file));

    // The file is closed, and its content flushed, when out leaves the scope, so the shell can
    // read the script by the returned path.
    const auto write = [&](const QString& name, const QString& script) {
        QFile out(dir.path() + u'/' + name);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(script.toUtf8());
        return out.fileName();
    };
    const QString trialScript = write(
        QStringLiteral("trial.sql"),
        QStringLiteral("SELECT \"Account\", \"Debit\", \"Credit\" FROM \"AccountMoveLine\";\n"
                       "SELECT \"Number\", \"Label\" FROM \"Account\" WHERE \"Number\" IS NOT "
                       "NULL ORDER BY \"ID\";\n"));
    const QString dashboardFile = write(QStringLiteral("dashboard.sql"), dashboardScript());
    // Running an empty script measures what the shell needs just to start.
    const QString emptyFile = write(QStringLiteral("empty.sql"), QString());

    // Measured as the schema stands, then with an index on the line's account, which the
    // schema does not hold yet (both files gain it).
    const QString indexFile =
        write(QStringLiteral("index.sql"),
              QStringLiteral("CREATE INDEX bench_line_account ON AccountMoveLine (Account);\n"));
    // The pass without the index must come first, since the index is not dropped afterwards.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            run(db.execute("CREATE INDEX bench_line_account ON AccountMoveLine (Account)"));
            if (haveShell) bench::runSqliteShell(file, indexFile);
        }
        std::vector<double> trial, summary, trialShell, summaryShell, startShell;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer watch;
            watch.start();
            const qsizetype rows = run(journal.fetchTrialBalance(std::nullopt)).size();
            trial.push_back(seconds(watch));
            // One row per account used by fill is expected. Another count means the timing covers
            // different work; it is reported and the run goes on.
            if (rows != kLinesPerEntry)
                std::fprintf(stderr, "unexpected rows %lld\n", qint64(rows));
            // Restarted after the check, so that the check does not count in the summary's time.
            watch.restart();
            (void)run(summaryOnce(journal));
            summary.push_back(seconds(watch));
            // The shell runs within the same rounds as the engine, so that a slow spell of the
            // machine touches both.
            if (haveShell) {
                startShell.push_back(bench::runSqliteShell(file, emptyFile));
                trialShell.push_back(bench::runSqliteShell(file, trialScript));
                summaryShell.push_back(bench::runSqliteShell(file, dashboardFile));
            }
        }
        std::printf("Medians of %d rounds, %d entries of %d lines, %d invoices%s\n", rounds,
                    kEntries, kLinesPerEntry, kInvoices,
                    indexed ? ", index on AccountMoveLine (Account)" : "");
        std::printf("  %-52s %8.1f ms\n", "trial balance, engine", median(trial) * 1e3);
        // The start time is subtracted from the shell's median: 0.050 s for the script and 0.004 s
        // for the empty one print as 46.0 ms.
        if (haveShell)
            std::printf("  %-52s %8.1f ms\n", "same statements, sqlite3 shell (less its start)",
                        (median(trialShell) - median(startShell)) * 1e3);
        std::printf("  %-52s %8.1f ms\n", "dashboard summary, engine", median(summary) * 1e3);
        if (haveShell)
            std::printf("  %-52s %8.1f ms\n", "same statements, sqlite3 shell (less its start)",
                        (median(summaryShell) - median(startShell)) * 1e3);
    }
    // Closed before the temporary folder is removed at the end of main.
    run(service.close());
    return 0;
}
