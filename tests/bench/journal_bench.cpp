// The journal against the same statements in SQLite itself: posting the entry of a 50-line sale
// invoice (the company's regime, the tax, the source look-up, the entry and its merged lines, one
// transaction) and reading the ledger of one account among 100,000 lines. Each figure is next to
// the same SQL run by the sqlite3 shell and through sqlite3_exec on the C API. Run by hand, in a
// Release build:
//   build-rel/tests/bench/journal_bench [rounds] [folder]
// A folder in memory (/dev/shm) leaves out the disk's flush at each commit.
#include "core/helpers/clock/clock.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_c_loops.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kInvoiceLines = 50;
constexpr int kPostings = 200;        // per round
// At four lines an entry this makes 25,000 entries, of which one in 50, so 500, have a line on the
// account that is read.
constexpr int kLedgerLines = 100000;  // four lines an entry
constexpr int kLedgerReads = 20;      // per round
constexpr int kLedgerEvery = 50;      // one entry in 50 has a line on the read account

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// Builds the one order that every engine posting reuses, so that making the model stays outside
// the timed loops. The totals are summed from the lines, and the discount of 25 is taken off once
// at the end.
OrderModel invoice() {
    QList<OrderLineModel> lines;
    Decimal total;
    for (int i = 0; i < kInvoiceLines; ++i) {
        const Decimal net = Decimal::parse(QStringLiteral("%1.25").arg(100 + i));
        // The tax is rounded on each line, not on the sum. For the first line, net 100.25 gives
        // 19.0475, rounded to 19.05, so gross is 119.30.
        const Decimal gross = net + (net * Decimal(19)).divide(Decimal(100), 10).round(2);
        lines << OrderLineModel(
            {.productId = i + 1, .taxIds = QList<qint64>{1}, .totalAmount = gross, .totalHT = net});
        total += gross;
    }
    return OrderModel({.discount = Decimal(25),
                       .totalAmount = total - Decimal(25),
                       .orderLines = std::move(lines)});
}

// The statements of one posting, as the engine sends them, with literal values.
QString postingSql(int sourceId) {
    // The lowest-numbered marker is replaced wherever it stands, so one arg() fills the look-up,
    // the reference and the source column alike. Only the first line can take the entry's id from
    // last_insert_rowid(): after it, that function gives the id of the line just inserted, so the
    // next two inserts read AccountMove_ID back from that line. The literal amounts balance,
    // 7000.5 = 5900.5 + 1100, and need not equal those of invoice().
    return QStringLiteral(
               "BEGIN;\n"
               "SELECT \"Tax_regime\" FROM \"Company\" WHERE \"ID\" = 1;\n"
               "SELECT * FROM \"Tax\" WHERE \"ID\" = 1;\n"
               "SELECT \"ID\" FROM \"AccountMove\" WHERE \"Source_type\" = 'INVOICE_SALE' AND "
               "\"Source_id\" = %1 LIMIT 2;\n"
               "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
               "\"updatedTime\", \"Source_type\", \"Source_id\") VALUES ('INV/%1/2025', 'VTE', "
               "'2025-03-01T10:00:00.000 +01:00', '2025-03-01T10:00:00.000 +01:00', "
               "'INVOICE_SALE', %1);\n"
               "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
               "\"Credit\") VALUES ('411', last_insert_rowid(), '7000.5', NULL);\n"
               "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
               "\"Credit\") SELECT '700', \"AccountMove_ID\", NULL, '5900.5' FROM "
               "\"AccountMoveLine\" WHERE \"ID\" = last_insert_rowid();\n"
               "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
               "\"Credit\") SELECT '4457', \"AccountMove_ID\", NULL, '1100' FROM "
               "\"AccountMoveLine\" WHERE \"ID\" = last_insert_rowid();\n"
               "COMMIT;\n")
        .arg(sourceId);
}

// The second select fetches every line of the matching entries, not just those on 512: 500 entries
// give 2,000 lines. One transaction around both selects makes them see the same state of the
// database.
QString ledgerSql() {
    return QStringLiteral(
        "BEGIN;\n"
        "SELECT * FROM \"AccountMove\" WHERE \"ID\" IN (SELECT \"AccountMove_ID\" FROM "
        "\"AccountMoveLine\" WHERE \"Account\" = '512') ORDER BY \"ID\";\n"
        "SELECT * FROM \"AccountMoveLine\" WHERE \"AccountMove_ID\" IN (SELECT \"AccountMove_ID\" "
        "FROM \"AccountMoveLine\" WHERE \"Account\" = '512') ORDER BY \"AccountMove_ID\", \"ID\";\n"
        "COMMIT;\n");
}

// Seconds of the sqlite3 shell running `script` on `database`, start-up included.
double shell(const QString& database, const QString& script, const QString& folder) {
    const QString file = folder + QStringLiteral("/script.sql");
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(script.toUtf8());
    // Closing flushes what is still buffered, so the shell finds the whole script on its standard
    // input. It also keeps the writing of the file out of the timed part.
    out.close();
    QProcess process;
    process.setStandardInputFile(file);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer watch;
    watch.start();
    process.start(QStringLiteral("sqlite3"), {database});
    // Without a time limit, since a long script would otherwise be cut off at the default 30 s and
    // give a false figure.
    process.waitForFinished(-1);
    return seconds(watch);
}

// Filled as a pull fills it, with change capture suspended: the outbox stays empty.
void fillLedger(AppDatabase& db) {
    run(db.unitOfWork([](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement move = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\") VALUES "
            "(?, 'VTE', '2025-03-01T10:00:00.000Z')"));
        SqlStatement line = s.prepare(QStringLiteral(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < kLedgerLines / 4; ++i) {
            move.bind(QStringLiteral("INV/%1/2025").arg(i)).step();
            // Taken before the lines go in, as their inserts produce row ids of their own; all
            // four lines then refer to this entry.
            const qint64 id = move.lastInsertId();
            // True for entries 0, 50, 100 and so on up to 24,950.
            const bool paid = i % kLedgerEvery == 0;
            line.bind(QStringLiteral("411"), id, QStringLiteral("119"), std::nullopt).step();
            line.bind(QStringLiteral("700"), id, std::nullopt, QStringLiteral("100")).step();
            line.bind(QStringLiteral("4457"), id, std::nullopt, QStringLiteral("19")).step();
            // The fourth line is zero on both sides, so the entry balances (119 = 100 + 19)
            // whichever account it falls on.
            line.bind(paid ? QStringLiteral("512") : QStringLiteral("53"), id, QStringLiteral("0"),
                      QStringLiteral("0"))
                .step();
        }
        // Removed in the same transaction that set it, so the suspension is never committed by
        // itself and does not reach the postings measured later.
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Unbuffered, so that each figure shows as soon as it is measured, even when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 5);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    // Put in the environment before the database service is built, so the folder is already set
    // when the service starts.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    DatabaseServiceImpl service;
    SystemClock clock;
    test::FixedCompany company;
    AccountingServiceImpl journal(service, clock, company);
    TaxServiceImpl taxes(service);
    SaleAccountingMoves moves(journal, taxes, service);
    AppDatabase& db = service.database();
    // The regime look-up of a posting reads company 1. The row goes in before the copy is made, so
    // that both databases hold it.
    run(db.execute("INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, 'real')"));
    const OrderModel order = invoice();
    // The same schema for the C side and the shell: a copy of the seeded file.
    const QString cFile = dir->path() + QStringLiteral("/c.sqlite");
    run(db.execute("VACUUM INTO ?", cFile));
    void* c = c_open(cFile.toUtf8().constData());

    std::printf("Medians of %d rounds in %s\n", rounds, qPrintable(dir->path()));
    // Counts on through both calls of the lambda and is shared by the two sides, so the engine
    // never posts the same source twice. In the first round the engine takes 1 to 200 and the
    // script 201 to 400; the second round starts at 401.
    int source = 0;
    // Each round starts with an empty outbox, as after a push.
    const auto measurePostings = [&](const char* journalSize) {
        std::vector<double> engine, capi, sh;
        for (int r = 0; r < rounds; ++r) {
            run(db.execute("DELETE FROM \"SyncOutbox\""));
            QElapsedTimer watch;
            watch.start();
            for (int i = 0; i < kPostings; ++i) {
                ++source;
                run(moves.postInvoiceSell(order, QStringLiteral("INV/%1/2025").arg(source), {},
                                          PaymentMode::check, source,
                                          QStringLiteral("INVOICE_SALE")));
            }
            engine.push_back(seconds(watch) / kPostings);

            // The copy has an outbox of its own, which the head of the script empties. The text is
            // put together and encoded before the watch restarts.
            QString script = QStringLiteral("DELETE FROM \"SyncOutbox\";\n");
            for (int i = 0; i < kPostings; ++i) script += postingSql(++source);
            const QByteArray sql = script.toUtf8();
            watch.restart();
            c_exec(c, sql.constData());
            capi.push_back(seconds(watch) / kPostings);
            // The shell writes to the file that `c` still has open. This works because each
            // posting ends with COMMIT, which leaves no lock held on that connection.
            if (haveShell) sh.push_back(shell(cFile, script, dir->path()) / kPostings);
        }
        std::printf("  posting a 50-line sale invoice, %s:\n", journalSize);
        std::printf("  %-48s %8.1f us\n", "  engine (SaleAccountingMoves)", median(engine) * 1e6);
        std::printf("  %-48s %8.1f us\n", "  same statements, sqlite3_exec", median(capi) * 1e6);
        if (haveShell)
            std::printf("  %-48s %8.1f us\n", "  same statements, sqlite3 shell", median(sh) * 1e6);
    };
    // The journal is small but not constant: with 5 rounds the engine's side grows by 1,000
    // entries during the measurement.
    measurePostings("small journal");
    {
        // Lines are deleted before the entries they refer to through AccountMove_ID.
        run(db.execute("DELETE FROM \"AccountMoveLine\""));
        run(db.execute("DELETE FROM \"AccountMove\""));
        fillLedger(db);
        // VACUUM INTO refuses a target that already has content, so the old copy is closed and
        // removed first. The lambda above captures `c` by reference, so its next call uses the
        // connection opened here.
        c_close(c);
        QFile::remove(cFile);
        run(db.execute("VACUUM INTO ?", cFile));
        c = c_open(cFile.toUtf8().constData());
        // This read is not timed. It supplies the entry count for the heading and lets the
        // engine's first timed read start with the data already visited.
        const qsizetype entries = run(journal.listAccountMove(QStringLiteral("512"))).size();
        std::vector<double> engine, capi, sh;
        const QByteArray sql = ledgerSql().toUtf8();
        QString script;
        // All the reads go into one script, so the start of the shell process is spread over 20 of
        // them.
        for (int i = 0; i < kLedgerReads; ++i) script += ledgerSql();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer watch;
            watch.start();
            for (int i = 0; i < kLedgerReads; ++i)
                (void)run(journal.listAccountMove(QStringLiteral("512"))).size();
            engine.push_back(seconds(watch) / kLedgerReads);
            watch.restart();
            for (int i = 0; i < kLedgerReads; ++i) c_exec(c, sql.constData());
            capi.push_back(seconds(watch) / kLedgerReads);
            if (haveShell) sh.push_back(shell(cFile, script, dir->path()) / kLedgerReads);
        }
        std::printf("  ledger of one account, %lld entries of %d lines:\n",
                    static_cast<long long>(entries), kLedgerLines);
        std::printf("  %-48s %8.3f ms\n", "  engine (two selects, models built)",
                    median(engine) * 1e3);
        std::printf("  %-48s %8.3f ms\n", "  same statements, sqlite3_exec", median(capi) * 1e3);
        if (haveShell)
            std::printf("  %-48s %8.3f ms\n", "  same statements, sqlite3 shell", median(sh) * 1e3);
    }
    // The same measurement on the filled database: set against the first one, it shows how the
    // cost of a posting changes with the size of the journal.
    measurePostings("25,000 entries in the journal");
    c_close(c);
    run(service.close());
    return 0;
}
