// A till sale of 50 lines to an anonymous customer, end to end through the ticket checkout
// (pricing with the catalogue's tax, the order, its confirmation and reservation, the ticket,
// the shipment, the block and the two entries, in one transaction), against the same writes in
// one transaction on the SQLite C API, rounds alternating on the same file. Run by hand, in a
// Release build:
//   build-rel/tests/bench/checkout_bench [rounds] [folder]
// A folder in memory (/dev/shm) leaves out the disk's flush at each commit.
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
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kLines = 50;

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// 50 variants of 50 catalogues taxed at 19 %, with plenty in stock; the tax id.
qint64 fill(AppDatabase& db) {
    return run(db.unitOfWork([](SqlSession& s) {
        s.execute(
            QStringLiteral("INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, "
                           "'real')"));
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
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '1000000', ?)"));
        for (int i = 1; i <= kLines; ++i) {
            catalogue.bind(QStringLiteral("Article %1").arg(i), QString::number(tax)).step();
            variant
                .bind(QStringLiteral("Variant %1").arg(i), QStringLiteral("%1.50").arg(100 + i),
                      qint64(i))
                .step();
        }
        return tax;
    }));
}

QList<TicketCartLine> cartOf(qint64 tax) {
    QList<TicketCartLine> cart;
    for (int i = 1; i <= kLines; ++i) {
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
            Decimal(2)));
    }
    return cart;
}

// The same writes through the C API, values computed beforehand as the service computes them.
class PlainSale {
  public:
    explicit PlainSale(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &_db);
        sqlite3_busy_timeout(_db, 5000);
        sqlite3_exec(_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~PlainSale() {
        for (sqlite3_stmt* st : _statements) sqlite3_finalize(st);
        sqlite3_close(_db);
    }

    void sell(int n) {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt* regime = prepared("SELECT \"Tax_regime\" FROM \"Company\" WHERE \"ID\" = 1");
        step(regime);
        sqlite3_stmt* tax = prepared("SELECT * FROM \"Tax\" WHERE \"ID\" = 1");
        step(tax);
        const std::string ref = "CMD/" + std::to_string(100000 + n) + "/2026";
        sqlite3_stmt* order = prepared(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_date\", \"CurrencySymbol\", "
            "\"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\", \"Payment_term\", "
            "\"Payment_mode\", \"Order_state\", \"OrderType\", \"No_stamp_duty\") VALUES (?, "
            "'2026-06-15T12:00:00.000Z', 'DA', '0', '12450.45', '1987.95', '10462.50', "
            "'immediat', 'cash', 'draft', 'sell', 0)");
        text(order, 1, ref);
        step(order);
        const sqlite3_int64 orderId = sqlite3_last_insert_rowid(_db);
        sqlite3_stmt* line = prepared(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", "
            "\"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, ?, 'Article', '2', '0', "
            "'unit', '101.50', '1', '241.57', '38.57', '203')");
        std::vector<sqlite3_int64> lineIds;
        for (int i = 1; i <= kLines; ++i) {
            sqlite3_bind_int64(line, 1, orderId);
            sqlite3_bind_int64(line, 2, i);
            step(line);
            lineIds.push_back(sqlite3_last_insert_rowid(_db));
        }
        moveStock("\"Quantity\" = ?, \"reservedQuantity\" = ?");
        sqlite3_stmt* state = prepared("UPDATE \"Order\" SET \"Order_state\" = ? WHERE \"ID\" = ?");
        text(state, 1, "confirmed");
        sqlite3_bind_int64(state, 2, orderId);
        step(state);
        sqlite3_stmt* ticket = prepared(
            "INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Order_ID\", \"Ticket_date\", "
            "\"CurrencySymbol\", \"Payment_mode\", \"Ticket_state\") VALUES (?, ?, "
            "'2026-06-15T12:00:00.000Z', 'DA', 'cash', 'confirmed')");
        text(ticket, 1, "TCK/" + std::to_string(100000 + n) + "/2026");
        sqlite3_bind_int64(ticket, 2, orderId);
        step(ticket);
        const sqlite3_int64 ticketId = sqlite3_last_insert_rowid(_db);
        sqlite3_stmt* ticketLine = prepared(
            "INSERT INTO \"Ticket_line\" (\"Description\", \"Quantity\", \"Discount\", "
            "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\", \"Tax_ids\", \"Order_line_ID\", "
            "\"ticket_ID\", \"Product_ID\") VALUES ('Article', '2', '0', '241.57', 'unit', "
            "'101.50', '1', ?, ?, ?)");
        for (int i = 1; i <= kLines; ++i) {
            sqlite3_bind_int64(ticketLine, 1, lineIds[i - 1]);
            sqlite3_bind_int64(ticketLine, 2, ticketId);
            sqlite3_bind_int64(ticketLine, 3, i);
            step(ticketLine);
        }
        moveStock("\"reservedQuantity\" = ?, \"Quantity\" = ?");
        text(state, 1, "blocked");
        sqlite3_bind_int64(state, 2, orderId);
        step(state);
        entry(ticketId, "TICKET_SALE", "VTE",
              {{"411", "12574.95", "0"},
               {"700", "0", "10462.50"},
               {"4457", "0", "1987.95"},
               {"44575", "0", "124.50"}});
        entry(ticketId, "TICKET_PAYMENT", "ESP",
              {{"53", "12574.95", "0"}, {"411", "0", "12574.95"}});
        exec("COMMIT");
    }

  private:
    struct EntryLine {
        const char* account;
        const char* debit;
        const char* credit;
    };

    // Per product: its figures read, then the new pair written.
    void moveStock(const char* set) {
        sqlite3_stmt* read =
            prepared("SELECT \"Quantity\", \"reservedQuantity\" FROM \"Product\" WHERE \"ID\" = ?");
        sqlite3_stmt* write =
            prepared(std::string("UPDATE \"Product\" SET ") + set + " WHERE \"ID\" = ?");
        for (int i = 1; i <= kLines; ++i) {
            sqlite3_bind_int64(read, 1, i);
            step(read);
            text(write, 1, "999998");
            text(write, 2, "2");
            sqlite3_bind_int64(write, 3, i);
            step(write);
        }
    }
    void entry(sqlite3_int64 source, const char* type, const char* journal,
               std::initializer_list<EntryLine> lines) {
        sqlite3_stmt* existing = prepared(
            "SELECT \"ID\" FROM \"AccountMove\" WHERE \"Source_type\" = ? AND \"Source_id\" = ?");
        text(existing, 1, type);
        sqlite3_bind_int64(existing, 2, source);
        step(existing);
        sqlite3_stmt* move = prepared(
            "INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
            "\"updatedTime\", \"Source_type\", \"Source_id\") VALUES ('TCK', ?, "
            "'2026-06-15T12:00:00.000Z', '2026-06-15T12:00:00.000Z', ?, ?)");
        text(move, 1, journal);
        text(move, 2, type);
        sqlite3_bind_int64(move, 3, source);
        step(move);
        const sqlite3_int64 moveId = sqlite3_last_insert_rowid(_db);
        sqlite3_stmt* line = prepared(
            "INSERT INTO \"AccountMoveLine\" (\"Account\", \"AccountMove_ID\", \"Debit\", "
            "\"Credit\") VALUES (?, ?, ?, ?)");
        for (const EntryLine& l : lines) {
            text(line, 1, l.account);
            sqlite3_bind_int64(line, 2, moveId);
            text(line, 3, l.debit);
            text(line, 4, l.credit);
            step(line);
        }
    }
    sqlite3_stmt* prepared(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        for (std::size_t i = 0; i < _sql.size(); ++i)
            if (_sql[i] == sql) st = _statements[i];
        if (!st) {
            if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(_db));
            _sql.push_back(sql);
            _statements.push_back(st);
        }
        return st;
    }
    static void text(sqlite3_stmt* st, int index, const std::string& value) {
        sqlite3_bind_text(st, index, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    void step(sqlite3_stmt* st) {
        while (true) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) continue;
            if (rc != SQLITE_DONE) std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(_db));
            break;
        }
        sqlite3_reset(st);
    }
    void exec(const char* sql) { sqlite3_exec(_db, sql, nullptr, nullptr, nullptr); }

    sqlite3* _db = nullptr;
    std::vector<std::string> _sql;
    std::vector<sqlite3_stmt*> _statements;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 21);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);
    StampDuty::install(StampDutySettings::legacy());

    DatabaseServiceImpl database;
    BusServiceImpl bus;
    SystemClock clock;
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
    test::FixedCompany fixedCompany;
    AccountingServiceImpl accounting(database, clock, fixedCompany);
    TaxServiceImpl taxes(database);
    InvoiceCheckoutImpl invoiceCheckout(database, invoices, payments, context, accounting, taxes,
                                        clock);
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

    const qint64 tax = fill(database.database());
    const QList<TicketCartLine> cart = cartOf(tax);
    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    PlainSale plain(file);
    // One of each first: caches, prepared statements, the file's first pages.
    run(till.checkout(cart, PaymentMode::cash, true));
    plain.sell(0);

    std::vector<double> ours, limit;
    for (int r = 1; r <= rounds; ++r) {
        QElapsedTimer one;
        one.start();
        const TicketModel ticket = run(till.checkout(cart, PaymentMode::cash, true));
        ours.push_back(seconds(one));
        if (ticket.ticketLines().size() != kLines) std::fprintf(stderr, "short ticket\n");
        one.restart();
        plain.sell(r);
        limit.push_back(seconds(one));
    }
    const double a = median(ours) * 1000;
    const double b = median(limit) * 1000;
    std::printf("50-line anonymous till sale, medians of %d rounds:\n", rounds);
    std::printf("  ticket checkout      %8.2f ms\n", a);
    std::printf("  same writes on C API %8.2f ms  (checkout / C = %.1fx)\n", b, a / b);
    run(database.close());
    return 0;
}
