// Confirming a sale of 50 lines (the stock products looked up, the shortage check and the 50
// reservations, in one transaction) against the same SQL run by the sqlite3 shell on a copy of
// the same file, rounds alternating. The shell has no decimals: its script carries the texts
// that our side computes. Run by hand: build/tests/bench/order_stock_bench [rounds] [folder]
// (a folder in /dev/shm leaves out the disk's flush at each commit).
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/stock_move/order_stock.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "norvane_shared/helpers/logger/logger.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kordavel;

namespace {

// Sets both the products seeded and the lines of the sale, one line per product, so each
// confirmation reads and writes 50 different rows.
constexpr int kLines = 50;
// Every product's opening stock, kept as text because it is bound as text by seed() and parsed by
// shellScript(). Each round takes 1 from each product, so it must stay well above the number of
// rounds or the sale would run short: after 21 rounds the script leaves 99979.
constexpr const char* kStart = "100000";

using kordavel::bench::median;
using kordavel::bench::run;

// A database service over one given file. main() makes two of them on the same path in turn: one
// fills the file and is closed before the copy, the other is the one measured.
class FileDatabase : public DatabaseService {
  public:
    // The lambda keeps its own copy of the path, so the connection can ask for it after the
    // constructor's argument is gone.
    explicit FileDatabase(const QString& file)
        : _db(std::make_unique<AppDatabase>(std::make_unique<LogInterceptor>(
              std::make_unique<LazyConnection>([file] { return file; })))) {}
    // The object keeps ownership: the reference holds only as long as this FileDatabase lives.
    AppDatabase& database() override { return *_db; }
    QCoro::Task<void> close() override { co_await _db->close(); }
    // The callback is dropped, so nothing is ever reported through it here.
    void setRebuildNotice(std::function<void(const DatabaseRebuild&)>) override {}

  private:
    std::unique_ptr<AppDatabase> _db;
};

// Confirming reaches neither deliveries nor invoices.
class NoDeliveries : public DeliveryService {
  public:
    // Both overloads ignore the model and give back 0, an id that belongs to no stored row.
    QCoro::Task<qint64> addDelivery(DeliveryModel) override { co_return 0; }
    QCoro::Task<qint64> addDelivery(DeliveryModel, SqlRunner&) override { co_return 0; }
    QCoro::Task<void> sentDelivery(qint64) override { co_return; }
    QCoro::Task<void> sentDelivery(qint64, SqlRunner&) override { co_return; }
    QCoro::Task<void> markDelivered(qint64) override { co_return; }
    QCoro::Task<void> markDelivered(qint64, SqlRunner&) override { co_return; }
    // An empty map means that no order line counts as packaged.
    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64, DeliveryType,
                                                                      SqlRunner&) override {
        co_return {};
    }
    QCoro::Task<QHash<qint64, Decimal>> packagedQuantitiesByOrderLine(qint64,
                                                                      DeliveryType) override {
        co_return {};
    }
    QCoro::Task<Pagination<DeliveryModel>> fetchDelivery(std::optional<QDateTime>,
                                                         std::optional<QString>,
                                                         std::optional<QString>, int page,
                                                         int pageSize, QList<SortingProperty>,
                                                         DeliveryType) override {
        // Echoes the page and size asked for, with no items and a total of 0.
        co_return Pagination<DeliveryModel>({}, page, pageSize, 0);
    }
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DeliveryModel>> getDelivery(qint64, SqlRunner&) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<DeliveryModel>> getDeliveryByOrderId(qint64, SqlRunner&) override {
        co_return std::nullopt;
    }
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64) override {
        co_return {};
    }
    QCoro::Task<QList<DeliveryModel>> getDeliveriesAndReturnsByOrderId(qint64,
                                                                       SqlRunner&) override {
        co_return {};
    }
    QCoro::Task<void> updateDelivery(DeliveryModel) override { co_return; }
    QCoro::Task<void> updateDelivery(DeliveryModel, SqlRunner&) override { co_return; }
    QCoro::Task<void> insertNewDeliveryLines(qint64, QList<DeliveryLineModel>,
                                             SqlRunner&) override {
        co_return;
    }
    QCoro::Task<void> cancelDelivery(qint64) override { co_return; }
    QCoro::Task<void> cancelDelivery(qint64, SqlRunner&) override { co_return; }
    QCoro::Task<void> setParcelWeight(qint64, std::optional<Decimal>) override { co_return; }
    QCoro::Task<void> forgetCarrierShipment(qint64) override { co_return; }
    QCoro::Task<bool> deliveryHasReturnedLine(qint64) override { co_return false; }
};

// Fills the file in one transaction and returns the product ids in the order of insertion. The
// lambda writes into the local list by reference, which holds because run() waits for the
// transaction before the list is returned.
QList<qint64> seed(AppDatabase& db) {
    QList<qint64> ids;
    run(db.transaction([&ids](Transaction& tx) -> QCoro::Task<void> {
        // The type matters: the stock lookup leaves out products whose catalogue is a 'service',
        // so a 'storable' one keeps all 50 in the work measured. The id is needed by each product
        // below.
        const qint64 catalogue = co_await tx.insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\") VALUES ('C', 'storable')");
        // The products start alike, with nothing reserved, so one pair of computed texts per round
        // serves them all in shellScript().
        for (int i = 0; i < kLines; ++i)
            ids.append(co_await tx.insert(
                "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                "\"Quantity\", \"reservedQuantity\", \"ProductCatalog_ID\") VALUES "
                "(?, '1', '2', ?, '0', ?)",
                QStringLiteral("Variant %1").arg(i), QString::fromLatin1(kStart), catalogue));
    }));
    return ids;
}

// The statements our side sends for round `round` (0-based), with the texts it computes.
QString shellScript(const QList<qint64>& ids, int round) {
    QStringList list;
    for (qint64 id : ids) list << QString::number(id);
    // The ids become one JSON array, such as [1,2,3], which json_each turns back into rows. The
    // lookup thus stays a single statement whatever the number of ids.
    const QString json = QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
    // IMMEDIATE takes SQLite's write lock at the start instead of at the first UPDATE.
    QString text = QStringLiteral("BEGIN IMMEDIATE;\n");
    // Two set-based reads come first: which of the products are not services, then their stock
    // figures for the shortage check. Both %1 markers are filled by the single arg() call.
    text += QStringLiteral(
                "SELECT p.\"ID\" FROM \"Product\" p INNER JOIN \"ProductCatalog\" c ON c.\"ID\" "
                "= p.\"ProductCatalog_ID\" WHERE p.\"ID\" IN (SELECT value FROM json_each('%1')) "
                "AND (c.\"Product_type\" IS NULL OR c.\"Product_type\" <> 'service');\n"
                "SELECT \"ID\", \"Description\", \"Quantity\", \"reservedQuantity\", "
                "\"previewQuantity\" FROM \"Product\" WHERE \"ID\" IN (SELECT value FROM "
                "json_each('%1'));\n")
                .arg(json);
    // The shell is given finished values, so the subtraction is done here on whole numbers.
    const qint64 start = QByteArray(kStart).toLongLong();
    // Each product is read again and then written, one pair of statements per line of the sale.
    // Round 0 writes '99999' and '1', round 20 writes '99979' and '21'. The values are absolute,
    // so they match our side only if each round runs once, in order, on a fresh copy.
    for (qint64 id : ids)
        text += QStringLiteral(
                    "SELECT \"Quantity\", \"reservedQuantity\", \"previewQuantity\" FROM "
                    "\"Product\" WHERE \"ID\" = %1;\nUPDATE \"Product\" SET \"Quantity\" = '%2', "
                    "\"reservedQuantity\" = '%3' WHERE \"ID\" = %1;\n")
                    .arg(id)
                    .arg(start - round - 1)
                    .arg(round + 1);
    // One COMMIT for all 50 updates, so the disk's flush is paid once per round.
    return text + QStringLiteral("COMMIT;\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and is raised to 1 round. The default is odd, so
    // its median is the middle measurement.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    // Statement logging is switched off and console output swallowed, which keeps their cost out
    // of our side's times.
    StatementLog::setEnabled(false);
    ConsoleLogger::setSink([](const QString&) {});
    // QTemporaryDir replaces the XXXXXX with a unique ending. The folder is declared before the
    // databases, so it is destroyed, and its files removed, after them.
    const std::unique_ptr<QTemporaryDir> folder =
        argc > 2 ? std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(argv[2]) +
                                                   QStringLiteral("/stock-XXXXXX"))
                 : std::make_unique<QTemporaryDir>();
    QTemporaryDir& dir = *folder;
    const QString ours = dir.filePath(QStringLiteral("ours.sqlite"));
    const QString theirs = dir.filePath(QStringLiteral("shell.sqlite"));

    FileDatabase database(ours);
    const QList<qint64> ids = seed(database.database());
    // Closed before the copy, so that no open connection still holds part of the seeded rows when
    // the file is duplicated.
    run(database.close());
    // Both sides write, so each needs its own file: sharing one would take the stock down twice a
    // round and break the texts computed by the script.
    QFile::copy(ours, theirs);

    // A second service on the same path, since the first one has been closed.
    FileDatabase opened(ours);
    ProductStockImpl stock(opened);
    NoDeliveries deliveries;
    BusServiceImpl bus;
    // The delivery service is handed over as a provider that captures `deliveries` by reference,
    // so that object has to be declared first and outlive the invoice service.
    InvoiceServiceImpl invoices(bus, opened, stock,
                                [&deliveries]() -> DeliveryService& { return deliveries; });
    OrderStock orders(opened, stock, deliveries, invoices);
    QList<OrderLineModel> lines;
    // A quantity of 1 per product is what the script's counters assume: one less in stock and one
    // more reserved per round.
    for (qint64 id : ids)
        lines.append(OrderLineModel({.productId = id, .description = "Line", .quantity = 1}));
    // The sale lives only in memory, as seed() stores no order. The same model is confirmed again
    // every round, each time taking one more of each product.
    const OrderModel sale({.id = 1, .orderType = OrderType::sell, .orderLines = lines});
    // A first statement makes the connection open now, so that the first timed round does not pay
    // for it.
    run(opened.database().select(QStringLiteral("SELECT 1")));

    // An empty script measures what the shell costs by itself: starting the process and ending it.
    const QString empty = dir.filePath(QStringLiteral("empty.sql"));
    // The temporary QFile creates the file and closes it again at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    std::vector<double> engine, shell, shellStart;
    // The round number drives both the alternation and the stock texts, so a skipped or repeated
    // round would set the two files apart.
    for (int round = 0; round < rounds; ++round) {
        const QString script = dir.filePath(QStringLiteral("round.sql"));
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(shellScript(ids, round).toUtf8());
        // Closing flushes QFile's buffer. Without it the shell could read a script that is cut
        // short.
        file.close();
        // The watch covers the whole wait for the coroutine, commit included. The shell's time
        // also holds its process start, which is why the empty script is timed beside it.
        const auto ourSide = [&] {
            QElapsedTimer watch;
            watch.start();
            const QList<StockOutcome> shortfalls = run(orders.onConfirm(sale));
            // A shortfall would mean that the two sides no longer do the same work, so it is
            // reported; the time is still recorded.
            if (!shortfalls.isEmpty()) std::fprintf(stderr, "unexpected shortfall\n");
            engine.push_back(watch.nsecsElapsed() / 1e9);
        };
        // Even rounds run our side first, odd rounds the shell, so neither always gains from what
        // the other has warmed up. The empty script directly follows the full one in both cases.
        if (round % 2 == 0) ourSide();
        shell.push_back(kordavel::bench::runSqliteShell(theirs, script));
        shellStart.push_back(kordavel::bench::runSqliteShell(theirs, empty));
        if (round % 2 == 1) ourSide();
    }
    run(opened.close());
    // Times are kept in seconds and printed in milliseconds: 0.0123 becomes 12.300. The shell's
    // start is printed on its own line and is not taken off the line above.
    std::printf("confirming a sale of %d lines, median of %d rounds\n", kLines, rounds);
    std::printf("  engine (OrderStock.onConfirm)        %8.3f ms\n", median(engine) * 1e3);
    std::printf("  sqlite3 shell, same SQL              %8.3f ms\n", median(shell) * 1e3);
    std::printf("  sqlite3 shell, empty script (start)  %8.3f ms\n", median(shellStart) * 1e3);
    return 0;
}
