// The wire records of 10,000 order lines, both ways, as the engines run them: pushed in chunks
// of 20 (the rows read by id, each turned into its record, one unit of work a chunk), and pulled
// in pages of 20 into another file (each record remapped and upserted, one unit of work a page).
// Each line refers to an order, a product and two taxes. Run by hand, in a Release build:
//   build-rel/tests/bench/sync_order_lines_bench [rounds] [folder]
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "tests/bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

// With 20 lines to a chunk, each direction runs 500 units of work a round.
constexpr int kLines = 10000;
constexpr int kChunk = 20;

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// The path is captured by value, so the connection can still ask for it after the caller's string
// is gone.
std::unique_ptr<AppDatabase> open(const QString& path) {
    return std::make_unique<AppDatabase>(std::make_unique<LazyConnection>([path] { return path; }));
}

// The rows the lines refer to, under the same server ids on both files.
void seedReferences(AppDatabase& db) {
    // The Remote_ID values written here are the keys seedLines looks up, so the two must change
    // together.
    run(db.unitOfWork([](SqlSession& s) {
        s.execute(
            "INSERT INTO \"Order\" (\"Order_state\", \"Remote_ID\") VALUES ('confirmed', "
            "'701')");
        s.execute(
            "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"Remote_ID\") VALUES "
            "('100', '150', '301')");
        s.execute(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Remote_ID\") VALUES ('a', "
            "'selling', '401')");
        s.execute(
            "INSERT INTO \"Tax\" (\"Name\", \"TaxType\", \"Remote_ID\") VALUES ('b', "
            "'selling', '402')");
    }));
}

// Gives back the local row ids in insertion order, which the push loop later slices into chunks.
// The order, product and taxes are found by Remote_ID because their local ids are assigned by the
// file.
QList<qint64> seedLines(AppDatabase& db) {
    return run(db.unitOfWork([](SqlSession& s) {
        const qint64 order = s.select("SELECT \"ID\" FROM \"Order\" WHERE \"Remote_ID\" = '701'")
                                 .first()
                                 .at(0)
                                 .toLongLong();
        const qint64 product =
            s.select("SELECT \"ID\" FROM \"Product\" WHERE \"Remote_ID\" = '301'")
                .first()
                .at(0)
                .toLongLong();
        // Both tax ids are joined by commas into one text value, for example "5,6" for rows 5 and
        // 6.
        const QString taxes =
            s.select(
                 "SELECT group_concat(\"ID\") FROM \"Tax\" WHERE \"Remote_ID\" IN ('401', "
                 "'402')")
                .first()
                .at(0)
                .toString();
        // Prepared once and rebound for each line. The fixed amounts agree with each other: 12 ×
        // 650.5 = 7806 before tax, and 7806 + 1483.14 = 9289.14 in total.
        SqlStatement insert = s.prepare(
            "INSERT INTO \"Order_line\" (\"Remote_ID\", \"Order_ID\", \"Product_ID\", "
            "\"Description\", \"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", "
            "\"Tax_ids\", \"Total_amount\", \"Total_tax\", \"Total_HT\", \"Delivred_Quantity\") "
            "VALUES (?, ?, ?, ?, '12', '0', 'litre', '650.5', ?, '9289.14', '1483.14', '7806', "
            "'4')");
        QList<qint64> ids;
        for (int i = 0; i < kLines; ++i) {
            // The five values fill the placeholders in column order. Server ids run from 100000 to
            // 109999, one to a line, so an upsert by server id would not merge two lines.
            insert
                .bind(QString::number(100000 + i), order, product, QString("Line %1").arg(i), taxes)
                .run();
            // Read before the next insert replaces it.
            ids.append(insert.lastInsertId());
        }
        return ids;
    }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Unbuffered, so the heading shows before the long rounds start, even when the output goes to
    // a pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 3, 1);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    // Turned off before the first statement, so that logging stays out of the timings.
    StatementLog::setEnabled(false);

    const SyncTableConfig& config = orderLineSyncConfig();
    std::unique_ptr<AppDatabase> from = open(dir->path() + "/from.sqlite");
    seedReferences(*from);
    // Seeded once, outside the watch; each round's push reads these same lines again.
    const QList<qint64> ids = seedLines(*from);

    std::printf("Medians of %d rounds, %d order lines, in %s\n", rounds, kLines,
                qPrintable(dir->path()));
    std::vector<double> pushes;
    std::vector<double> pulls;
    QList<QJsonObject> records;
    for (int r = 0; r < rounds; ++r) {
        // Without this, the second round would hold 20,000 records and fail the count below.
        records.clear();
        QElapsedTimer watch;
        watch.start();
        // Starts at 0, 20, 40 and so on up to 9980; mid() would shorten a last chunk that was not
        // full.
        for (qsizetype at = 0; at < ids.size(); at += kChunk) {
            const QList<qint64> chunk = ids.mid(at, kChunk);
            run(from->unitOfWork([&](SqlSession& s) {
                for (const SyncRow& row : config.rowsByIds(s, chunk)) {
                    // A row that yields no record is skipped here and shows up in the count after
                    // the loop.
                    const std::optional<OrderedJson> wire = config.toWire(s, row);
                    // Going through JSON text gives the pull a parsed QJsonObject to apply;
                    // writing and parsing that text counts in the push time.
                    if (wire) records.append(QJsonDocument::fromJson(wire->toJson()).object());
                }
            }));
        }
        pushes.push_back(seconds(watch));
        if (records.size() != kLines) {
            std::printf("only %lld records built\n", (long long)records.size());
            return 1;
        }

        // A new file each round (to-0.sqlite, to-1.sqlite), so that the upserts meet an empty
        // table rather than the lines of the round before.
        std::unique_ptr<AppDatabase> to =
            open(dir->path() + QStringLiteral("/to-%1.sqlite").arg(r));
        // Must come before the pull, whose records name these rows by server id, and before the
        // watch restarts, so that it is not timed.
        seedReferences(*to);
        watch.restart();
        for (qsizetype at = 0; at < records.size(); at += kChunk) {
            const QList<QJsonObject> page = records.mid(at, kChunk);
            // As the pull writes: with the outbox triggers suppressed.
            run(to->unitOfWork([&](SqlSession& s) {
                // The marker row is added and removed within the same unit of work as the page it
                // covers; OR IGNORE lets the insert pass if the row is already there.
                s.execute("INSERT OR IGNORE INTO \"SyncSuppress\" (\"ID\") VALUES (1)");
                for (const QJsonObject& record : page) config.applyPulled(s, record);
                s.execute("DELETE FROM \"SyncSuppress\"");
            }));
        }
        pulls.push_back(seconds(watch));
        // Counted after the time is taken. Records lost or merged by the upsert would leave fewer
        // than 10,000 rows.
        const qint64 stored =
            run(to->select("SELECT COUNT(*) FROM \"Order_line\"")).first().at(0).toLongLong();
        run(to->close());
        if (stored != kLines) {
            std::printf("only %lld lines stored\n", (long long)stored);
            return 1;
        }
    }
    run(from->close());
    // The rate comes from the median time: 0.5 s would print as 20000 rows/s.
    std::printf("push: records of %d lines in %.3f s: %.0f rows/s\n", kLines, median(pushes),
                kLines / median(pushes));
    std::printf("pull: %d pulled lines applied in %.3f s: %.0f rows/s\n", kLines, median(pulls),
                kLines / median(pulls));
    return 0;
}
