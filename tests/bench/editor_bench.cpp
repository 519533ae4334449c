// The sales document editor on a 200-line order, as the user meets it, pair by pair:
//  - opening the order in the editor's desktop page to its first painted frame, beside the
//    replay of the statements the opening issued on the SQLite C API and a bare QTableWidget of
//    the 200 lines filled and painted;
//  - changing one line's quantity to the totals painted, beside a bare window that sums 200
//    amounts into a label and paints it;
//  - saving the changed order, beside the replay of the statements the save issued.
// The statements are captured on the application's connection (tests/bench/statement_replay.h);
// the two sides alternate which goes first, round after round; medians with the interquartile
// spread. Run by hand, in a Release build:
//   QT_QPA_PLATFORM=offscreen build-rel/tests/bench/editor_bench [rounds] [folder]
#include "apps/core/sales_editor/delivery_form.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/models/business/line_totals.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

// Sets the number of articles, of order lines and of amounts in the bare window. waitOpened counts
// on it too: the quantity fields are numbered from 0, so with 200 lines it looks for qty-199.
constexpr int kLines = 200;

using kordavel::bench::run;
using kordavel::bench::seconds;

// Carries the ids out of fill, so that storeOrder uses the rows as they were really numbered.
struct Filled {
    qint64 tax = 0;
    qint64 partner = 0;
};

// 200 catalogues of one variant each, taxed at 19 %, and a customer.
Filled fill(AppDatabase& db) {
    return run(db.unitOfWork([](SqlSession& s) {
        s.execute(QStringLiteral(
            "INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") VALUES (1, "
            "'Atlas', 'real')"));
        // The tax is looked up, not inserted: fill needs a row named TVA_19 in the database before
        // it runs.
        const qint64 tax = s.select(QStringLiteral("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = "
                                                   "'TVA_19'"),
                                    {})
                               .value(0)
                               .value("ID")
                               .toLongLong();
        // Both inserts are prepared once and stepped 200 times with new values, which spares
        // parsing them for each article.
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"WithoutOptions\", \"Tax_ids\") VALUES (?, 'storable', 'unit', 1, ?)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '1000000', ?)"));
        for (int i = 1; i <= kLines; ++i) {
            catalogue.bind(QStringLiteral("Article %1").arg(i), QString::number(tax)).step();
            // The last value is the catalogue's id, taken to be the loop's counter. That holds
            // only while ProductCatalog is empty at the start, so that ids run from 1 to 200;
            // storeOrder numbers its products the same way. Prices go from 101.50 for i = 1 to
            // 300.50 for i = 200.
            variant
                .bind(QStringLiteral("Article %1").arg(i), QStringLiteral("%1.50").arg(100 + i),
                      qint64(i))
                .step();
        }
        s.execute(QStringLiteral(
            "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES ('customer', "
            "'Sarl Tassili')"));
        // last_insert_rowid answers for the latest insert of this connection, so nothing may be
        // inserted between the customer and this read.
        const qint64 partner = s.select(QStringLiteral("SELECT last_insert_rowid() AS id"))
                                   .value(0)
                                   .value("id")
                                   .toLongLong();
        return Filled{tax, partner};
    }));
}

qint64 storeOrder(ScreenServices& s, const Filled& filled, const QDateTime& now) {
    const QList<TaxModel> taxes = run(s.products.getTaxsByIds({filled.tax}));
    QList<OrderLineModel> lines;
    Decimal total;
    for (int i = 1; i <= kLines; ++i) {
        const Decimal price = Decimal::parse(QStringLiteral("%1.50").arg(100 + i));
        const LineTotals t = LineTotals::compute(Decimal(2), price, Decimal(), taxes);
        // The order's total is summed from the very line totals stored below, so the header and
        // its lines agree.
        total += t.totalAmount();
        lines.append(OrderLineModel({.productId = i,
                                     .description = QStringLiteral("Article %1").arg(i),
                                     .quantity = Decimal(2),
                                     .unitOfMesure = UnitOfMesure::unit,
                                     .unitPrice = price,
                                     .taxIds = QList<qint64>{filled.tax},
                                     .totalAmount = t.totalAmount(),
                                     .totalHT = t.totalHT(),
                                     .totalTax = t.totalTax()}));
    }
    return run(s.invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/1/2026"),
                                               .partnerID = filled.partner,
                                               .orderDate = now,
                                               .currencySymbol = QStringLiteral("DZD"),
                                               .totalAmount = total,
                                               .orderState = OrderStatus::draft,
                                               .orderType = OrderType::sell,
                                               .orderLines = lines})));
}

// The editor's holders, kept for the whole run as the router's page entry keeps them.
struct Holders {
    explicit Holders(ScreenServices& s)
        : editor(EditorServices{s.invoices, s.quotes, s.deliveries, s.context, s.products,
                                s.database, s.seams.clock, s.productStock}),
          taxes(s.companies, s.taxes),
          invoices(s.invoices, s.invoiceCheckout, editor),
          partners(s.partners),
          delivery(DeliveryDraftServices{editor, s.deliveries, s.productStock, s.context,
                                         s.database, s.seams.clock}) {}
    // Members are built in the order of their declaration, whatever the order of the initialiser
    // list. The editor comes first because the invoice provider and the delivery draft are both
    // given it in their constructors.
    OrderProvider editor;
    TaxProvider taxes;
    InvoiceProvider invoices;
    ListPartnerPicker partners;
    OrderDeliveryDraft delivery;
};

// Until the page has read its document and its lines are drawn.
void waitOpened(Holders& h, QWidget& window) {
    // Two conditions, because the holders outlive each window: the state could still have the
    // lines of an earlier opening, while the field has to be found in this window. Between checks
    // the loop sleeps until an event arrives.
    while (h.editor.state().displayOrderLines().size() < kLines ||
           !window.findChild<QLineEdit*>(QStringLiteral("qty-%1").arg(kLines - 1)))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // One more pass delivers what the last lines left in the queue, so that the caller's repaint
    // draws a settled page.
    QCoreApplication::processEvents();
}

// The bare side of the opening: the lines read by the replay, drawn by a plain table.
struct BareLines {
    // Owns the column and, through it, the table; both go when this object does.
    QWidget window;
    QTableWidget* table;
    explicit BareLines(sqlite3* db) {
        auto* column = new QVBoxLayout(&window);
        table = new QTableWidget(0, 7);
        column->addWidget(table);
        sqlite3_stmt* st = nullptr;
        // There is no filter on the order, since the bench stores a single one: every row of the
        // table belongs to it. The seven columns match the table's seven and the bound of the loop
        // below.
        sqlite3_prepare_v2(db,
                           "SELECT \"Description\", \"Quantity\", \"UnitOfMesure\", "
                           "\"UnitPrice\", \"Discount\", \"Tax_ids\", \"TotalAmount\" FROM "
                           "\"Order_line\" ORDER BY \"ID\"",
                           -1, &st, nullptr);
        int row = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            table->insertRow(row);
            // SQLite's text pointer lasts only until the next step, and fromUtf8 copies it in
            // time. A NULL column gives a null pointer, which becomes an empty cell.
            for (int c = 0; c < 7; ++c)
                table->setItem(row, c,
                               new QTableWidgetItem(QString::fromUtf8(
                                   reinterpret_cast<const char*>(sqlite3_column_text(st, c)))));
            ++row;
        }
        // Finalizing ends the read, so that this connection holds none open while the application
        // works on the same file.
        sqlite3_finalize(st);
        window.resize(1280, 900);
        window.show();
        // repaint draws at once, where update would leave the painting to a later turn of the
        // loop, after the caller has read its clock.
        window.repaint();
    }
};

// The two sides of a round, the first going first every other round.
template <typename A, typename B>
void inTurn(int round, const A& ours, const B& bare) {
    // The side that goes second may find caches warmed by the first; taking turns shares that
    // advantage between them.
    if (bench::firstSideFirst(round)) {
        ours();
        bare();
    } else {
        bare();
        ours();
    }
}

// Samples come in seconds and are printed in milliseconds through the factor 1e3. A ratio above 1
// means the application is slower: medians of 30 ms and 10 ms print 3.00x. A zero median prints
// 0.00x instead of dividing by it.
void report(const char* name, const std::vector<double>& ours, const std::vector<double>& limit,
            const char* limitName) {
    const bench::Spread a = bench::spreadOf(ours);
    const bench::Spread b = bench::spreadOf(limit);
    std::printf("%s\n", name);
    bench::printSpread("application", a, "ms", 1e3);
    bench::printSpread(limitName, b, "ms", 1e3);
    std::printf("  ratio of medians %.2fx\n", b.median > 0 ? a.median / b.median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 15);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    // Set before the services are registered, so that whatever reads the variable later finds the
    // bench's folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", made->filePath(QStringLiteral("app")).toUtf8());
    // Logging is off so that its cost does not weigh on the application's side alone.
    StatementLog::setEnabled(false);
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    // Installed ahead of the services, and so ahead of the first statement they issue; start and
    // stop later mark out the part to keep.
    capture.install();

    MemorySecureStorage storage;
    test::TestSeams seams;
    // A fixed time gives the order the same date on every run.
    seams.clock.set(QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
    // The doubles are in place before registerServices and before the first service is asked for.
    // They are declared ahead of the services and so outlive them.
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    run(locator<CurrentContextService>().init());
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    ScreenServices& s = *services;
    AppDatabase& db = s.database.database();
    const Filled filled = fill(db);
    const qint64 order = storeOrder(s, filled, seams.clock.now());
    // The first row of database_list is the main database; its path lets the plain connection open
    // the very file the application uses.
    const QString file =
        run(db.select(QStringLiteral("PRAGMA database_list"))).first().value("file").toString();
    sqlite3* plain = nullptr;
    // Without the create flag, a path that does not exist is not turned into a new, empty
    // database.
    sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
    // Both connections write to one file. A plain one would get SQLITE_BUSY at once on a lock held
    // by the other; this one retries for up to five seconds.
    sqlite3_busy_timeout(plain, 5000);
    // SQLite keeps this setting per connection, so it has to be made here for the replayed writes
    // to pay for the foreign key checks.
    sqlite3_exec(plain, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);

    Holders holders(s);
    std::unique_ptr<QWidget> window;
    // Builds a new window and page, waits for the lines and paints them before returning, so a
    // caller's clock around it covers the whole opening. The holders are shared by all openings;
    // the page itself belongs to the window through its layout.
    const auto openPage = [&] {
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(new EditOrderPageView(EditorPageContext{s,
                                                                  holders.editor,
                                                                  holders.taxes,
                                                                  holders.invoices,
                                                                  holders.partners,
                                                                  {},
                                                                  holders.delivery},
                                                order, std::nullopt, false));
        window->show();
        waitOpened(holders, *window);
        window->repaint();
    };
    // One opening first (caches, prepared statements), then one captured.
    openPage();
    window.reset();
    // Widgets released with deleteLater would otherwise linger until a later turn of the loop, and
    // their destruction could fall within the next timed opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    capture.start();
    openPage();
    const std::vector<bench::CapturedStatement> opening = capture.stop();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Built outside the clock; only its run is timed.
    bench::Replay openReplay(plain, opening);

    std::vector<double> oursOpen, bareOpen;
    for (int r = 0; r < rounds; ++r) {
        const auto ours = [&] {
            QElapsedTimer watch;
            watch.start();
            openPage();
            // Read before the window is destroyed, so closing the page is not counted. The bare
            // side likewise reads its clock while its table still stands.
            oursOpen.push_back(seconds(watch));
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const auto bare = [&] {
            QElapsedTimer watch;
            watch.start();
            openReplay.run();
            BareLines lines(plain);
            bareOpen.push_back(seconds(watch));
        };
        inTurn(r, ours, bare);
    }

    // One quantity typed, to the totals painted.
    openPage();
    // From here to the end the page stays open: this reference, the two pointers below and
    // changeOne all depend on the window, so it must not be opened anew before the last save.
    QWidget& page = *window;
    auto* quantity = page.findChild<QLineEdit*>(QStringLiteral("qty-0"));
    auto* total = page.findChild<QLabel*>(QStringLiteral("summary-total"));
    QWidget bareWindow;
    auto* bareColumn = new QVBoxLayout(&bareWindow);
    auto* bareField = new QLineEdit(&bareWindow);
    auto* bareTotal = new QLabel(&bareWindow);
    bareColumn->addWidget(bareField);
    bareColumn->addWidget(bareTotal);
    std::vector<double> amounts(kLines, 241.0);
    // textEdited answers to typing, not to setText. Typing 4 makes the first amount 4 x 120.5 x
    // 1.19 = 573.58; with the 199 others at 241 the label shows 48532.58 DA.
    QObject::connect(bareField, &QLineEdit::textEdited, bareTotal, [&](const QString& text) {
        amounts[0] = text.toDouble() * 120.5 * 1.19;
        double sum = 0;
        for (double a : amounts) sum += a;
        bareTotal->setText(QString::number(sum, 'f', 2) + QStringLiteral(" DA"));
    });
    bareWindow.resize(400, 100);
    bareWindow.show();
    std::vector<double> oursKey, bareKey;
    for (int r = 0; r < rounds; ++r) {
        // The digit alternates between 3 and 4, so that each round really changes the quantity,
        // the first one included since the order was stored with 2.
        const char digit = char('3' + r % 2);
        const auto ours = [&] {
            quantity->setFocus();
            // With the whole text selected, the digit replaces it; otherwise a 3 typed after a 2
            // would make 23. This is done ahead of the clock.
            quantity->selectAll();
            const QString before = total->text();
            QElapsedTimer watch;
            watch.start();
            QTest::keyClick(quantity, digit);
            page.repaint();
            oursKey.push_back(seconds(watch));
            // Compared once the clock is read. An unchanged total means the sample did not cover
            // the recalculation; it is kept all the same, with a warning on stderr.
            if (total->text() == before) std::fprintf(stderr, "the total did not change\n");
        };
        const auto bare = [&] {
            bareField->setFocus();
            bareField->selectAll();
            QElapsedTimer watch;
            watch.start();
            QTest::keyClick(bareField, digit);
            bareWindow.repaint();
            bareKey.push_back(seconds(watch));
        };
        inTurn(r, ours, bare);
    }

    // The save of the changed order, and the replay of what one save wrote.
    // A save may draw the lines again: the field is found afresh before each change.
    const auto changeOne = [&](int r) {
        // Clears fields already replaced but still waiting for deletion, which the search by name
        // below would find as well.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLineEdit* field = nullptr;
        for (QLineEdit* f : page.findChildren<QLineEdit*>(QStringLiteral("qty-0")))
            if (f->isVisible()) field = f;
        if (!field) return;
        field->setFocus();
        field->selectAll();
        // 5 and 6 differ from the 3 or 4 left by the typing rounds, and successive calls
        // alternate: 5, then 6 for the captured save, then 5 again in the first timed round. Each
        // save thus has a change to write.
        QTest::keyClick(field, char('5' + r % 2));
        // Lets the page finish reacting to the key, so that this work is not counted in the save.
        QCoreApplication::processEvents();
    };
    changeOne(0);
    // A first save, neither timed nor captured, takes the one-time costs; the second is the one
    // whose statements are kept.
    run(holders.editor.addOrEditNewOrder());
    changeOne(1);
    capture.start();
    run(holders.editor.addOrEditNewOrder());
    const std::vector<bench::CapturedStatement> saving = capture.stop();
    bench::Replay saveReplay(plain, saving);
    std::vector<double> oursSave, bareSave;
    for (int r = 0; r < rounds; ++r) {
        // The change is made before either side starts, outside both clocks. The replay writes the
        // captured values again in each round, whatever was typed.
        changeOne(r);
        const auto ours = [&] {
            QElapsedTimer watch;
            watch.start();
            run(holders.editor.addOrEditNewOrder());
            oursSave.push_back(seconds(watch));
        };
        const auto bare = [&] {
            QElapsedTimer watch;
            watch.start();
            saveReplay.run();
            bareSave.push_back(seconds(watch));
        };
        inTurn(r, ours, bare);
    }

    std::printf("A %d-line order; medians of %d alternating rounds\n", kLines, rounds);
    report("opening the order to its first painted frame", oursOpen, bareOpen,
           "C replay + bare table");
    bench::printCounts("  statements", bench::countsOf(opening));
    report("one quantity typed to the totals painted", oursKey, bareKey, "bare window");
    report("saving the changed order", oursSave, bareSave, "C replay");
    bench::printCounts("  statements", bench::countsOf(saving));
    // The page goes first, as it works on the holders and services that are still alive here.
    window.reset();
    // The replays are still in scope; close_v2 puts off the real closing until any statement left
    // on the connection is finalized.
    sqlite3_close_v2(plain);
    run(s.database.close());
    return 0;
}
