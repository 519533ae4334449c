// One page of the catalogue list (25 of 20,000 catalogues with 100,000 variants) through the
// catalogue service, against the same statements in the sqlite3 shell. The two sides alternate
// round after round and each side's median is compared. Run by hand, in a Release build:
//   build-rel/tests/bench/catalogue_bench [rounds] [folder]
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/product/product_service_imp.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kCatalogues = 20000;
constexpr int kVariantsEach = 5;
constexpr int kPageSize = 25;
// The page's statements are written this many times into one script, so a single page's time is
// averaged over many and not lost beside the start of the process.
constexpr int kShellRepeats = 40;

using kordavel::bench::run;
using kordavel::bench::seconds;

// One side's times in seconds, one per round. Both methods sort a copy, so values keeps the order
// of the rounds.
struct Samples {
    std::vector<double> values;
    // With an even number of values this takes the upper of the two middle ones, and with none it
    // gives 0.
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    // Half the spread as a fraction of the median. From five values on, the lowest and highest are
    // left out, so one disturbed round doesn't widen it. For 9, 10, 10, 10, 11, 12 and 30 ms that
    // is (12 - 10) / 2 / 10 = 0.1. Fewer than two values give 0.
    double noise() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.size() < 2) return 0;
        const size_t cut = v.size() >= 5 ? 1 : 0;
        return (v[v.size() - 1 - cut] - v[cut]) / 2 / median();
    }
};

// Judges the ratio against the noisier of the two sides: 3.3 ms against 3.0 ms is 1.10x, which is
// marked as inside the noise if either side varies by 12%. It divides by the shell's median, so it
// needs shell samples.
void report(const char* what, const Samples& ours, const Samples& shell) {
    const double ratio = ours.median() / shell.median();
    const double noise = std::max(ours.noise(), shell.noise());
    std::printf("  %-44s %9.3f ms vs %9.3f ms (sqlite3 shell) = %6.2fx  noise +-%4.1f%%%s\n", what,
                ours.median() * 1e3, shell.median() * 1e3, ratio, noise * 100,
                std::abs(ratio - 1) <= noise ? "  (inside the noise)" : "");
}

// Everything goes in through one unit of work with two statements prepared once and rebound for
// each row, which avoids a commit and a parse per insert.
void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        // This row is meant to last only as long as the unit: the last statement of the lambda
        // empties the table again.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\", \"ProductCategory_ID\") VALUES (?, ?, 'storable', 'unit', 1)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"ProductCatalog_ID\", \"Description\", \"BuyPrice\", "
            "\"SellPrice\", \"Quantity\", \"sku\") VALUES (?, ?, '120.5', '180', '12', ?)"));
        for (int c = 1; c <= kCatalogues; ++c) {
            // The number is padded to five digits so that sorting by name follows the numbers:
            // "Catalogue 00042" comes before "Catalogue 00100".
            catalogue
                .bind(QStringLiteral("Catalogue %1").arg(c, 5, 10, QLatin1Char('0')),
                      QStringLiteral("An article of the catalogue, number %1").arg(c))
                .step();
            // The variants refer to their catalogue by the loop counter, not by an id read back,
            // so the catalogues must receive the IDs 1 to 20,000 in order. That holds for a table
            // that starts empty.
            for (int v = 0; v < kVariantsEach; ++v)
                variant
                    .bind(qint64(c), QStringLiteral("size %1").arg(v),
                          QStringLiteral("SKU-%1-%2").arg(c).arg(v))
                    .step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    run(db.unitOfWork(work));
}

// Replaces any earlier script of that name. The file is closed when the function returns, so the
// text is on disk before a shell is given the path.
QString writeScript(const QTemporaryDir& dir, const char* name, const QString& text) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return file.fileName();
}

// The statements one listed page costs, values written in: the count, the page with its
// category, the variants of its catalogues.
QString pageStatements(const QString& where, const QString& order, int page,
                       const QList<qint64>& ids) {
    QStringList idTexts;
    for (qint64 id : ids) idTexts.append(QString::number(id));
    // Shared by the count and the page so that both cover the same rows. The where text must bring
    // its own leading space, and the order text must end in a comma and a space, because the ID
    // follows it directly.
    const QString from = QStringLiteral(
        "\"ProductCatalog\" LEFT OUTER JOIN \"ProductCategory\" ON \"ProductCategory\".\"ID\" = "
        "\"ProductCatalog\".\"ProductCategory_ID\"");
    // Page 400 becomes OFFSET 399 * 25 = 9975. The three texts go in with one arg call, which
    // doesn't look for markers in what it has just inserted. The later calls for the numbers do
    // scan the whole string, so where and order must not contain a % followed by a digit; '%ogue
    // 1%' passes because no digit follows either sign.
    return QStringLiteral("SELECT COUNT(*) FROM %1%2;\n").arg(from, where) +
           QStringLiteral(
               "SELECT \"ProductCatalog\".*, \"ProductCategory\".* FROM %1%2 ORDER BY "
               "%3\"ProductCatalog\".\"ID\" ASC LIMIT %4 OFFSET %5;\n")
               .arg(from, where, order)
               .arg(kPageSize)
               .arg((page - 1) * kPageSize) +
           QStringLiteral(
               "SELECT * FROM \"Product\" WHERE \"ProductCatalog_ID\" IN (%1) ORDER BY "
               "\"ID\";\n")
               .arg(idTexts.join(QLatin1Char(',')));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    // Setting KORDAVEL_BENCH_KEEP to any non-empty value keeps the folder, with its database and
    // scripts, after the run.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KORDAVEL_BENCH_KEEP"));
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    DatabaseServiceImpl database;
    BusServiceImpl bus;
    FilesServiceImpl files(database);
    ProductServiceImpl products(database, files, bus,
                                [](const QString&, const std::optional<QString>&) {
                                    return std::shared_ptr<const BusinessTax>();
                                });
    QElapsedTimer watch;
    watch.start();
    fill(database.database());
    // The first row of database_list is the main database, so this yields the path the shell has
    // to open to read the same file.
    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    std::printf(
        "%d catalogues, %d variants stored in %.1f s (%s); medians of %d alternating rounds\n",
        kCatalogues, kCatalogues * kVariantsEach, seconds(watch), qPrintable(file), rounds);
    // Running the shell on an empty script measures its start and exit alone, to be subtracted
    // from each timed script.
    const QString empty = writeScript(dir, "empty.sql", QString());

    // query drives the service while where and order are the same request in SQL. The two must be
    // changed together, or the sides would time different work.
    struct Case {
        const char* label;
        ProductService::CatalogListQuery query;
        QString where;
        QString order;
    };
    // The padded names make "ogue 1" match catalogues 10000 to 19999, half the table, so the count
    // has real work and the page is still full.
    const QList<Case> cases{
        {"page 400 of 25, no filter", {.page = 400, .pageSize = kPageSize}, {}, {}},
        {"page 1 of 25, sorted by name descending",
         {.page = 1,
          .pageSize = kPageSize,
          .sortingList = {SortingProperty(QStringLiteral("name"), SortingMode::Descending)}},
         {},
         QStringLiteral("\"ProductCatalog\".\"Name\" DESC, ")},
        {"page 1 of 25, name containing \"ogue 1\"",
         {.name = QStringLiteral("ogue 1"), .page = 1, .pageSize = kPageSize},
         QStringLiteral(" WHERE (\"ProductCatalog\".\"Name\" LIKE '%ogue 1%' ESCAPE '\\')"),
         {}},
    };
    for (const Case& c : cases) {
        // An untimed first call, which supplies the ids that the shell's variants statement needs
        // written in.
        const Pagination<ProductCatalogModel> sample = run(products.listProductCatalogs(c.query));
        QList<qint64> ids;
        for (const ProductCatalogModel& catalog : sample.items()) ids.append(*catalog.id());
        QString repeated;
        for (int i = 0; i < kShellRepeats; ++i)
            repeated += pageStatements(c.where, c.order, c.query.page, ids);
        const QString script = writeScript(dir, "page.sql", repeated);
        Samples ours, shell;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer one;
            one.start();
            const Pagination<ProductCatalogModel> page = run(products.listProductCatalogs(c.query));
            ours.values.push_back(seconds(one));
            // Each case is expected to fill its page; a shorter one would mean the service did
            // less work than the label says.
            if (page.items().size() != kPageSize) std::fprintf(stderr, "short page\n");
            // Both shell runs happen within the round, so start-up is measured under the same
            // conditions as the script. With 130 ms for the script and 10 ms for the empty one, a
            // page costs 120 / 40 = 3 ms.
            if (haveShell)
                shell.values.push_back((kordavel::bench::runSqliteShell(file, script) -
                                        kordavel::bench::runSqliteShell(file, empty)) /
                                       kShellRepeats);
        }
        if (haveShell)
            report(c.label, ours, shell);
        else
            std::printf("  %-44s %9.3f ms (no sqlite3 shell)\n", c.label, ours.median() * 1e3);
    }
    run(database.close());
    return 0;
}
