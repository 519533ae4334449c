// The wire records of journal lines, the way the push and the pull engines use them: building the
// records of 10,000 lines (rows read 20 at a time, each line's entry resolved to its server id)
// and applying 10,000 pulled lines (each line's entry resolved to its local id, upserted by server
// id), in pages of 20 as the engines claim and pull them, one unit of work a page. Run by hand, in
// a Release build:
//   build-rel/tests/bench/sync_wire_bench [rounds]
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/sync_service/tables/core_sync_configs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kordavel;

namespace {

// Times the two directions of one conversion on the same data: local rows read out and turned into
// JSON, then JSON records written back as rows. A round empties both tables, refills them with
// fill(), times the outgoing pages, deletes the lines but not their moves, and times the incoming
// pages. The records from pulledLines() are built once and shared by the rounds; their ids must
// match the server ids that fill() gives the moves. The medians of the rates are printed at the
// end.
constexpr int kLines = 10000;
constexpr int kLinesPerMove = 20;
constexpr int kPage = 20;

template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Sorts its own copy, so the caller's rates keep their round order. An even count gives the upper
// of the two middle values: of 4, the one at index 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Moves 1..n with server ids 1001.., and (when `withLines`) their lines.
void fill(AppDatabase& db, bool withLines) {
    run(db.unitOfWork([withLines](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement move =
            s.prepare(QStringLiteral("INSERT INTO \"AccountMove\" (\"ID\", \"Remote_ID\", "
                                     "\"Journal\") VALUES (?, ?, 'VTE')"));
        for (int m = 1; m <= kLines / kLinesPerMove; ++m)
            move.bind(m, QString::number(1000 + m)).step();
        if (withLines) {
            SqlStatement line = s.prepare(QStringLiteral(
                "INSERT INTO \"AccountMoveLine\" (\"Remote_ID\", \"Account\", \"AccountMove_ID\", "
                "\"Debit\", \"Credit\", \"Sold\") VALUES (?, '411', ?, '1190.5', NULL, '-12.25')"));
            // The line's own ID is left to the database, which is why main() reads the ids back
            // before it pages through them.
            for (int i = 0; i < kLines; ++i)
                line.bind(QString::number(50000 + i), 1 + i / kLinesPerMove).step();
        }
        // Taken out within the same unit of work, because the next fill() inserts ID 1 again.
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
        return 0;
    }));
}

// The move's server id has to follow the 1000 + m of fill(): record 45 gets 1001 + 45 / 20 = 1003,
// the server id of move 3.
QList<QJsonObject> pulledLines() {
    QList<QJsonObject> records;
    for (int i = 0; i < kLines; ++i) {
        records.append(QJsonObject{{"id", 50000 + i},
                                   {"account", "411"},
                                   {"account_move_id", 1001 + i / kLinesPerMove},
                                   {"debit", "1190.5"},
                                   {"credit", QJsonValue()},
                                   {"sold", -12.25}});
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is no number, and max() raises that to one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    StatementLog::setEnabled(false);
    QTemporaryDir dir;
    // Set before the service is built, so that the variable already names the temporary folder
    // when the database is opened.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.path().toUtf8());
    DatabaseServiceImpl service;
    AppDatabase& db = service.database();
    const SyncTableConfig& lines = accountMoveLineSyncConfig();
    const QList<QJsonObject> records = pulledLines();

    std::vector<double> pushRates;
    std::vector<double> pullRates;
    for (int round = 0; round < rounds; ++round) {
        // Lines go before the moves they point to.
        run(db.execute(QStringLiteral("DELETE FROM \"AccountMoveLine\"")));
        run(db.execute(QStringLiteral("DELETE FROM \"AccountMove\"")));
        fill(db, true);
        // Read before the watch starts, so listing the ids is no part of the push rate.
        const SqlRows ids =
            run(db.select(QStringLiteral("SELECT \"ID\" FROM \"AccountMoveLine\"")));
        QElapsedTimer watch;
        watch.start();
        qint64 bytes = 0;
        for (qsizetype at = 0; at < ids.size(); at += kPage) {
            QList<qint64> page;
            for (qsizetype i = at; i < std::min(at + kPage, ids.size()); ++i)
                page.append(ids[i].at(0).toLongLong());
            bytes += run(db.unitOfWork([&lines, &page](SqlSession& s) {
                qint64 size = 0;
                // The JSON text is produced inside the timed span too; its summed size is printed
                // beside the rate.
                for (const SyncRow& row : lines.rowsByIds(s, page))
                    size += lines.toWire(s, row)->toJson().size();
                return size;
            }));
        }
        // Nanoseconds to seconds: 10,000 lines in half a second give 20,000 rows/s.
        pushRates.push_back(kLines / (double(watch.nsecsElapsed()) / 1e9));

        // The moves stay, since the pulled lines must find them by server id. With the lines gone,
        // each pulled record meets no stored row and is inserted.
        run(db.execute(QStringLiteral("DELETE FROM \"AccountMoveLine\"")));
        watch.restart();
        for (qsizetype at = 0; at < records.size(); at += kPage) {
            const QList<QJsonObject> page = records.mid(at, kPage);
            run(db.unitOfWork([&lines, &page](SqlSession& s) {
                // OR IGNORE lets the page go on when the row is there already.
                s.execute(
                    QStringLiteral("INSERT OR IGNORE INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
                for (const QJsonObject& record : page) lines.applyPulled(s, record);
                s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
                return 0;
            }));
        }
        pullRates.push_back(kLines / (double(watch.nsecsElapsed()) / 1e9));
        std::printf("round %d: push %.0f rows/s (%lld bytes), pull %.0f rows/s\n", round + 1,
                    pushRates.back(), static_cast<long long>(bytes), pullRates.back());
    }
    std::printf("median of %d rounds: records built %.0f rows/s, pulled rows applied %.0f rows/s\n",
                rounds, median(pushRates), median(pullRates));
    run(service.close());
    return 0;
}
