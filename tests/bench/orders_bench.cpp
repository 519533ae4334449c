// One page of 25 orders out of 100,000 (200,000 lines, 1,000 partners) with a text filter and
// each sort key, through the order and invoice service, against the same two statements in the
// sqlite3 shell (the side that goes first alternating, medians and interquartile ranges
// compared); then storing a 50-line order and replacing its lines while it has a pending
// delivery. Run by hand, in a Release build:
//   build-rel/tests/bench/orders_bench [rounds] [folder]
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/order_line.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/product/product_stock_impl.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"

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

constexpr int kOrders = 100000;
constexpr int kPartners = 1000;
constexpr int kPageSize = 25;
// One shell run carries the page's statements 20 times, so that the process start weighs little
// against the work; the time is divided by 20 again afterwards.
constexpr int kShellRepeats = 20;

using kordavel::bench::run;
using kordavel::bench::seconds;

// Stores the whole data set in one unit of work with prepared inserts. Rows refer to each other by
// literal or counted ids (product 1, partner 1 to 1000, order o), so it needs empty tables where
// ids are handed out from 1 upwards.
void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        // This row is present during the whole fill and deleted as its last step, so the orders
        // stored later in main() run without it.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        s.execute(
            QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\") VALUES "
                           "('C', 'storable')"));
        // The final 1 is the id of the catalogue row just inserted. This product in turn is the 1
        // used by every order line, here and in fiftyLines().
        s.execute(
            QStringLiteral("INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", "
                           "\"SellPrice\", \"Quantity\", \"ProductCatalog_ID\") VALUES "
                           "('P', '1', '2', '1000000', 1)"));
        SqlStatement partner = s.prepare(
            QStringLiteral("INSERT INTO \"Partner\" (\"FirstName\", \"LastName\") VALUES (?, ?)"));
        // First and last names carry the same number, so a filter such as "st12" finds a partner
        // through either column.
        for (int p = 1; p <= kPartners; ++p)
            partner.bind(QStringLiteral("First%1").arg(p), QStringLiteral("Last%1").arg(p)).step();
        SqlStatement order = s.prepare(QStringLiteral(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
            "\"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", "
            "\"Payment_term\", \"Payment_mode\", \"Order_state\", \"OrderType\") VALUES (?, ?, ?, "
            "'DA', '0', ?, '0', ?, 'immediat', 'cash', ?, 'sell')"));
        // The order id is the only value bound: two pieces at 50 make the fixed total of 100.
        SqlStatement line = s.prepare(QStringLiteral(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Unit_price\", \"Total_amount\", \"Total_tax\", "
            "\"Total_HT\") VALUES (?, 1, 'Line', '2', '0', '50', '100', '0', '100')"));
        // The state follows from o % 4, so every fourth order is canceled and falls outside the
        // page's filter.
        const char* states[] = {"draft", "confirmed", "blocked", "canceled"};
        const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        // Since 7919 shares no factor with 100,000, each order gets its own minute and sorting by
        // date meets no ties. Partners follow from 1 + o % 1000, which gives each of them 100
        // orders.
        for (int o = 1; o <= kOrders; ++o) {
            // Dates in both stored forms, out of the order of the ids.
            const QDateTime when = start.addSecs(qint64((o * 7919) % kOrders) * 60);
            // Odd ids are written in UTC, even ids at +01:00 with a space before the offset. Order
            // 1 lies 7919 minutes after the start and becomes 2024-01-06T19:59:00.000Z; order 2
            // lies 15838 minutes after it and becomes 2024-01-12T08:58:00.000 +01:00. The texts do
            // not sort by time, hence the julianday() in the date case.
            const QString date = o % 2 ? when.toString(Qt::ISODateWithMs)
                                       : when.toOffsetFromUtc(3600).toString(
                                             QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz +01:00"));
            const QString total = QString::number(100 + o % 977);
            // The statement is bound and stepped anew for each order, so its SQL is prepared once
            // for 100,000 rows.
            order
                .bind(QStringLiteral("CMD/%1/2024").arg(o), qint64(1 + o % kPartners), date, total,
                      total, QString::fromLatin1(states[o % 4]))
                .step();
            // Both lines point at o, which is the new order's id only because orders are inserted
            // in sequence.
            line.bind(qint64(o)).step();
            line.bind(qint64(o)).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    // run() waits for the whole fill, so the rows are stored when the function returns.
    run(db.unitOfWork(work));
}

// Lists a table's columns under names that stay apart after a join: alias o and column Order_ref
// give o."Order_ref" AS "o.Order_ref". Without the prefix, the ID columns of orders, lines and
// partners would share one name.
QString columnsOf(const TableInfo& table, const QString& alias) {
    QStringList columns;
    for (const ColumnInfo& column : table.columns())
        columns.append(QStringLiteral("%1.\"%2\" AS \"%1.%2\"").arg(alias, column.name));
    return columns.join(QStringLiteral(", "));
}

// The two statements of one page as the service sends them, the values written in.
QString pageStatements(AppDatabase& db, const QString& partner, const QString& order, int page) {
    // The outer % signs are LIKE wildcards and only %1 is replaced, so "st12" becomes '%st12%'.
    // The filter reads partner columns, which is why even the count has to join Partner.
    const QString where = QStringLiteral(
                              " WHERE (o.\"Order_state\" <> 'canceled') AND (p.\"FirstName\" LIKE "
                              "'%%1%' ESCAPE '\\' OR p.\"LastName\" LIKE '%%1%' ESCAPE '\\')")
                              .arg(partner);
    const QString from =
        QStringLiteral("\"Order\" o LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\"");
    // `order` must be empty or end in a comma and a space, as the id is appended straight after
    // it. The id settles ties, so orders in the same state keep a fixed sequence and cannot slip
    // from one page to another.
    const QString orderBy = QStringLiteral(" ORDER BY ") + order + QStringLiteral("o.\"ID\" ASC");
    // The count runs first, then the page. `page` picks the 25 ids before any line is joined, so
    // LIMIT counts orders and not joined rows: page 2 skips 50 orders and returns 25, which come
    // back as 50 rows with two lines each. `lines` narrows the line table to those ids. The sort
    // is repeated at the end because the outer SELECT does not inherit the order of `page`.
    return QStringLiteral("SELECT COUNT(*) FROM ") + from + where + QStringLiteral(";\n") +
           QStringLiteral("WITH page AS MATERIALIZED (SELECT o.\"ID\" FROM ") + from + where +
           orderBy + QStringLiteral(" LIMIT %1 OFFSET %2").arg(kPageSize).arg(page * kPageSize) +
           QStringLiteral(
               "), lines AS MATERIALIZED (SELECT * FROM \"Order_line\" WHERE "
               "\"Order_ID\" IN page) SELECT ") +
           columnsOf(db.order(), "o") + QStringLiteral(", ") + columnsOf(db.orderLine(), "l") +
           QStringLiteral(", ") + columnsOf(db.partner(), "p") +
           QStringLiteral(
               " FROM \"Order\" o LEFT OUTER JOIN lines l ON l.\"Order_ID\" = "
               "o.\"ID\" LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" = "
               "o.\"Partner_ID\" WHERE o.\"ID\" IN page") +
           orderBy + QStringLiteral(", l.\"ID\" ASC;\n");
}

// Replaces the named file in the folder and returns its path. The QFile is destroyed on return,
// which flushes and closes it, so the shell finds the complete text.
QString writeScript(const QTemporaryDir& dir, const char* name, const QString& text) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return file.fileName();
}

// Fifty lines on the one seeded product. Only the quantity differs between calls, so storing and
// replacing handle lines of the same shape. The lines carry no ids.
QList<OrderLineModel> fiftyLines(const char* quantity) {
    QList<OrderLineModel> lines;
    for (int i = 0; i < 50; ++i)
        lines.append(OrderLineModel({.productId = 1,
                                     .description = QStringLiteral("Line %1").arg(i),
                                     .quantity = Decimal::parse(QString::fromLatin1(quantity)),
                                     .unitPrice = Decimal(50),
                                     .taxIds = QList<qint64>{},
                                     .totalAmount = Decimal(100),
                                     .totalHT = Decimal(100)}));
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    // With KORDAVEL_BENCH_KEEP set to a non-empty value the folder survives the run, so the filled
    // database can be looked at afterwards.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KORDAVEL_BENCH_KEEP"));
    // Has to be set before the database service is built, so that the application's data goes into
    // the work folder and not into the user's own.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    // Without the shell the benchmark still runs and prints the service's times alone.
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    DatabaseServiceImpl database;
    BusServiceImpl bus;
    ProductStockImpl stock(database);
    // Storing an order and changing its lines reach no delivery service: only a confirmed
    // order's lines move stock.
    InvoiceServiceImpl sales(bus, database, stock, []() -> DeliveryService& {
        // There is no object to return a reference to, so the provider can only throw.
        throw AppException(QStringLiteral("no delivery service in this benchmark"));
    });
    QElapsedTimer watch;
    watch.start();
    fill(database.database());
    // The first row of database_list is the main database and its "file" column the full path. The
    // shell is pointed at that same file; no copy is needed, since the compared page statements
    // only read.
    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    // The time printed also includes opening the database and the lookup of its path.
    std::printf("%d orders with 2 lines each stored in %.1f s; medians of %d alternating rounds\n",
                kOrders, seconds(watch), rounds);
    const QString empty = writeScript(dir, "empty.sql", QString());

    // `field` and `mode` go to the service, `order` is the same sort written in SQL for the shell.
    // The two must agree, or the sides sort differently and the ratio says nothing.
    struct Case {
        const char* label;
        const char* field;
        SortingMode mode;
        QString order;
    };
    // Each SQL fragment ends in a comma and a space, as pageStatements() needs it.
    const QList<Case> cases = {
        {"page 3, partner \"st12\", by date descending", "orderDate", SortingMode::Descending,
         QStringLiteral("julianday(o.\"Order_date\") DESC, ")},
        {"page 3, partner \"st12\", by reference", "orderRef", SortingMode::Ascending,
         QStringLiteral("o.\"Order_ref\" ASC, ")},
        {"page 3, partner \"st12\", by state", "state", SortingMode::Ascending,
         QStringLiteral("o.\"Order_state\" ASC, ")},
    };
    // "st12" matches partners 12 and 120 to 129. Orders of 12, 120, 124 and 128 all fall on the
    // canceled state, which leaves seven partners with 100 orders each: 700 matches, so page 3 is
    // full. By state, the 200 blocked orders come first, and the ids alone decide which of them
    // are on that page.
    const QString partner = QStringLiteral("st12");
    for (const Case& c : cases) {
        const QList<SortingProperty> sorting = {SortingProperty(c.field, c.mode)};
        QString repeated;
        // The 2 is a page index counted from 0, the third page, and must equal the one passed to
        // fetchOrders below.
        for (int i = 0; i < kShellRepeats; ++i)
            repeated += pageStatements(database.database(), partner, c.order, 2);
        const QString script = writeScript(dir, "page.sql", repeated);
        std::vector<double> ours, shell;
        // The watch stops before the size is checked. A page of other than 25 orders means the
        // data or the filter no longer matches, so the times would not be comparable.
        const auto service = [&] {
            QElapsedTimer one;
            one.start();
            const Pagination<OrderModel> page =
                run(sales.fetchOrders("", "", 2, kPageSize, partner, sorting, "", std::nullopt));
            ours.push_back(seconds(one));
            if (page.items().size() != kPageSize) std::fprintf(stderr, "short page\n");
        };
        // The empty script's time is taken off in the same round, then the rest is divided by the
        // repeats: 210 ms for the script and 10 ms for the empty one give 10 ms per page. Without
        // a shell nothing is recorded.
        const auto sqlite = [&] {
            if (haveShell)
                shell.push_back((kordavel::bench::runSqliteShell(file, script) -
                                 kordavel::bench::runSqliteShell(file, empty)) /
                                kShellRepeats);
        };
        // The side that goes first changes every round (the page cache it warms is shared).
        for (int r = 0; r < rounds; ++r) {
            if (bench::firstSideFirst(r)) {
                service();
                sqlite();
            } else {
                sqlite();
                service();
            }
        }
        const bench::Spread o = bench::spreadOf(ours);
        // The shell's spread is computed only when there are measurements to take it from.
        if (haveShell) {
            const bench::Spread sh = bench::spreadOf(shell);
            // Above 1.00x the service is slower than the bare statements; the difference covers
            // its own work around them, such as building the models.
            std::printf("  %s: %.2fx the sqlite3 shell\n", c.label, o.median / sh.median);
            bench::printSpread("  service", o, "ms", 1e3);
            bench::printSpread("  same statements, sqlite3 shell", sh, "ms", 1e3);
        } else {
            std::printf("  %s (no sqlite3 shell)\n", c.label);
            bench::printSpread("  service", o, "ms", 1e3);
        }
    }

    // Each round stores a fresh order and then updates that same order, so every replacement
    // starts from 50 lines just written. The orders stay in the database, adding one per round to
    // the 100,000.
    std::vector<double> stored, replaced;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer one;
        one.start();
        const qint64 id =
            run(sales.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/B/%1").arg(r),
                                           .orderType = OrderType::sell,
                                           .orderLines = fiftyLines("1")})));
        // Recorded before the delivery is inserted, so that insert belongs to neither measurement.
        stored.push_back(seconds(one));
        // Written directly in SQL, as the sales service has no delivery service here. It gives
        // updateOrder a pending delivery to bring in line with the new lines.
        run(database.database().insert(
            "INSERT INTO \"Delivery\" (\"Order_ID\", \"DeliveryType\", \"state\") VALUES (?, "
            "'outgoing', 'pending')",
            id));
        one.restart();
        // The id ties the model to the order just stored; reference and type are repeated, and the
        // quantity goes from 1 to 2.
        run(sales.updateOrder(OrderModel({.id = id,
                                          .orderRef = QStringLiteral("CMD/B/%1").arg(r),
                                          .orderType = OrderType::sell,
                                          .orderLines = fiftyLines("2")})));
        replaced.push_back(seconds(one));
    }
    bench::printSpread("storing a 50-line order", bench::spreadOf(stored), "ms", 1e3);
    bench::printSpread("replacing its 50 lines and delivery lines", bench::spreadOf(replaced), "ms",
                       1e3);
    // Closed while the work folder still exists; the folder is removed only when main() ends.
    run(database.close());
    return 0;
}
