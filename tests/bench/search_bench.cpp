// The global search (five queries) over 10,000 partners, 10,000 catalogues with 20,000 variants
// and 3,000 documents, against the same statements in the sqlite3 shell. The two sides alternate
// round after round and each side's median is compared. Run by hand, in a Release build:
//   build-rel/tests/bench/search_bench [rounds] [folder]
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/search/global_search_service_impl.h"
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

constexpr int kPartners = 10000;
constexpr int kCatalogues = 10000;
// Counted for each of the three kinds (orders, quotes and invoices), hence the factor of 3 in the
// report.
constexpr int kDocumentsEach = 1000;
// How often the script repeats a search's statements within one shell process. The measured time
// is divided by it, which makes the noise of starting a process small beside the work.
constexpr int kShellRepeats = 20;

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// Writes all the rows in one unit of work, with each INSERT prepared once and bound again for
// every row. The ids used as references count from 1, so the tables must be empty beforehand.
void fill(AppDatabase& db) {
    auto work = [](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        SqlStatement partner = s.prepare(QStringLiteral(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", \"LastName\", "
            "\"PartnerType\", \"PhoneNumber\", \"Email\", \"NIF\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int p = 1; p <= kPartners; ++p) {
            // Every third partner has a NULL company name: partner 3 has none, partner 4 has one.
            // First and last names are bound for both kinds.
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
        // The loop counter doubles as the catalogue's id for its variants, which holds because the
        // rows are numbered 1, 2, 3 in insertion order. Catalogue 7 gets SKU-7-0 and SKU-7-1.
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
            // Months run 1 to 12 and days 1 to 28, so the date exists in every month. Document 13
            // gets month 2 and day 14: 2024-02-14.
            const QString date = QStringLiteral("2024-%1-%2T10:00:00.000Z")
                                     .arg(d % 12 + 1, 2, 10, QLatin1Char('0'))
                                     .arg(d % 28 + 1, 2, 10, QLatin1Char('0'));
            // Steps through the partners seven at a time: document 0 goes to partner 1, document 1
            // to partner 8, document 999 to partner 6994. Within one kind no partner comes twice.
            const qint64 partnerId = d * 7 % kPartners + 1;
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

// Truncates a script of the same name, so each case can reuse search.sql. The QFile is closed on
// return, which flushes the text before the shell reads it.
QString writeScript(const QTemporaryDir& dir, const char* name, const QString& text) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
    return file.fileName();
}

// The statements one search sends, as the statement log names them.
QStringList statementsOf(GlobalSearchServiceImpl& search, const QString& text) {
    QStringList statements;
    StatementLog::setEnabled(true);
    // The sink writes into a local list, so the previous sink must be back before this function
    // returns.
    StatementLog::Sink previous = StatementLog::setSink([&statements](const QString& line) {
        if (!line.startsWith(QStringLiteral("Running "))) return;
        // Cuts the SQL out of a line such as "Running SELECT 1 with [x]": the marker is found at
        // 16, so 8 characters are taken from position 8, giving "SELECT 1". The last marker is
        // sought, so the same words inside the SQL do not cut it short.
        const qsizetype with = line.lastIndexOf(QStringLiteral(" with ["));
        statements.append(line.mid(8, with - 8));
    });
    run(search.search(text));
    StatementLog::setSink(std::move(previous));
    StatementLog::setEnabled(false);
    return statements;
}

// Makes an SQL string literal by doubling the quotes inside it: a'b becomes 'a''b'. The text is
// copied first because replace changes its object.
QString sqlText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> made = bench::workFolder(argc, argv);
    QTemporaryDir& dir = *made;
    // Set before the database service exists, so that its file is made under the work folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir.filePath(QStringLiteral("app")).toUtf8());
    // Without the shell on the PATH the benchmark still runs, and prints its own side alone.
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

    DatabaseServiceImpl database;
    GlobalSearchServiceImpl search(database);
    QElapsedTimer watch;
    watch.start();
    fill(database.database());
    // Asks SQLite itself for the path of the open database, so the shell is sure to read the same
    // file.
    const QString file =
        run(database.database().select("PRAGMA database_list")).first().value("file").toString();
    std::printf("%d partners, %d catalogues, %d documents stored in %.1f s; medians of %d rounds\n",
                kPartners, kCatalogues, 3 * kDocumentsEach, seconds(watch), rounds);
    // Running an empty script costs only the start of the shell and its end. That time is taken
    // off each measured run.
    const QString empty = writeScript(dir, "empty.sql", QString());

    struct Case {
        const char* label;
        const char* text;
    };
    // The texts are chosen against the rows of fill: "at" is in every partner's e-mail address,
    // the rare text in the last name of partner 9999 alone, and "/2024" at the end of every
    // document reference.
    const Case cases[] = {
        {"a text most rows hold (\"at\")", "at"},
        {"a rare text (\"benali9999\")", "benali9999"},
        {"a reference (\"/2024\")", "/2024"},
        {"nothing matches (\"zzzz\")", "zzzz"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString pattern =
            QLatin1Char('%') + GlobalSearchServiceImpl::escape(text.toLower()) + QLatin1Char('%');
        // The logged statements keep their ?1 placeholder, so the shell is given its value once at
        // the top of the script. A dot command ends with its line, hence the newline.
        QString repeated = QStringLiteral(".parameter set ?1 ") + sqlText(pattern) + u'\n';
        const QStringList statements = statementsOf(search, text);
        for (int i = 0; i < kShellRepeats; ++i)
            for (const QString& statement : statements)
                repeated += statement + QStringLiteral(";\n");
        const QString script = writeScript(dir, "search.sql", repeated);
        std::vector<double> ours, shell;
        qsizetype hits = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer one;
            one.start();
            hits = run(search.search(text)).size();
            ours.push_back(seconds(one));
            if (haveShell)
                shell.push_back((kordavel::bench::runSqliteShell(file, script) -
                                 kordavel::bench::runSqliteShell(file, empty)) /
                                kShellRepeats);
        }
        // The statement count is that of one search, not of the repeated script.
        if (haveShell)
            std::printf(
                "  %-34s %2lld hits %8.3f ms vs %8.3f ms (sqlite3 shell, %lld statements)\n",
                c.label, qint64(hits), median(ours) * 1e3, median(shell) * 1e3,
                qint64(statements.size()));
        else
            std::printf("  %-34s %2lld hits %8.3f ms (no sqlite3 shell)\n", c.label, qint64(hits),
                        median(ours) * 1e3);
    }
    // Waits for the close while the work folder still exists: the folder was declared earlier, so
    // it is destroyed after the services.
    run(database.close());
    return 0;
}
