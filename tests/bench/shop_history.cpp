/*
 * Builds a large, repeatable shop database for benchmarks and keeps it on disk for later runs. The
 * real services make two sales in a temporary database, and each table's largest id, read before,
 * between and after them, tells which rows belong to which sale. One INSERT ... SELECT per table
 * then copies those rows, shifting ids, references, dates and document numbers so that each copy
 * is a sale of its own. The result goes to a cache folder, where a marker written last lets later
 * calls reuse it; benchmarks that write take their own copy.
 */
#include "tests/bench/shop_history.h"

#include "core/helpers/clock/clock.h"
#include "core/models/business/product_catalog_model.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace kordavel::bench {

namespace {

constexpr int kMonths = 61;  // sixty before this one, and this one
// One till sale for every this many invoices: with the invoice's entry (receivable, revenue, VAT,
// stamp duty) and its payment's (cash, receivable), and the ticket's two entries alike, a shop's
// journal holds 6 + 6 / 4 = 7.5 lines an invoice. The deliveries post nothing.
constexpr int kInvoicesPerTicket = 4;
// Made again when the generator or the schema changes: a file of an earlier one is not reused.
constexpr int kRevision = 2;

// Time stands still until at is assigned, so both seed sales happen at the same instant and do not
// depend on the day the benchmark runs.
class HistoryClock : public Clock {
  public:
    QDateTime at;
    QDateTime now() const override { return at; }
};

// An empty variable counts as unset and gives the default folder.
QString cacheFolder() {
    const QString configured = qEnvironmentVariable("KORDAVEL_BENCH_CACHE");
    return configured.isEmpty() ? QStringLiteral("/tmp/kordavel-shop-history") : configured;
}

// The first sale's instant: 08:00 UTC on the first day of the history's first month.
QDateTime historyStart() {
    // Sixty months back from 2026-05-01 is 2021-05-01, so the current month is the 61st and last.
    const QDate first = currentMonth().date().addMonths(-(kMonths - 1));
    return QDateTime(first, QTime(8, 0), Qt::UTC);
}

// Runs SQL that returns nothing of interest. Any error ends the program, since a history that is
// only partly written would give wrong figures; the message names the statement.
void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "shop history: %s\n  in %s\n", error, sql.toUtf8().constData());
        sqlite3_free(error);
        std::abort();
    }
}

// Returns the first column of every row as text, with NULL as a null string, so the list has one
// item for each row. If the statement cannot be prepared the list is empty, and callers that take
// value(0) and toLongLong get 0.
QStringList column(sqlite3* db, const QString& sql) {
    QStringList values;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        values.append(text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString());
    }
    sqlite3_finalize(statement);
    return values;
}

// Needed because some names, such as Order, are SQL keywords. Quotes inside a name are not
// doubled; the names come from the schema itself.
QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// The catalogue and the customer, as the checkout benchmark writes them.
qint64 writeCatalogue(AppDatabase& db, qint64& partner) {
    // Returns the tax's id and hands the customer's id back through partner, which is set by the
    // time run returns.
    return run(db.unitOfWork([&partner](SqlSession& s) {
        s.execute(
            QStringLiteral("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") "
                           "VALUES (1, 'Atlas Distribution', 'real')"));
        // The tax is looked up and not inserted, so the new database must already hold a row of
        // this name. Without one the id would be 0.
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
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '100000000', ?)"));
        // Writes articles 1 to 3 at 101.50, 102.50 and 103.50. The counter serves as the
        // catalogue's id, so the tables must be empty, and cartOf builds its models from the same
        // ids, names and prices.
        for (int i = 1; i <= 3; ++i) {
            catalogue.bind(QStringLiteral("Article %1").arg(i), QString::number(tax)).step();
            variant
                .bind(QStringLiteral("Variant %1").arg(i), QStringLiteral("%1.50").arg(100 + i),
                      qint64(i))
                .step();
        }
        s.execute(QStringLiteral(
            "INSERT INTO \"Partner\" (\"FirstName\", \"LastName\") VALUES ('Nadia', 'Ziani')"));
        // Must follow the Partner insert directly, as any other insert on this connection would
        // change the answer.
        partner = s.select(QStringLiteral("SELECT last_insert_rowid() AS id"))
                      .value(0)
                      .value("id")
                      .toLongLong();
        return tax;
    }));
}

QList<TicketCartLine> cartOf(qint64 tax, int lines) {
    QList<TicketCartLine> cart;
    for (int i = 1; i <= lines; ++i) {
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
            Decimal(1 + i % 2)));
    }
    return cart;
}

// Every table's largest id.
QMap<QString, qint64> lastIds(sqlite3* db) {
    // An empty table gives 0, so its first new row is counted from 1. Comparing two of these maps
    // shows which rows were added between them, provided ids only grow.
    QMap<QString, qint64> ids;
    for (const QString& table :
         column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                   "NOT LIKE 'sqlite_%' AND name NOT IN ('SyncOutbox')"))) {
        const QStringList columns =
            column(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
        // A table without an ID column cannot be copied by shifting ids, so it is left out of the
        // map and of everything built on it.
        if (!columns.contains(QStringLiteral("ID"))) continue;
        ids.insert(
            table,
            column(db, QStringLiteral("SELECT COALESCE(max(ID), 0) FROM %1").arg(quoted(table)))
                .value(0)
                .toLongLong());
    }
    return ids;
}

// The two seed sales through the till's services: one to the customer (order, invoice,
// payment, delivery, entries) and one anonymous (order, ticket, stock, entries); `between` is
// called after the first.
void sellThroughTheServices(const QString& supportFolder, const std::function<void()>& between) {
    // Kept so that the caller's setting can be put back once the services are gone.
    const QByteArray previous = qgetenv("KORDAVEL_APP_SUPPORT_DIR");
    qputenv("KORDAVEL_APP_SUPPORT_DIR", supportFolder.toUtf8());
    {
        // The block ends the services' lives before the variable is restored. They hold references
        // to one another, so the order of declaration matters: they are destroyed in reverse, with
        // the database last.
        DatabaseServiceImpl database;
        BusServiceImpl bus;
        HistoryClock clock;
        // Set before the context is initialised and before any sale. This is the instant of sale
        // 0, from which grow counts the others.
        clock.at = historyStart();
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
        AccountingServiceImpl accounting(database, clock, companies);
        TaxServiceImpl taxes(database);
        InvoiceCheckoutImpl invoiceCheckout(database, invoices, payments, context, accounting,
                                            taxes, clock);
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
        qint64 partner = 0;
        // Runs before the first checkout, because it fills in partner as well as returning the
        // tax.
        const qint64 tax = writeCatalogue(database.database(), partner);
        (void)run(till.checkoutForCustomer(cartOf(tax, 2), partner, PaymentMode::cash, true));
        // The first sale is finished and the second not begun, so the ids read here mark the
        // border between them.
        between();
        (void)run(till.checkout(cartOf(tax, 1), PaymentMode::cash, true));
        // Closed before the caller opens the file for writing.
        run(database.close());
    }
    // An empty value is treated as unset, so the variable is removed and not left behind empty.
    if (previous.isEmpty())
        qunsetenv("KORDAVEL_APP_SUPPORT_DIR");
    else
        qputenv("KORDAVEL_APP_SUPPORT_DIR", previous);
}

// One table's block of seed rows. If the largest id was 10 before the sales, 13 after the first
// and 15 after the second, then first is 11, lastOfInvoice 13 and last 15. When the first sale
// wrote nothing here, lastOfInvoice is first - 1.
struct Template {
    QString table;
    qint64 first = 0;  // ids of the seed sales' rows, inclusive
    qint64 last = 0;
    qint64 lastOfInvoice = 0;  // the last id of the sale to the customer; the till sale's follow
    // The distance between two copies of the block. With ids 11 to 15 the stride is 5: copy 1
    // takes 16 to 20 and copy 2 takes 21 to 25, so copies never overlap. Where a copy has no till
    // sale, its ids stay as gaps.
    qint64 stride() const { return last - first + 1; }
};

// The column of `table` holding the id of a row of another table, and which table.
struct Reference {
    QString column;
    QString table;
};

QList<Reference> referencesOf(sqlite3* db, const QString& table) {
    QList<Reference> references;
    sqlite3_stmt* statement = nullptr;
    // The column names from and table are SQL keywords, hence the quotes. A table without foreign
    // keys gives an empty list.
    sqlite3_prepare_v2(
        db,
        QStringLiteral("SELECT \"from\", \"table\" FROM pragma_foreign_key_list('%1')")
            .arg(table)
            .toUtf8()
            .constData(),
        -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        references.append(
            {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)))});
    sqlite3_finalize(statement);
    return references;
}

// The table that a journal entry's source names, by its type.
QString sourceTableOf(const QString& type) {
    // Only the beginning of the type is compared, so its variants share a table. Any other type
    // gives an empty name, and grow then leaves the source id as it is.
    if (type.startsWith(QLatin1String("INVOICE")) || type.startsWith(QLatin1String("CREDIT")))
        return QStringLiteral("Invoice");
    if (type.startsWith(QLatin1String("TICKET"))) return QStringLiteral("Ticket");
    if (type.startsWith(QLatin1String("PAYMENT"))) return QStringLiteral("Payment");
    if (type.startsWith(QLatin1String("ORDER"))) return QStringLiteral("Order");
    return {};
}

// Copies 1 .. copies-1 of the seed sales' rows, each sale `k` at its own instant: the sale to
// the customer every time, the till sale one time in kInvoicesPerTicket.
void grow(sqlite3* db, const QList<Template>& templates, qint64 copies) {
    // Looked up by table name when a column refers to another table, to learn how far that table's
    // ids move for each copy.
    QHash<QString, Template> byTable;
    for (const Template& t : templates) byTable.insert(t.table, t);
    // The seed is sale 0, so k runs from 1 to copies - 1. At least one sale a month is assumed,
    // since the SQL below divides by this number. With 1,000 copies it is 16, and the sales from
    // 976 on, beyond 61 x 16, are held in the last month by the min below.
    const qint64 perMonth = std::max<qint64>(1, copies / kMonths);
    // 27 days of sales in each month, from 08:00 UTC on its first day.
    const double step = 27.0 * 86400.0 / double(perMonth);
    const QString base = historyStart().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    // The SQL for sale k's instant, as a Julian day. With 6,100 copies there are 100 a month,
    // 23,328 s apart. Sale 250 then falls in month 2, as number 50 of it: 2021-07-01 08:00 plus 50
    // x 23,328 s, or 13.5 days, is 2021-07-14 20:00 UTC. The step is written in plain decimals,
    // without an exponent.
    const QString instant =
        QStringLiteral(
            "(julianday('%1', '+' || min(n.k / %2, %3) || ' months') + (n.k % %2) * "
            "%4 / 86400.0)")
            .arg(base)
            .arg(perMonth)
            .arg(kMonths - 1)
            .arg(step, 0, 'f', 6);
    // Matches the start of a stored date-time down to the minutes; what follows, a Z or an offset,
    // is dealt with in the SQL.
    const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d"));
    for (const Template& t : templates) {
        const QStringList columns =
            column(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t.table));
        const QList<Reference> references = referencesOf(db, t.table);
        QStringList exprs;
        // Builds one SQL expression for each column, over the seed row t and the copy number n.k.
        // The first rule that fits wins, and exprs must stay in the order of columns, because the
        // INSERT pairs them by position.
        for (const QString& name : columns) {
            const QString c = QStringLiteral("t.") + quoted(name);
            // The shift by whole strides is the one the references below rely on: row x of the
            // seed becomes x + k * stride in copy k.
            if (name == QLatin1String("ID")) {
                exprs.append(QStringLiteral("%1 + n.k * %2").arg(c).arg(t.stride()));
                continue;
            }
            QString referenced;
            for (const Reference& r : references)
                if (r.column == name) referenced = r.table;
            // The table that Source_id points into depends on the row's Source_type, so one fixed
            // shift will not do. The CASE has a branch for each type found in the seed entries,
            // using the stride of that type's table. Types whose table is not being copied fall to
            // the ELSE and keep their id.
            if (t.table == QLatin1String("AccountMove") && name == QLatin1String("Source_id")) {
                QStringList cases;
                for (const QString& type :
                     column(db, QStringLiteral("SELECT DISTINCT Source_type FROM AccountMove WHERE "
                                               "ID BETWEEN %1 AND %2")
                                    .arg(t.first)
                                    .arg(t.last))) {
                    const auto target = byTable.constFind(sourceTableOf(type));
                    if (target == byTable.cend()) continue;
                    cases.append(QStringLiteral("WHEN '%1' THEN %2 + n.k * %3")
                                     .arg(type, c)
                                     .arg(target->stride()));
                }
                exprs.append(cases.isEmpty()
                                 ? c
                                 : QStringLiteral("CASE t.\"Source_type\" %1 ELSE %2 END")
                                       .arg(cases.join(u' '), c));
                continue;
            }
            const auto target = byTable.constFind(referenced);
            // Only references into the seed block move. With a target block of 5 to 6 and a stride
            // of 2, a reference to 6 becomes 12 in copy 3, the very row that copy 3 made from 6. A
            // reference to 2, a row older than the sales, stays 2, and NULL falls to the ELSE and
            // stays NULL.
            if (!referenced.isEmpty() && target != byTable.cend()) {
                exprs.append(QStringLiteral("CASE WHEN %1 BETWEEN %2 AND %3 THEN %1 + n.k * %4 "
                                            "ELSE %1 END")
                                 .arg(c)
                                 .arg(target->first)
                                 .arg(target->last)
                                 .arg(target->stride()));
                continue;
            }
            // A date-time keeps its stored form, at the sale's instant.
            const QString sample =
                column(db, QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3 AND typeof(%1) = 'text'")
                               .arg(quoted(name), quoted(t.table))
                               .arg(t.first))
                    .value(0);
            // The table's first seed row decides for the whole column, so a column that is NULL
            // there is not treated as a date.
            if (dateTime.match(sample).hasMatch()) {
                // Each row keeps its own form: 20:00 UTC is written as 20:00:00.000Z, or as
                // 21:00:00.000 +01:00 where the seed row had an offset. NULL stays NULL.
                exprs.append(QStringLiteral(
                                 "CASE WHEN %1 LIKE '%Z' THEN strftime('%Y-%m-%dT%H:%M:%fZ', "
                                 "%2) WHEN %1 IS NULL THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%f', "
                                 "%2, '+1 hour') || ' +01:00' END")
                                 .arg(c, instant));
                continue;
            }
            // Document numbers get the copy number as a suffix, which keeps them distinct: a seed
            // reference A becomes A-5 in copy 5.
            if (name.endsWith(QLatin1String("_ref")) || name == QLatin1String("Reference")) {
                exprs.append(QStringLiteral("%1 || '-' || n.k").arg(c));
                continue;
            }
            // Everything else, such as amounts, states and references to uncopied tables, is the
            // same in every copy.
            exprs.append(c);
        }
        QStringList names;
        for (const QString& name : columns) names.append(quoted(name));
        // CROSS JOIN makes SQLite take n as the outer loop, so rows go in sale by sale. The ID
        // range keeps the SELECT to the seed rows while copies are added to the same table. Rows
        // after lastOfInvoice are copied only when k is a multiple of 4: k from 1 to 999 gives 249
        // till sales, 250 with the seed. All arguments go into one arg call, so text inside the
        // expressions is not substituted again.
        exec(db,
             QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
                            "WHERE k < %1) INSERT INTO %2 (%3) SELECT %4 FROM n CROSS JOIN %2 t "
                            "WHERE t.ID BETWEEN %5 AND %6 AND (t.ID <= %7 OR n.k % %8 = 0)")
                 .arg(QString::number(copies - 1), quoted(t.table),
                      names.join(QStringLiteral(", ")), exprs.join(QStringLiteral(", ")),
                      QString::number(t.first), QString::number(t.last),
                      QString::number(t.lastOfInvoice), QString::number(kInvoicesPerTicket)));
    }
}

}  // namespace

// A fixed date, so that a cached file and the benchmarks reading it agree on whatever day they
// run.
QDateTime currentMonth() {
    return QDateTime(QDate(2026, 5, 1), QTime(0, 0), Qt::LocalTime);
}

// The copied sales end before 08:00 UTC on the 28th, 27 days after the month's first sale, so this
// moment lies after them in any zone up to twelve hours ahead of UTC.
QDateTime historyNow() {
    return QDateTime(QDate(2026, 5, 28), QTime(20, 0), Qt::LocalTime);
}

ShopHistory shopHistory(qint64 invoices) {
    ShopHistory history;
    history.invoices = invoices;
    QDir().mkpath(cacheFolder());
    // Size, schema version and generator revision are all part of the name, so a change in any of
    // them leads to another file and a new build.
    const QString name = QStringLiteral("shop-%1-s%2-r%3")
                             .arg(invoices)
                             .arg(AppDatabase::kSchemaVersion)
                             .arg(kRevision);
    history.path = QDir(cacheFolder()).filePath(name + QStringLiteral(".sqlite"));
    const QString done = QDir(cacheFolder()).filePath(name + QStringLiteral(".done"));
    // The marker is tested and not the database, because a build that was interrupted may leave a
    // database without one. history.seconds is set only when a build takes place.
    if (!QFile::exists(done)) {
        QElapsedTimer watch;
        watch.start();
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("kordavel.sqlite"));
        // The seed's schema, before its sales.
        {
            // Opening the database and running one statement creates the schema and its own
            // starting rows. This must happen before the first count, or those rows would be taken
            // for part of the sales and copied.
            const QByteArray previous = qgetenv("KORDAVEL_APP_SUPPORT_DIR");
            qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
            DatabaseServiceImpl database;
            run(database.database().select(QStringLiteral("SELECT 1")));
            run(database.close());
            qputenv("KORDAVEL_APP_SUPPORT_DIR", previous);
        }
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        const QMap<QString, qint64> before = lastIds(db);
        sqlite3_close(db);
        QMap<QString, qint64> middle;
        // Called while the services still have the file open, so it reads through a short
        // read-only connection of its own.
        sellThroughTheServices(folder.path(), [&file, &middle] {
            sqlite3* read = nullptr;
            sqlite3_open_v2(file.toUtf8().constData(), &read, SQLITE_OPEN_READONLY, nullptr);
            middle = lastIds(read);
            sqlite3_close(read);
        });
        sqlite3_open(file.toUtf8().constData(), &db);
        const QMap<QString, qint64> after = lastIds(db);
        QList<Template> templates;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // A table that gained nothing is skipped: with 40 before and after, first is 41 and
            // the largest id is below it.
            const qint64 first = before.value(it.key()) + 1;
            // The catalogue and the customer are the shop's own, written once.
            if (it.value() < first || it.key() == QLatin1String("Product") ||
                it.key() == QLatin1String("ProductCatalog") ||
                it.key() == QLatin1String("Partner") || it.key() == QLatin1String("Company") ||
                // Kept by triggers from the copies themselves.
                it.key() == QLatin1String("AccountBalance") ||
                it.key() == QLatin1String("InvoiceStateCount") ||
                it.key().startsWith(QLatin1String("Sync")))
                continue;
            // When the first sale wrote nothing here, this gives first - 1, and all the rows count
            // as the till sale's.
            templates.append(
                {it.key(), first, it.value(), std::max(middle.value(it.key()), first - 1)});
        }
        if (qEnvironmentVariableIsSet("KORDAVEL_BENCH_SHOW_SEED"))
            for (const Template& t : templates)
                std::printf("seed rows: %s %lld (%lld of the sale to the customer)\n",
                            t.table.toUtf8().constData(), t.stride(),
                            t.lastOfInvoice - t.first + 1);
        // Without a journal or syncing a crash could ruin this file, but it lies in the temporary
        // folder and has no marker yet, so the next call would simply build again.
        exec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
        exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
        // A negative size is in KiB, so this allows a cache of about 1 GB.
        exec(db, QStringLiteral("PRAGMA cache_size = -1000000"));
        // The tables are filled in order of name, so a row may go in before the one it refers to.
        // SQLite ignores this setting inside a transaction, hence its place before BEGIN.
        exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(db, QStringLiteral("BEGIN"));
        // Never synchronised: nothing waits in the outbox, not even the seed's sales.
        exec(db, QStringLiteral("INSERT INTO SyncSuppress (ID) VALUES (1)"));
        exec(db, QStringLiteral("DELETE FROM SyncOutbox"));
        grow(db, templates, invoices);
        // Deleted before the commit, so the finished history does not carry the row into the
        // benchmarks.
        exec(db, QStringLiteral("DELETE FROM SyncSuppress"));
        exec(db, QStringLiteral("COMMIT"));
        // The journal mode cannot move to WAL inside a transaction, so it follows the commit. It
        // is stored in the file, so later openings find it in WAL mode.
        exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        // As the last connection, closing it moves the WAL's pages into the main file, so copying
        // that one file is enough.
        sqlite3_close(db);
        // QFile::copy does not overwrite, so a file left by an unfinished build has to go first.
        QFile::remove(history.path);
        QFile::copy(file, history.path);
        // Opening for writing is enough to create the empty marker. It comes after the copy, since
        // its presence tells later calls that the history is ready.
        QFile marker(done);
        marker.open(QIODevice::WriteOnly);
        history.seconds = seconds(watch);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(history.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Counted from the file on every call, so a reused history reports its lines as a new one
    // does.
    history.journalLines =
        column(db, QStringLiteral("SELECT count(*) FROM AccountMoveLine")).value(0).toLongLong();
    sqlite3_close(db);
    return history;
}

void copyShopHistory(const ShopHistory& history, const QString& path) {
    // The side files of an earlier database at this path must go with it, or SQLite could apply an
    // old WAL to the new copy. Nothing may have the path open at this point.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::copy(history.path, path);
    // A copy takes over the permissions of its source, so the owner's right to write is set
    // explicitly for benchmarks that change the file.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace kordavel::bench
