// What a device that stays offline pays at each sale: a till sale of 50 lines (the ticket
// checkout, end to end) on a file whose outbox holds 100 pending entries, beside the same sale
// on a file whose outbox holds 100,000 (entries of the tables a sale writes, in the proportions a
// sale queues them). Every insert and update of a synchronised row asks the outbox whether that
// row already waits; the figures show whether the answer costs more as the outbox grows.
//
// Two shops, each with its own file and services; rounds alternate which goes first; medians and
// interquartile spreads are reported, with the machine's load. Run by hand, in a Release build:
//   build-release/tests/bench/sync_outbox_growth_bench [rounds] [folder] [many] [without-index]
// (a folder in memory, /dev/shm, leaves out the disk's flush at each commit; "without-index"
// drops the outbox's index of rows from both files, as files were before it)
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
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kLines = 50;

using kordavel::bench::quartiles;
using kordavel::bench::run;
using kordavel::bench::seconds;

// The entries one 50-line sale queues, by sync key: the order and its lines, the ticket and its
// lines, the products whose stock moved, their stock deltas, the two entries and their lines.
const struct {
    const char* key;
    int count;
} kSaleEntries[] = {{"order", 1},        {"order_line", 50},      {"ticket", 1},
                    {"ticket_line", 50}, {"product", 50},         {"stock_delta", 100},
                    {"account_move", 2}, {"account_move_line", 6}};

// One shop: a file of its own with the services a till sale goes through.
struct Shop {
    QTemporaryDir folder;
    DatabaseServiceImpl database;
    BusServiceImpl bus;
    SystemClock clock;
    MemorySecureStorage storage;
    CurrentContextServiceImpl context{storage, clock};
    ProductStockImpl stock{database};
    ResourcesServiceImpl resources{database};
    DeliveryServiceImpl deliveries{bus, database, resources};
    InvoiceServiceImpl invoices{bus, database, stock,
                                [this]() -> DeliveryService& { return deliveries; }};
    TicketServiceImpl tickets{bus, database};
    PaymentServiceImpl payments{database};
    FilesServiceImpl files{database};
    ProductServiceImpl products{database, files, bus, &business_tax::loadData};
    CompanyServiceImpl companies{files, database, resources};
    test::FixedCompany fixedCompany;
    AccountingServiceImpl accounting{database, clock, fixedCompany};
    TaxServiceImpl taxes{database};
    InvoiceCheckoutImpl invoiceCheckout{database,   invoices, payments, context,
                                        accounting, taxes,    clock};
    TicketCheckoutImpl till{{.database = database,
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
                             .clock = clock}};
    QList<TicketCartLine> cart;

    explicit Shop(const QString& below) : folder(below + QStringLiteral("/shop-XXXXXX")) {}

    // Opens the file in its folder, with 50 taxed variants in stock and `pending` entries waiting
    // in the outbox.
    void open(int pending) {
        qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
        AppDatabase& db = database.database();
        run(db.execute(QStringLiteral("SELECT 1")));
        run(context.init());
        const qint64 tax = run(db.unitOfWork([pending](SqlSession& s) {
            s.execute(QStringLiteral(
                "INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, 'real')"));
            const qint64 tax =
                s.select(QStringLiteral("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = 'TVA_19'"), {})
                    .value(0)
                    .value("ID")
                    .toLongLong();
            SqlStatement catalogue = s.prepare(
                QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", "
                               "\"Tax_ids\") VALUES (?, 'storable', ?)"));
            SqlStatement variant = s.prepare(QStringLiteral(
                "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                "\"Quantity\", \"ProductCatalog_ID\") VALUES (?, '1', ?, '1000000', ?)"));
            for (int i = 1; i <= kLines; ++i) {
                catalogue.bind(QStringLiteral("Article %1").arg(i), QString::number(tax)).step();
                variant
                    .bind(QStringLiteral("Variant %1").arg(i), QStringLiteral("%1.50").arg(100 + i),
                          qint64(i))
                    .step();
            }
            // A device bound to its company (one bound to none records nothing), with the
            // outbox of the sales made before, row ids past any this bench writes.
            s.execute(
                QStringLiteral("INSERT INTO \"SyncState\" (\"ID\", \"DeviceID\", "
                               "\"CompanyID\") VALUES (1, 'bench-device', 1)"));
            s.execute(QStringLiteral("DELETE FROM \"SyncOutbox\""));
            SqlStatement entry =
                s.prepare(QStringLiteral("INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", "
                                         "\"Operation\") VALUES (?, ?, 'upsert')"));
            qint64 row = 1000000;
            for (int written = 0; written < pending;)
                for (const auto& e : kSaleEntries)
                    for (int i = 0; i < e.count && written < pending; ++i, ++written)
                        entry.bind(QString::fromLatin1(e.key), ++row).step();
            return tax;
        }));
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
    }
    qint64 pending() {
        return run(database.database().select(QStringLiteral("SELECT count(*) FROM SyncOutbox")))
            .value(0)
            .at(0)
            .toLongLong();
    }
    double sell() {
        QElapsedTimer watch;
        watch.start();
        const TicketModel ticket = run(till.checkout(cart, PaymentMode::cash, true));
        const double elapsed = seconds(watch);
        if (ticket.ticketLines().size() != kLines) std::fprintf(stderr, "short ticket\n");
        // What the sale queued goes, so that every sale meets the outbox it started with.
        run(database.database().execute(
            QStringLiteral("DELETE FROM \"SyncOutbox\" WHERE \"RowID\" <= 1000000")));
        return elapsed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 21);
    const QString below = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const int many = argc > 3 ? std::max(1000, atoi(argv[3])) : 100000;
    const bool withoutIndex = argc > 4 && QByteArray(argv[4]) == "without-index";
    StatementLog::setEnabled(false);
    StampDuty::install(StampDutySettings::legacy());
    const std::string loadBefore = bench::loadAverage();

    Shop few(below);
    few.open(100);
    Shop lots(below);
    lots.open(many);
    if (withoutIndex)
        for (Shop* shop : {&few, &lots})
            run(shop->database.database().execute(QStringLiteral("DROP INDEX sync_outbox_row")));
    const qint64 fewAtStart = few.pending();
    const qint64 lotsAtStart = lots.pending();
    // One sale each first: caches, prepared statements, the files' first pages.
    few.sell();
    lots.sell();

    std::vector<double> fewTimes, lotsTimes;
    for (int r = 0; r < rounds; ++r) {
        const std::function<void()> sides[2] = {[&] { fewTimes.push_back(few.sell()); },
                                                [&] { lotsTimes.push_back(lots.sell()); }};
        sides[r % 2]();
        sides[1 - r % 2]();
    }
    const bench::Quartiles a = quartiles(fewTimes);
    const bench::Quartiles b = quartiles(lotsTimes);
    std::printf(
        "50-line till sale, %d rounds alternating, in %s%s; load average %s before, %s "
        "after\n",
        rounds, qPrintable(below), withoutIndex ? ", without the outbox's row index" : "",
        loadBefore.c_str(), bench::loadAverage().c_str());
    std::printf("  %6lld pending at start  %8.2f ms (spread %4.1f %%)\n", (long long)fewAtStart,
                a.median * 1000, a.spread() * 100);
    std::printf("  %6lld pending at start  %8.2f ms (spread %4.1f %%)  = %.2fx\n",
                (long long)lotsAtStart, b.median * 1000, b.spread() * 100, b.median / a.median);
    run(few.database.close());
    run(lots.database.close());
    return 0;
}
