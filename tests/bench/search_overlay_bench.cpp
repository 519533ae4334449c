// The global search as the user meets it: from the key that starts a run in the search overlay to
// its hits painted, over 10,000 partners and 10,000 catalogues (20,000 variants) and 3,000
// documents, beside the same statements run on the SQLite C API on the same file. The two sides
// alternate round after round; each side's median is printed. The 220 ms wait after the last
// keystroke is the overlay's own and is left out (Enter starts a run at once). Run by hand, in a
// Release build:
//   QT_QPA_PLATFORM=offscreen build-rel/tests/bench/search_overlay_bench [rounds] [folder]
#include "apps/core/root/global_search.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/search/global_search_service_impl.h"
#include "core/services/permissions/permission_service.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

#include <sqlite3.h>

using namespace kordavel;

namespace {

constexpr int kPartners = 10000;
constexpr int kCatalogues = 10000;
constexpr int kDocumentsEach = 1000;

using kordavel::bench::run;
using kordavel::bench::seconds;

// An owner: every route may be opened, so every hit is listed.
class Owner : public PermissionService {
  public:
    // Nothing has to be loaded, so the task completes at once.
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// Fills the three groups of tables in a single unit of work. The prepared statements are local to
// the work function, so they are gone before the unit of work ends.
void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        SqlStatement partner = s.prepare(QStringLiteral(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", \"LastName\", "
            "\"PartnerType\", \"PhoneNumber\", \"Email\", \"NIF\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // The numbers are zero-padded to a fixed width: partner 42 gets the phone number
        // 0550000042.
        for (int p = 1; p <= kPartners; ++p) {
            const bool person = p % 3 == 0;
            partner
                .bind(person ? SqlValue() : SqlValue(QStringLiteral("Sarl Atlas %1").arg(p)),
                      QStringLiteral("Karim%1").arg(p), QStringLiteral("Benali%1").arg(p),
                      p % 2 ? QStringLiteral("customer") : QStringLiteral("provider"),
                      QStringLiteral("0550%1").arg(p, 6, 10, QLatin1Char('0')),
                      QStringLiteral("contact%1@atlas.dz").arg(p),
                      QStringLiteral("0001600%1").arg(p, 8, 10, QLatin1Char('0')))
                .step();
        }
        SqlStatement catalogue =
            s.prepare(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\") VALUES (?)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"ProductCatalog_ID\", \"BuyPrice\", \"SellPrice\", "
            "\"sku\") VALUES (?, '1', '2', ?)"));
        // Variants name their catalogue by the loop counter, so ProductCatalog must start empty
        // for c to equal the row's id.
        for (int c = 1; c <= kCatalogues; ++c) {
            catalogue.bind(QStringLiteral("Article %1").arg(c, 5, 10, QLatin1Char('0'))).step();
            for (int v = 0; v < 2; ++v)
                variant.bind(qint64(c), QStringLiteral("SKU-%1-%2").arg(c).arg(v)).step();
        }
        SqlStatement order = s.prepare(QStringLiteral(
            "INSERT INTO \"Order\" (\"Order_ref\", \"OrderType\", \"Order_date\", \"Partner_ID\", "
            "\"Order_state\") VALUES (?, ?, ?, ?, 'draft')"));
        SqlStatement quote = s.prepare(
            QStringLiteral("INSERT INTO \"Quote\" (\"Quote_ref\", \"Quote_date\", \"Partner_ID\", "
                           "\"Quote_state\") VALUES (?, ?, ?, 'draft')"));
        SqlStatement invoice = s.prepare(QStringLiteral(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Partner_ID\", "
            "\"Discount\", \"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES (?, ?, "
            "?, '0', 'immediate', 'cash', 'posted')"));
        for (int d = 0; d < kDocumentsEach; ++d) {
            // Keeping days to 28 avoids dates that February lacks. Document 40 falls on
            // 2024-05-13, since 40 % 12 + 1 is 5 and 40 % 28 + 1 is 13.
            const QString date = QStringLiteral("2024-%1-%2T10:00:00.000Z")
                                     .arg(d % 12 + 1, 2, 10, QLatin1Char('0'))
                                     .arg(d % 28 + 1, 2, 10, QLatin1Char('0'));
            const qint64 partnerId = d * 7 % kPartners + 1;
            // One order in four is a purchase: documents 0, 4, 8 and so on, 250 of the 1,000.
            order
                .bind(QStringLiteral("CMD/%1/2024").arg(d),
                      QString::fromLatin1(d % 4 ? "sell" : "buy"), date, partnerId)
                .step();
            quote.bind(QStringLiteral("DV/%1/2024").arg(d), date, partnerId).step();
            invoice.bind(QStringLiteral("INV/%1/2024").arg(d), date, partnerId).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    };
    run(db.unitOfWork(work));
}

// The statements one search sends, as the statement log names them.
QStringList statementsOf(GlobalSearchServiceImpl& search, const QString& text) {
    QStringList statements;
    // The log is on for this one untimed search only. The sink fills a local list, so it is
    // replaced before the list is returned.
    StatementLog::setEnabled(true);
    StatementLog::Sink previous = StatementLog::setSink([&statements](const QString& line) {
        if (!line.startsWith(QStringLiteral("Running "))) return;
        // Searching from the end finds the marker before the logged arguments even when the SQL
        // holds the same words. The 8 skipped characters are "Running ".
        const qsizetype with = line.lastIndexOf(QStringLiteral(" with ["));
        statements.append(line.mid(8, with - 8));
    });
    run(search.search(text));
    StatementLog::setSink(std::move(previous));
    StatementLog::setEnabled(false);
    return statements;
}

// The same statements on the C API: prepared, the pattern bound to ?1, every row read.
double cSide(sqlite3* db, const QStringList& statements, const QByteArray& pattern) {
    // The watch covers preparing, binding, stepping and finalizing, so this side pays for
    // compiling the SQL in every round.
    QElapsedTimer watch;
    watch.start();
    for (const QString& text : statements) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = text.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
            SQLITE_OK)
            continue;
        // Binding to a statement without parameters would be an error, so the count is checked
        // first. SQLITE_STATIC makes SQLite use the bytes in place without a copy: pattern must
        // stay unchanged until the statement is finalized, and it does, as the caller owns it.
        if (sqlite3_bind_parameter_count(statement) >= 1)
            sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()),
                              SQLITE_STATIC);
        // Reading each column as text makes SQLite fetch and convert the value, as a real reader
        // would need. The values themselves are dropped.
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                sqlite3_column_text(statement, c);
        sqlite3_finalize(statement);
    }
    return seconds(watch);
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need a QApplication; a QCoreApplication would not do here.
    QApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 9);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    // Must come before the database service, whose file is to lie in the work folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);

    DatabaseServiceImpl database;
    GlobalSearchServiceImpl search(database);
    fill(database.database());
    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    // A second connection to the file the service has open, with a page cache of its own. It is
    // opened after fill, so the rows are already there, and read-only, so it cannot change them.
    sqlite3* plain = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);

    Owner owner;
    QWidget window;
    window.resize(1280, 800);
    // The page holds on to the search service and the owner, so both are declared before it. The
    // window is its parent, which matters for the delete at the end.
    auto* page = new GlobalSearchPage(search, owner, {}, &window);
    // Showing the window and handling its events here keeps the first layout and painting out of
    // the first round.
    window.show();
    QApplication::processEvents();
    std::printf("%d partners, %d catalogues, %d documents; medians of %d rounds (%s)\n", kPartners,
                kCatalogues, 3 * kDocumentsEach, rounds, bench::loadAverage().c_str());

    for (const char* text : {"at", "benali9999", "/2024", "zzzz"}) {
        const QString typed = QString::fromUtf8(text);
        const QByteArray pattern =
            (QLatin1Char('%') + GlobalSearchServiceImpl::escape(typed.toLower()) + QLatin1Char('%'))
                .toUtf8();
        // Besides giving the list, this runs the search once before the rounds, so the first timed
        // run is not the first ever for this text.
        const QStringList statements = statementsOf(search, typed);
        std::vector<double> overlay, api;
        qsizetype hits = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto overlaySide = [&] {
                // The text is set before the watch starts, so the time begins with the Enter key.
                page->field()->setText(typed);
                QElapsedTimer watch;
                watch.start();
                // Taken before the key press, so the loop below can tell the run started by this
                // key from an earlier one.
                const int before = page->runs();
                QTest::keyClick(page->field(), Qt::Key_Return);
                bool shown = false;
                const auto connection = QObject::connect(page, &GlobalSearchPage::resultShown,
                                                         [&shown] { shown = true; });
                // Waits for two things, a result shown and a run count that has moved on, so that
                // a late result of an earlier run does not end the round. WaitForMoreEvents sleeps
                // between events where a plain loop would spin.
                while (!shown || page->runs() == before)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                QObject::disconnect(connection);
                // repaint draws at once, so the painting falls inside the time; update would only
                // queue it for a later event.
                page->repaint();
                overlay.push_back(seconds(watch));
                // No list of hits counts as zero.
                hits = page->hits() ? page->hits()->size() : 0;
            };
            const auto apiSide = [&] { api.push_back(cSide(plain, statements, pattern)); };
            // The round number decides which side goes first, so that neither one always finds the
            // file's pages already read by the other.
            if (bench::firstSideFirst(r)) {
                overlaySide();
                apiSide();
            } else {
                apiSide();
                overlaySide();
            }
        }
        std::printf("  %-12s %2lld hits  overlay %8.3f ms  C API %8.3f ms (%lld statements)\n",
                    text, qint64(hits), bench::median(overlay) * 1e3, bench::median(api) * 1e3,
                    qint64(statements.size()));
    }
    sqlite3_close(plain);
    // Deleting the page also takes it out of its parent, so the window does not delete it again.
    // It goes before the database is closed, while the services it uses still exist.
    delete page;
    run(database.close());
    return 0;
}
