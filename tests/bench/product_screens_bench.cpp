// The product screens as the user meets them, over 20,000 catalogues and 100,000 variants with
// their stock, pair by pair:
//  - a change of the list's filter (the search target chosen) to its page of 25 laid out and
//    painted once, every row in view, beside the replay of the statements that change issued on
//    the SQLite C API and a bare QTableView given the same 25 rows' texts (the actions' names
//    as their cell's text), as tall, laid out and painted once;
//  - opening a product with 5 options and 200 variants in the editor to its form ready, beside
//    the replay of the opening's statements;
//  - saving that product, beside the replay of the save's statements.
// The statements are captured on the application's connection (tests/bench/statement_replay.h);
// the sides alternate which goes first; medians with the interquartile spread. Run by hand, in a
// Release build:
//   QT_QPA_PLATFORM=offscreen build-rel/tests/bench/product_screens_bench [rounds] [folder]
#include "apps/core/product/list/product_list_page.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/paged_table_model.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

// 20,000 catalogues of 5 variants give 100,000 variants. The page size is both the limit set on
// the list and the bare table's row count, so the two sides stay equal if it changes.
constexpr int kCatalogues = 20000;
constexpr int kVariantsEach = 5;
constexpr int kPageSize = 25;

using kordavel::bench::run;
using kordavel::bench::seconds;

// The catalogues of five variants each, and one catalogue of 5 options and 200 variants; its id.
qint64 fill(AppDatabase& db) {
    // Everything is stored in one unit of work, and the lambda's return value, the big product's
    // id, comes back through run(). The database must hold no catalogues yet, because the variants
    // below take the loop counter as their catalogue's id.
    return run(db.unitOfWork([](SqlSession& s) {
        // This row is there during all the inserts and is deleted before the unit of work ends, so
        // the timed saves later run without it.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        s.execute(QStringLiteral(
            "INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") VALUES (1, "
            "'Atlas', 'real')"));
        // Both inserts are prepared once and bound anew for each row, so their SQL is not parsed
        // again for the 120,201 rows they store.
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\", \"WithoutOptions\", \"Options\") VALUES (?, ?, 'storable', "
            "'unit', ?, ?)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"OptionsValues\", \"ProductCatalog_ID\") VALUES (?, '10', ?, ?, ?, ?)"));
        for (int c = 1; c <= kCatalogues; ++c) {
            // The number is padded to five digits, from "Catalogue 00001" to "Catalogue 20000".
            // The timed filters depend on this width to match equally many names each round. These
            // catalogues have no options, so the last value is bound as null.
            catalogue
                .bind(QStringLiteral("Catalogue %1").arg(c, 5, 10, QLatin1Char('0')),
                      QStringLiteral("Article %1").arg(c), 1, std::optional<QString>())
                .step();
            // Prices run from 101.50 to 105.50, and the quantity is the catalogue number modulo
            // 40: catalogue 39 has 39 in stock, catalogue 40 has none.
            for (int v = 1; v <= kVariantsEach; ++v)
                variant
                    .bind(QStringLiteral("Variant %1-%2").arg(c).arg(v),
                          QStringLiteral("%1.50").arg(100 + v), QString::number(c % 40),
                          std::optional<QString>(), qint64(c))
                    .step();
        }
        // 5 × 5 × 2 × 2 × 2 = 200 combinations.
        const QStringList names{"Couleur", "Taille", "Manche", "Col", "Coupe"};
        const QList<QStringList> values{{"Rouge", "Bleu", "Vert", "Noir", "Blanc"},
                                        {"S", "M", "L", "XL", "XXL"},
                                        {"Courte", "Longue"},
                                        {"Rond", "V"},
                                        {"Droite", "Ajustée"}};
        // The options are written as JSON by hand, for example
        // {"name":"Col","type":"text","values":["Rond","V"]}. Nothing is escaped, so a name or
        // value added above must not contain a quote or a backslash.
        QStringList options;
        for (int o = 0; o < 5; ++o) {
            QStringList quoted;
            for (const QString& v : values[o]) quoted << QStringLiteral("\"%1\"").arg(v);
            options << QStringLiteral("{\"name\":\"%1\",\"type\":\"text\",\"values\":[%2]}")
                           .arg(names[o], quoted.join(u','));
        }
        catalogue
            .bind(QStringLiteral("Chemise"), QStringLiteral("Chemise en coton"), 0,
                  QStringLiteral("[%1]").arg(options.join(u',')))
            .step();
        // Read before the variants go in, since each further insert changes last_insert_rowid().
        // After 20,000 catalogues in an empty table this is 20001.
        const qint64 shirt = s.select(QStringLiteral("SELECT last_insert_rowid() AS id"))
                                 .value(0)
                                 .value("id")
                                 .toLongLong();
        // Numbers the combinations from 1 to 200, the last option changing fastest: "Chemise 1" is
        // Rouge, S, Courte, Rond, Droite and "Chemise 2" differs only in Ajustée.
        int n = 0;
        for (const QString& a : values[0])
            for (const QString& b : values[1])
                for (const QString& c : values[2])
                    for (const QString& d : values[3])
                        for (const QString& e : values[4]) {
                            // Must keep the order of names, because the two lists are paired by
                            // index when the variant's JSON is built.
                            const QStringList chosen{a, b, c, d, e};
                            QStringList parts;
                            for (int o = 0; o < 5; ++o)
                                parts << QStringLiteral("{\"name\":\"%1\",\"value\":\"%2\"}")
                                             .arg(names[o], chosen[o]);
                            variant
                                .bind(QStringLiteral("Chemise %1").arg(++n), QStringLiteral("2500"),
                                      QStringLiteral("3"),
                                      QStringLiteral("[%1]").arg(parts.join(u',')), shirt)
                                .step();
                        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
        return shirt;
    }));
}

// Runs the event loop until the condition holds. There is no overall limit: a condition that never
// comes true keeps the bench here for good.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One more pass, so that events posted by the step that met the condition are handled before
    // the caller goes on.
    QCoreApplication::processEvents();
}

// Both lists hold seconds, and 1e3 turns them into milliseconds. Medians of 0.030 and 0.020 print
// as 30 and 20 ms with a ratio of 1.50x; a limit of zero prints 0.00x instead of dividing by it.
void report(const char* name, const std::vector<double>& ours, const std::vector<double>& limit,
            const char* limitName) {
    const bench::Spread a = bench::spreadOf(ours);
    const bench::Spread b = bench::spreadOf(limit);
    std::printf("%s\n", name);
    bench::printSpread("application", a, "ms", 1e3);
    bench::printSpread(limitName, b, "ms", 1e3);
    std::printf("  ratio of medians %.2fx\n", b.median > 0 ? a.median / b.median : 0.0);
}

// Runs both sides once in each round. Swapping the order keeps the gain or cost of going second,
// such as warm caches, from falling on the same side every time.
template <typename A, typename B>
void inTurn(int round, const A& ours, const B& bare) {
    if (bench::firstSideFirst(round)) {
        ours();
        bare();
    } else {
        bare();
        ours();
    }
}

// Counts the paints of a table's rows while a round is timed.
class PaintCount : public QObject {
  public:
    int paints = 0;
    int most = 0;
    // Ends a round: keeps the highest count so far and starts again from zero, so one round with
    // extra paints shows in the final report.
    void round() {
        most = std::max(most, paints);
        paints = 0;
    }

  protected:
    // Only counts. The base class returns false, so the paint still reaches the table.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 11);
    // Declared before the services, so the folder object is destroyed after them when main()
    // returns.
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", made->filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    capture.install();

    MemorySecureStorage storage;
    test::TestSeams seams;
    // The replacements are in place before registerServices() runs and before any service is asked
    // for.
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    run(locator<CurrentContextService>().init());
    locator<CurrentContextService>().setInitialized(true);
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    ScreenServices& s = *services;
    AppDatabase& db = s.database.database();
    QElapsedTimer watch;
    watch.start();
    const qint64 shirt = fill(db);
    std::printf("%d catalogues, %d variants stored in %.1f s\n", kCatalogues + 1,
                kCatalogues * kVariantsEach + 200, seconds(watch));
    // The first row of database_list is the main database, and its "file" column gives the path.
    // The replays therefore work on the very file the application uses.
    const QString file =
        run(db.select(QStringLiteral("PRAGMA database_list"))).first().value("file").toString();
    sqlite3* plain = nullptr;
    // Without SQLITE_OPEN_CREATE, a wrong path fails instead of making an empty database.
    sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
    // The application's connection stays open on the same file, so a replay that meets its lock
    // waits up to 5 seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(plain, 5000);
    // SQLite keeps this setting per connection. Without it the replayed writes could skip the
    // foreign key checks and look cheaper.
    sqlite3_exec(plain, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);

    AppRouter* router = makeAppRouter(s, nullptr);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(router->view());
    // Tall enough for the page's 25 rows, as the bare table.
    window.resize(1280, 1600);
    window.show();

    // The list: a filter chosen to its page painted.
    router->go(QStringLiteral("/products"));
    // Looked up afresh on each call, because navigation replaces the current entry. It gives null
    // while the entry has no list, hence the null test in the waits that follow a navigation.
    const auto holder = [&] { return router->currentEntry()->findChild<ProductListHolder*>(); };
    waitUntil([&] { return holder() && !holder()->loadState().loading; });
    holder()->list().changePageLimit(kPageSize);
    waitUntil([&] {
        return !holder()->loadState().loading && holder()->model().rowCount() == kPageSize;
    });
    PaintCount ourPaints, barePaints;
    const auto filterBy = [&](int round) {
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("list_search_field"));
        // The last round's filter is taken off, and the full list awaited, before the clock
        // starts. Each timed change thus begins from the unfiltered list.
        if (!holder()->list().state().filters.isEmpty()) {
            holder()->list().removeField(QStringLiteral("name"));
            waitUntil([&] { return !holder()->loadState().loading; });
        }
        search->setFocus();
        // Round 12 types "Catalogue 12", which begins the 1,000 names from 12000 to 12999, so the
        // page of 25 is always full. Successive rounds differ in the last digit, so no round asks
        // for the filter just removed. Typing is not timed.
        QTest::keyClicks(search, QStringLiteral("Catalogue 1%1").arg(round % 10));
        QCoreApplication::processEvents();
        auto* target = window.findChild<QPushButton*>(QStringLiteral("list_search_target_name"));
        // Until the page has arrived, then its layouts and one paint, as the bare side does:
        // the event loop's own paints (the chip added, the last page's rows while the next is
        // read) would be more.
        window.setUpdatesEnabled(false);
        ourPaints.paints = 0;
        QElapsedTimer one;
        one.start();
        // The click is delivered before this call returns, and the loop below counts on loading
        // being true by then; otherwise it would end at once and the old rows would be timed.
        QTest::keyClick(target, Qt::Key_Return);
        // Asleep until the page's answer comes: with a time limit, processEvents() does not wait
        // and the loop would spin beside the database's thread.
        while (holder()->loadState().loading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.setUpdatesEnabled(true);
        // repaint() paints before it returns, where update() would only post a request and leave
        // the painting outside the measured time.
        window.repaint();
        const double took = seconds(one);
        ourPaints.round();
        return took;
    };
    // The first call warms up and leaves a filter in place, so the captured second call takes the
    // same path as the timed rounds: remove, type, choose.
    filterBy(0);
    capture.start();
    filterBy(1);
    const std::vector<bench::CapturedStatement> filtering = capture.stop();
    bench::Replay filterReplay(plain, filtering);
    // The texts of the page shown, as the bare table shows them.
    const PagedTableModel<ProductCatalogModel>& shown = holder()->model();
    // Read once, from the page that filterBy(1) left, and reused in every bare round. An action
    // column gives its actions' translated names, joined by commas.
    QList<QStringList> texts;
    for (int row = 0; row < shown.rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < shown.columnCount(); ++c) {
            QStringList names;
            for (const RowActionInfo& action : shown.actions(c)) names << translate(action.label);
            cells << (names.isEmpty() ? shown.index(row, c).data().toString()
                                      : names.join(QStringLiteral(", ")));
        }
        texts << cells;
    }
    auto* ourTable = window.findChild<QTableView*>(QStringLiteral("list_table_view"));
    // Counts a row only if its first cell lies wholly inside the viewport, so a row cut at the
    // edge is left out.
    const auto rowsInView = [](QTableView* table) {
        int inView = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            inView += table->viewport()->rect().contains(
                table->visualRect(table->model()->index(row, 0)));
        return inView;
    };
    QStandardItemModel bareModel(kPageSize, int(shown.columnCount()));
    QTableView bareTable;
    bareTable.setModel(&bareModel);
    // 25 rows of 44 pixels take 1,100, which fits in the height of 1,600 with the header.
    bareTable.verticalHeader()->setDefaultSectionSize(44);
    bareTable.resize(1280, 1600);
    bareTable.show();
    QCoreApplication::processEvents();
    // Installed only after the warm-up calls and the bare table's first showing, so their paints
    // are not counted.
    ourTable->viewport()->installEventFilter(&ourPaints);
    bareTable.viewport()->installEventFilter(&barePaints);
    std::vector<double> oursFilter, bareFilter;
    // Rounds 0 and 1 were the warm-up and the capture, so the timed filters go on from 2.
    for (int r = 0; r < rounds; ++r)
        inTurn(
            r, [&] { oursFilter.push_back(filterBy(r + 2)); },
            [&] {
                QElapsedTimer one;
                one.start();
                filterReplay.run();
                // The model owns its items and deletes the one each setItem() replaces, so every
                // round pays for fresh items without leaking the old ones.
                for (int row = 0; row < kPageSize; ++row)
                    for (int c = 0; c < bareModel.columnCount(); ++c)
                        bareModel.setItem(row, c, new QStandardItem(texts.value(row).value(c)));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                bareTable.repaint();
                bareFilter.push_back(seconds(one));
                barePaints.round();
            });

    // The list's table goes with the list: its rows are counted now.
    const int ourRows = rowsInView(ourTable), bareRows = rowsInView(&bareTable);
    // Must come before the editor opens: leaving the list destroys this table, and the pointer
    // would then dangle.
    ourTable->viewport()->removeEventFilter(&ourPaints);

    // The editor: the product of 200 variants opened to its form ready, then saved.
    ProductProvider& provider = productProvider(*router, s);
    const QString editor = QStringLiteral("/products/product_edit/%1").arg(shirt);
    // Each opening starts from the loaded list, and only the step from there to the editor is
    // timed.
    const auto openEditor = [&] {
        router->go(QStringLiteral("/products"));
        waitUntil([&] { return holder() && !holder()->loadState().loading; });
        // Objects given to deleteLater() are destroyed now, outside the timing. An earlier editor
        // still waiting for deletion could otherwise supply the "product_save" button that the
        // wait below looks for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer one;
        one.start();
        router->go(editor);
        // The button must exist and be enabled, and the provider must hold all 200 variants. If
        // fill() makes another number of combinations, this count has to follow, or the wait never
        // ends.
        waitUntil([&] {
            auto* save = window.findChild<QPushButton*>(QStringLiteral("product_save"));
            return save && save->isEnabled() && provider.state().productsToAdd.size() == 200;
        });
        window.repaint();
        return seconds(one);
    };
    // An uncaptured opening first, so that work done only once stays out of the captured
    // statements.
    openEditor();
    capture.start();
    openEditor();
    const std::vector<bench::CapturedStatement> opening = capture.stop();
    bench::Replay openReplay(plain, opening);
    std::vector<double> oursOpen, bareOpen;
    for (int r = 0; r < rounds; ++r)
        inTurn(
            r, [&] { oursOpen.push_back(openEditor()); },
            [&] {
                QElapsedTimer one;
                one.start();
                openReplay.run();
                bareOpen.push_back(seconds(one));
            });

    // Read once, outside the timing, and passed to every save. It is dereferenced there, so it
    // relies on shirt being the id fill() returned.
    const std::optional<ProductCatalogModel> stored = run(s.products.getProductCatalog(shirt));
    // Works on the provider as the last openEditor() left it. The bare openings in between touch
    // only the plain connection, so the editor's state is still loaded.
    const auto save = [&] {
        QElapsedTimer one;
        one.start();
        run(provider.updateCatalogWithProducts(*stored));
        return seconds(one);
    };
    save();
    capture.start();
    save();
    const std::vector<bench::CapturedStatement> saving = capture.stop();
    // These replays write to the application's own file, so both sides save over the same stored
    // rows in turn.
    bench::Replay saveReplay(plain, saving);
    std::vector<double> oursSave, bareSave;
    for (int r = 0; r < rounds; ++r)
        inTurn(
            r, [&] { oursSave.push_back(save()); },
            [&] {
                QElapsedTimer one;
                one.start();
                saveReplay.run();
                bareSave.push_back(seconds(one));
            });

    std::printf("Medians of %d alternating rounds\n", rounds);
    std::printf(
        "rows in view: application %d, bare table %d; their paints a round at most: %d, "
        "%d\n",
        ourRows, bareRows, ourPaints.most, barePaints.most);
    report("a filter chosen to the page of 25 painted", oursFilter, bareFilter,
           "C replay + bare table");
    bench::printCounts("  statements", bench::countsOf(filtering));
    report("the product of 200 variants opened to its form ready", oursOpen, bareOpen, "C replay");
    bench::printCounts("  statements", bench::countsOf(opening));
    report("saving that product", oursSave, bareSave, "C replay");
    bench::printCounts("  statements", bench::countsOf(saving));
    // The router goes first, while the services and the window it was built with are still alive.
    delete router;
    // The three Replay objects live until main() returns. With close_v2 the connection is freed
    // once the last statement on it is finalized, where sqlite3_close() would refuse while any
    // remained.
    sqlite3_close_v2(plain);
    run(s.database.close());
    return 0;
}
