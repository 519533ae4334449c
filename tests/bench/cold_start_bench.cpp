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
// Then the start on a grown history: the same file grown by plain SQL (in one transaction, under
// the suppression marker, so that the outbox stays as a synchronised shop's) to each size of
// KORDAVEL_BENCH_SIZES invoices (1000,100000 unless given; 1000,100000,1000000 for the full run,
// some 2 GB of disk), each invoice with its order, two order lines, two invoice lines, a payment
// and 7.5 journal lines in two entries, over five years, each month alike; at each size, the start
// on its data against the bare window that opens that same file first, turn about, with the ratio
// to the start on the smallest size. The file is not put back between rounds: a start writes
// little, and a copy of a large file at each round would cost more than the rounds. Run by hand, in
// a Release build:
//   build-rel/tests/bench/cold_start_bench [rounds]
#include "tests/bench/bench_pairs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using namespace kordavel;

// Milliseconds from the start of the program to the end of its first paint, or -1 when it failed.
double startOnce(const QString& program, const QString& supportDir,
                 const QString& database = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!database.isEmpty()) environment.insert(QStringLiteral("KORDAVEL_BARE_DATABASE"), database);
    environment.insert(QStringLiteral("KORDAVEL_APP_SUPPORT_DIR"), supportDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_TELL_FIRST_PAINT"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long started = bench::steadyNowNs();
    process.start(program, {});
    const long long painted = bench::waitForFirstPaint(process);
    bench::endProgram(process);
    return painted < 0 ? -1 : (painted - started) / 1e6;
}

double startFresh(const QString& program) {
    QTemporaryDir support;
    return startOnce(program, support.path());
}

// Puts the saved database back in place, its journal files gone, so that every round starts on
// the same file.
bool restore(const QString& saved, const QString& file) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return QFile::copy(saved, file);
}

// Grows the file to `invoices` more invoices of a five-year history, by plain SQL.
bool grow(const QString& file, int invoices) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Dates spread evenly over five years from 2021, one a row.
    const QString when =
        QStringLiteral(
            "strftime('%Y-%m-%dT%H:%M:%S+00:00', '2021-01-01 09:00:00', '+' || (i * 157766400 / "
            "%1) || ' seconds')")
            .arg(invoices);
    const QString n = QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                          "i < %1) ")
                          .arg(invoices);
    const QString script =
        QStringLiteral(
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; BEGIN;"
            "INSERT INTO SyncSuppress (ID) VALUES (1);"
            "WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < 50) "
            "INSERT OR IGNORE INTO Partner (ID, CompanyName, PartnerType) SELECT 100000 + i, "
            "'Customer ' || i, 'customer' FROM p;"
            "WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < 20) "
            "INSERT OR IGNORE INTO Product (ID, BuyPrice, SellPrice, Description) SELECT "
            "100000 + i, '80.00', '100.00', 'Product ' || i FROM p;"
            "CREATE TEMP TABLE mark AS SELECT coalesce(max(ID), 0) AS last FROM \"Order\";") +
        n +
        QStringLiteral(
            "INSERT INTO \"Order\" (Order_ref, Partner_ID, Order_date, CurrencySymbol, "
            "Discount, Total_amount, Total_tax, Total_HT, Payment_term, Payment_mode, "
            "Order_state, OrderType) SELECT printf('CMD/%07d', i + (SELECT last FROM mark)), "
            "100001 + i % 50, %1, 'DA', '0', '238.00', '38.00', '200.00', 'immediat', 'cash', "
            "'confirmed', 'sell' FROM n;")
            .arg(when) +
        QStringLiteral(
            "CREATE TEMP TABLE grown AS SELECT ID FROM \"Order\" WHERE ID > (SELECT "
            "last FROM mark);") +
        QStringLiteral(
            "INSERT INTO Order_line (Order_ID, Product_ID, Description, Quantity, Discount, "
            "UnitOfMesure, Unit_price, Total_amount, Total_tax, Total_HT, Invoiced_Quantity) "
            "SELECT o.ID, 100001 + (o.ID + k) % 20, 'Product', '1', '0', 'pcs', '100.00', "
            "'119.00', '19.00', '100.00', '1' FROM grown o, (SELECT 0 AS k UNION ALL SELECT "
            "1);"
            "INSERT INTO Invoice (Invoice_ref, Partner_ID, Order_ID, Invoice_date, "
            "CurrencySymbol, Discount, Payment_term, Payment_mode, Invoice_state, Kind) SELECT "
            "'INV/' || substr(o.Order_ref, 5), o.Partner_ID, o.ID, o.Order_date, 'DA', '0', "
            "'immediat', 'cash', 'paid', 'invoice' FROM \"Order\" o JOIN grown g ON g.ID = "
            "o.ID;"
            "INSERT INTO Invoice_line (invoice_ID, Order_line_ID, Product_ID, Description, "
            "Quantity, Discount, Total_amount, UnitOfMesure, Unit_price) SELECT v.ID, l.ID, "
            "l.Product_ID, l.Description, '1', '0', '119.00', 'pcs', '100.00' FROM Invoice v "
            "JOIN Order_line l ON l.Order_ID = v.Order_ID JOIN grown g ON g.ID = v.Order_ID;"
            "INSERT INTO Payment (amount_payment, State, Partner_ID, Invoice_ID, Payment_date, "
            "Payment_mode) SELECT '238.00', 'confirmed', v.Partner_ID, v.ID, v.Invoice_date, "
            "'cash' FROM Invoice v JOIN grown g ON g.ID = v.Order_ID;"
            "INSERT INTO AccountMove (Reference, Journal, creationTime, Source_type, Source_id) "
            "SELECT v.Invoice_ref || e.kind, e.journal, v.Invoice_date, e.source, v.ID FROM "
            "Invoice v JOIN grown g ON g.ID = v.Order_ID, (SELECT '' AS kind, 'VTE' AS journal, "
            "'invoice' AS source UNION ALL SELECT '/P', 'CAI', 'payment') e;"
            "INSERT INTO AccountMoveLine (AccountMove_ID, Account, Debit, Credit) SELECT m.ID, "
            "a.account, a.debit, a.credit FROM AccountMove m JOIN (SELECT 'VTE' AS journal, "
            "'411000' AS account, '238.00' AS debit, '0' AS credit UNION ALL SELECT 'VTE', "
            "'700000', '0', '200.00' UNION ALL SELECT 'VTE', '445710', '0', '38.00' UNION ALL "
            "SELECT 'VTE', '445800', '0', '0' UNION ALL SELECT 'CAI', '530000', '238.00', '0' "
            "UNION ALL SELECT 'CAI', '411000', '0', '238.00' UNION ALL SELECT 'CAI', '708000', "
            "'0', "
            "'0') a ON a.journal = m.Journal WHERE "
            "m.Source_id IN (SELECT v.ID FROM Invoice v JOIN grown g ON g.ID = v.Order_ID) AND "
            "m.Source_type IN ('invoice', 'payment');"
            // Every other payment entry with a fourth line: 7.5 lines an invoice.
            "INSERT INTO AccountMoveLine (AccountMove_ID, Account, Debit, Credit) SELECT m.ID, "
            "'627000', '0', '0' FROM AccountMove m WHERE m.Journal = 'CAI' AND m.ID % 2 = 0 AND "
            "m.Source_type = 'payment' AND m.Source_id IN (SELECT v.ID FROM Invoice v JOIN "
            "grown g ON g.ID = v.Order_ID);"
            "DROP TABLE grown; DROP TABLE mark; DELETE FROM SyncSuppress; COMMIT;"
            "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = WAL;");
    char* error = nullptr;
    const bool grown =
        sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!grown) std::fprintf(stderr, "growing the file failed: %s\n", error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return grown;
}

QList<int> sizes() {
    QList<int> found;
    const QString given =
        qEnvironmentVariable("KORDAVEL_BENCH_SIZES", QStringLiteral("1000,100000"));
    for (const QString& size : given.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (size.trimmed().toInt() > 0) found.append(size.trimmed().toInt());
    std::sort(found.begin(), found.end());
    return found;
}

// The start on its data and the bare window reading the same file, turn about, on the file
// grown to each size in turn.
bool startsOnGrownFiles(const QString& kordavel, const QString& bareDatabase, const QString& saved,
                        int rounds) {
    QTemporaryDir grownFolder;
    const QString file = grownFolder.filePath(QStringLiteral("kordavel.sqlite"));
    if (!QFile::copy(saved, file)) return false;
    int grownTo = 0;
    std::optional<double> smallest;
    std::printf("Start on a grown history, %d rounds a size, turn about:\n", rounds);
    for (const int size : sizes()) {
        if (!grow(file, size - grownTo)) return false;
        grownTo = size;
        std::vector<double> ours, bare;
        for (int round = 0; round < rounds; ++round) {
            for (int step = 0; step < 2; ++step) {
                const bool oursNow = (step == 0) == bench::firstSideFirst(round);
                const double t = oursNow ? startOnce(kordavel, grownFolder.path())
                                         : startOnce(bareDatabase, grownFolder.path(), file);
                if (t < 0) {
                    std::fprintf(stderr, "a program did not reach its first paint\n");
                    return false;
                }
                (oursNow ? ours : bare).push_back(t);
            }
        }
        const bench::Spread o = bench::spreadOf(ours), b = bench::spreadOf(bare);
        if (!smallest) smallest = o.median;
        const QByteArray name = QStringLiteral("kordavel, %1 invoices").arg(size).toUtf8();
        const QByteArray bareName =
            QStringLiteral("bare window reading it, %1 invoices").arg(size).toUtf8();
        bench::printSpread(name.constData(), o, "ms");
        bench::printSpread(bareName.constData(), b, "ms");
        std::printf(
            "  ratios: %.2fx the bare window on the same file, %.2fx the start at %d "
            "invoices (file %.0f MB)\n",
            o.median / b.median, o.median / *smallest, sizes().first(),
            double(QFileInfo(file).size()) / 1e6);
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
    if (startOnce(kordavel, used.path()) < 0 || !QFileInfo::exists(file)) {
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
                           : which == 1 ? startOnce(bareDatabase, used.path(), file)
                           : which == 2 ? startFresh(kordavel)
                                        : startOnce(kordavel, used.path());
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
    return startsOnGrownFiles(kordavel, bareDatabase, saved, rounds) ? 0 : 1;
}
