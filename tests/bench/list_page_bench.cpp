// The list page over 100,000 catalogues, 25 rows a page, against a bare QTableView over a
// QAbstractTableModel filled by the same statements on the SQLite C API, on the UI thread:
//  - a keystroke that starts a query (choosing the search target of the typed text; the bare
//    side queries on the keystroke itself), to the new page painted;
//  - a keystroke that queries nothing (the search targets open), to the page painted;
//  - a switch between two routes, each a page of its own, to the new page painted.
// The two sides alternate which runs first, round after round; medians with the interquartile
// spread. Run by hand, in a Release build:
//   build-rel/tests/bench/list_page_bench [rounds] [folder]
#include "apps/core/router/app_router.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/list_page.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_support.h"
#include "tests/support/catalogue_list_page.h"
#include "tests/support/seam_doubles.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kordavel;

namespace {

// The count has at most six digits, the width fill() pads names to. If it grows past 999,999 the
// padding no longer gives names of one length, and the searches below stop matching ten names
// each.
constexpr int kCatalogues = 100000;
constexpr int kPageSize = 25;

// Timings of one figure in seconds, in the order the rounds ran. at() sorts a copy, so reading a
// quantile leaves that order alone.
struct Samples {
    std::vector<double> values;
    // Nearest-rank quantile, with no interpolation: the index is q * (n - 1) rounded to the
    // nearest whole number. With 15 values, 0.25 gives 3.5 and so index 4, 0.5 gives index 7, 0.75
    // gives 10.5 and so index 11.
    double at(double q) const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        // Has to come before the index is computed: size() is unsigned, so size() - 1 on an empty
        // vector would wrap round to a huge number.
        if (v.empty()) return 0;
        return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
    }
    double median() const { return at(0.5); }
    double spread() const { return at(0.75) - at(0.25); }
};

// `bare` may be null for a figure with no counterpart; the line then carries no ratio. The factor
// 1e3 turns the stored seconds into milliseconds, and the ratio is median over median.
void report(const char* what, const Samples& ours, const Samples* bare) {
    if (!bare) {
        std::printf("  %-52s %8.2f ms (IQR %.2f)\n", what, ours.median() * 1e3,
                    ours.spread() * 1e3);
        return;
    }
    std::printf("  %-52s %8.2f ms (IQR %.2f) vs %8.2f ms (IQR %.2f) bare = %5.2fx\n", what,
                ours.median() * 1e3, ours.spread() * 1e3, bare->median() * 1e3,
                bare->spread() * 1e3, ours.median() / bare->median());
}

// Names are numbered with six digits, "Catalogue 000001" to "Catalogue 100000". The zeros matter
// to the searches: "Catalogue 01000" is found in 010000 to 010009 and nowhere else, so a search of
// the rounds lists ten rows.
void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        // The row stays in this table only while the catalogues go in and is deleted at the end of
        // the same unit of work, so none is left behind for the measured part.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        // Prepared once and bound again for each catalogue, which spares parsing the SQL 100,000
        // times.
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\") VALUES (?, ?, 'storable', 'unit')"));
        for (int c = 1; c <= kCatalogues; ++c)
            catalogue
                .bind(QStringLiteral("Catalogue %1").arg(c, 6, 10, QLatin1Char('0')),
                      QStringLiteral("An article of the catalogue, number %1").arg(c))
                .step();
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    bench::run(db.unitOfWork(work));
}

// The bare side: the statements of one listed page (the count, the page, the variants of its
// catalogues) on the C API, into a plain table model.
class BareModel : public QAbstractTableModel {
  public:
    // The connection is borrowed: main() opens and closes it, and query() must not run after that.
    explicit BareModel(sqlite3* db) : _db(db) {}
    int rowCount(const QModelIndex& = {}) const override { return int(_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return _rows[index.row()][index.column()];
    }
    // Runs synchronously from the keystroke signal: when it returns, the rows are in the model and
    // only the painting is left. An empty name gives the pattern "%%", which matches any name, so
    // the first 25 catalogues are listed.
    void query(const QString& name) {
        // The reset brackets the whole refill, since the view must not ask for rows between the
        // clear and the last append. The matching endResetModel() has to be reached on each path
        // out of here.
        beginResetModel();
        _rows.clear();
        const QByteArray pattern = ('%' + name + '%').toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(_db,
                           "SELECT COUNT(*) FROM \"ProductCatalog\" LEFT OUTER JOIN "
                           "\"ProductCategory\" ON \"ProductCategory\".\"ID\" = "
                           "\"ProductCatalog\".\"ProductCategory_ID\" WHERE "
                           "(\"ProductCatalog\".\"Name\" LIKE ? ESCAPE '\\')",
                           -1, &st, nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does not
        // depend on how long `pattern` lives.
        sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        _total = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(_db,
                           "SELECT \"ProductCatalog\".*, \"ProductCategory\".* FROM "
                           "\"ProductCatalog\" LEFT OUTER JOIN \"ProductCategory\" ON "
                           "\"ProductCategory\".\"ID\" = \"ProductCatalog\".\"ProductCategory_ID\" "
                           "WHERE (\"ProductCatalog\".\"Name\" LIKE ? ESCAPE '\\') ORDER BY "
                           "\"ProductCatalog\".\"ID\" ASC LIMIT ? OFFSET 0",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, kPageSize);
        QStringList ids;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<QVariant> row;
            // The joined row starts with the columns of ProductCatalog; column 0 is the ID,
            // collected below, and the three shown are columns 2 to 4. A change in that table's
            // column order shifts what is displayed. fromUtf8() copies the text, which SQLite
            // keeps valid only until the next step.
            for (int c = 0; c < 3; ++c)
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c + 2))));
            row.append(0);
            ids.append(QString::number(sqlite3_column_int64(st, 0)));
            _rows.append(row);
        }
        sqlite3_finalize(st);
        // The IDs are numbers read from the database, so they are joined straight into the SQL. If
        // no catalogue matched, the list is "IN ()", which SQLite accepts and which matches
        // nothing.
        const QByteArray variants =
            QStringLiteral(
                "SELECT * FROM \"Product\" WHERE \"ProductCatalog_ID\" IN (%1) ORDER BY \"ID\"")
                .arg(ids.join(u','))
                .toUtf8();
        sqlite3_prepare_v2(_db, variants.constData(), -1, &st, nullptr);
        // The rows are stepped through and dropped: SQLite produces them as it is stepped, so
        // without this loop the cost of reading them would be missing from the bare figure.
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        endResetModel();
    }
    int total() const { return _total; }

  private:
    sqlite3* _db;
    QList<QList<QVariant>> _rows;
    int _total = 0;
};

// The window owns the field and the table through its layout, while setModel() takes no ownership,
// so the model is held here. The constructor does the complete work of a bare page, from widgets
// to query to show(), which is what the route switch times.
struct Bare {
    QWidget window;
    QLineEdit* search = nullptr;
    QTableView* view = nullptr;
    std::unique_ptr<BareModel> model;
    explicit Bare(sqlite3* db) : model(std::make_unique<BareModel>(db)) {
        auto* layout = new QVBoxLayout(&window);
        search = new QLineEdit;
        view = new QTableView;
        view->setModel(model.get());
        layout->addWidget(search);
        layout->addWidget(view, 1);
        // textEdited is emitted for typed keys but not for changes made by code, so each key typed
        // runs a query and clear() runs none.
        QObject::connect(search, &QLineEdit::textEdited, model.get(), &BareModel::query);
        model->query(QString());
        window.resize(1280, 800);
        window.show();
    }
};

// Sleeps until an event arrives instead of spinning, then checks again. The load must already be
// marked as loading when this is called, otherwise it returns at once; there is no timeout.
void waitLoaded(CatalogueListHolder& holder) {
    while (holder.loadState().loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 15);
    // Declared ahead of the services and the database, so it is destroyed after them: a
    // QTemporaryDir normally deletes its folder on destruction, and the database file must be
    // closed by then.
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", made->filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);

    MemorySecureStorage storage;
    test::TestSeams seams;
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    AppDatabase& db = services->database.database();
    QElapsedTimer watch;
    watch.start();
    fill(db);
    const QString file = bench::run(db.select(QStringLiteral("PRAGMA database_list")))
                             .first()
                             .value("file")
                             .toString();
    std::printf("%d catalogues stored in %.1f s; medians of %d alternating rounds\n", kCatalogues,
                bench::seconds(watch), rounds);
    sqlite3* bareDb = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &bareDb, SQLITE_OPEN_READONLY, nullptr);

    // Ours: the list page in its desktop layout, 25 rows a page.
    CatalogueListHolder holder(services->products,
                               {.pageSize = kPageSize, .pageSizeOptions = {25}});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new CatalogueListPage(holder, *services));
    window.resize(1280, 800);
    window.show();
    // The first load and the first paint of both windows are finished before the rounds start, so
    // their one-time costs stay out of the figures.
    waitLoaded(holder);
    QCoreApplication::processEvents();
    Bare bare(bareDb);
    QCoreApplication::processEvents();

    auto* search = window.findChild<QLineEdit*>(QStringLiteral("list_search_field"));
    Samples oursQuery, bareQuery, oursKey;
    // One round gives two samples. Round 0 types "Catalogue 0100" untimed, times the final "0"
    // into oursKey, then times the choice of the target into oursQuery.
    auto ourQuery = [&](int round) {
        // Not measured: the previous chip goes, the text is typed.
        if (!holder.list().state().filters.isEmpty()) {
            // Removing the chip starts a load of its own, which has to end here or it would run
            // into the timings below. The first round has no chip and skips this.
            holder.list().removeField(QStringLiteral("name"));
            waitLoaded(holder);
        }
        const QString text = QStringLiteral("Catalogue 0%1").arg(1000 + round * 37);
        search->setFocus();
        QTest::keyClicks(search, text.left(text.size() - 1));
        QCoreApplication::processEvents();
        // Measured: the last key (no query: the targets open), then the choice (the query).
        QElapsedTimer key;
        key.start();
        QTest::keyClick(search, text.back().toLatin1());
        // repaint() paints before it returns, where update() would only schedule it, so the
        // painting falls inside the time read on the next line.
        window.repaint();
        oursKey.values.push_back(bench::seconds(key));
        // Looked up after the last key, when the targets are open. This lookup and the Down key
        // fall between the two timers and count in neither figure.
        auto* target = window.findChild<QPushButton*>(QStringLiteral("list_search_target_name"));
        QTest::keyClick(search, Qt::Key_Down);
        QElapsedTimer one;
        one.start();
        QTest::keyClick(target, Qt::Key_Return);
        waitLoaded(holder);
        window.repaint();
        oursQuery.values.push_back(bench::seconds(one));
        // An empty page would make the round look cheap. The warning goes to stderr and the sample
        // is kept, so a run that prints it should not be relied on.
        if (holder.model().rowCount() == 0) std::fprintf(stderr, "empty page\n");
    };
    // Uses the same text as ourQuery() for the same round. "Catalogue 01000" has 15 characters:
    // the first 14 each run a query untimed, and the last one is the sample.
    auto bareQueryRound = [&](int round) {
        const QString text = QStringLiteral("Catalogue 0%1").arg(1000 + round * 37);
        bare.search->setFocus();
        bare.search->clear();
        QTest::keyClicks(bare.search, text.left(text.size() - 1));
        QElapsedTimer one;
        one.start();
        QTest::keyClick(bare.search, text.back().toLatin1());
        bare.window.repaint();
        bareQuery.values.push_back(bench::seconds(one));
    };
    // Both sides search the same text, so the second may find the file's pages already cached by
    // the system. Swapping the order shares that advantage out; with 15 rounds ours goes first in
    // eight and the bare side in seven.
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            bareQueryRound(r);
            ourQuery(r);
        } else {
            ourQuery(r);
            bareQueryRound(r);
        }
    }
    report("keystroke that queries, to the page painted", oursQuery, &bareQuery);
    // Where the time goes: the service's call alone, for the same queries.
    Samples service;
    // Repeats the names of the rounds with no widget involved. It runs after them and without
    // alternating, and it is set against the bare figure that includes painting, so its ratio is a
    // guide to the share of the service, not a like-for-like comparison.
    for (int r = 0; r < rounds; ++r) {
        ProductService::CatalogListQuery query;
        query.name = QStringLiteral("Catalogue 0%1").arg(1000 + r * 37);
        query.page = 1;
        query.pageSize = kPageSize;
        QElapsedTimer one;
        one.start();
        bench::run(services->products.listProductCatalogs(query));
        service.values.push_back(bench::seconds(one));
    }
    report("  of which the catalogue service's call", service, &bareQuery);
    report("keystroke that queries nothing (targets open)", oursKey, nullptr);

    // A switch between two routes, each a catalogue list page of its own, against a new bare
    // table filled and painted.
    CatalogueListHolder* current = nullptr;
    // Both routes build the same kind of page, so a switch measures the routing and a new page
    // rather than a difference in content. Each builder points `current` at the holder of its own
    // page, which tells the timing code whose load to wait for.
    AppRouter router({Route{.pattern = "/a",
                            .name = "a",
                            .page =
                                [&](PageContext& context) {
                                    current = &context.holder<CatalogueListHolder>([&] {
                                        return new CatalogueListHolder(services->products,
                                                                       {.pageSize = kPageSize});
                                    });
                                    return new CatalogueListPage(*current, *services);
                                }},
                      Route{.pattern = "/b",
                            .name = "b",
                            .page =
                                [&](PageContext& context) {
                                    current = &context.holder<CatalogueListHolder>([&] {
                                        return new CatalogueListHolder(services->products,
                                                                       {.pageSize = kPageSize});
                                    });
                                    return new CatalogueListPage(*current, *services);
                                }}},
                     *services, {}, {});
    router.view()->resize(1280, 800);
    router.view()->show();
    router.go(QStringLiteral("/a"));
    // `current` is null until a builder has run, so this relies on go() building the page before
    // it returns.
    waitLoaded(*current);
    Samples oursSwitch, bareSwitch;
    auto ourSwitch = [&](int round) {
        QElapsedTimer one;
        one.start();
        // The router starts on /a, so round 0 goes to /b, round 1 back to /a, and so on: each call
        // leaves the route it is on. Another untimed go() in between would break this and time a
        // switch to the current route.
        router.go(round % 2 ? QStringLiteral("/a") : QStringLiteral("/b"));
        waitLoaded(*current);
        router.view()->repaint();
        oursSwitch.values.push_back(bench::seconds(one));
        // No exec() loop runs here, and processEvents() alone does not carry out deleteLater()
        // requests made outside one. Sending them explicitly keeps replaced pages from piling up
        // over the rounds, and doing it after the sample leaves the deletion out of the time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto bareSwitchRound = [&] {
        QElapsedTimer one;
        one.start();
        // The empty name of the first query counts all the catalogues and lists the first 25. The
        // window is destroyed when the lambda ends, after the sample is taken.
        auto fresh = std::make_unique<Bare>(bareDb);
        fresh->window.repaint();
        bareSwitch.values.push_back(bench::seconds(one));
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            bareSwitchRound();
            ourSwitch(r);
        } else {
            ourSwitch(r);
            bareSwitchRound();
        }
    }
    report("switch between two routes, to the page painted", oursSwitch, &bareSwitch);

    // sqlite3_close() refuses while a statement is still open; query() finalizes each of its own.
    // `bare` still holds this pointer, so nothing may be typed into it from here on.
    sqlite3_close(bareDb);
    // The database is reached through `services`, so it is closed before they are released.
    bench::run(services->database.close());
    services.reset();
    return 0;
}
