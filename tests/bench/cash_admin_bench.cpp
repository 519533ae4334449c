// The cash administration live, as an administrator watches it: from a new movement recorded at
// a till to the dashboard's figures repainted, over 50,000 movements and 2,000 sessions; and the
// journal's movements tab (every movement counted and summed, the newest 500 read and drawn)
// after the same new movement.
// Each pair runs in one process, the side that goes first alternating round after round, beside
// the limit (the same write and reads on the SQLite C API, the figures set into a bare Qt
// window and repainted) and the sqlite3 shell a user would run instead. Run by hand, in a
// Release build:
//   QT_QPA_PLATFORM=offscreen build-release/tests/bench/cash_admin_bench [rounds] [folder]
#include "apps/core/cash/pages/cash_dashboard_page.h"
#include "apps/core/cash/pages/cash_journal_page.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/async/detached.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_shell.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace kordavel;

namespace {

// Must equal the number of registers that kFill inserts (r0 to r9): PlainDashboard makes one tile
// label for each of them and indexes the labels by register, so an eleventh register would reach
// past the end of the list.
constexpr int kOpenRegisters = 10;
// Used only in the printed summary. The fill has its own literals, 1,990 closed sessions (i from 0
// to 1989) and 10 open ones, so a change of size has to be made in the SQL as well as here.
constexpr int kSessions = 2000;
// Printed only, too: the movement statement in kFill stops at i = 49999 by itself.
constexpr int kMovements = 50000;

// Run in this order, since closings and hand-overs are selected from the closed sessions stored
// before them. Session i = 25 becomes S-C06-000003 on r5, opened 2,425 minutes after 3 January, so
// on the 4th at 16:25. A closed session with ID 9 gets a gap of (9 % 7 - 3) * 100 = -100. Movement
// i goes to register i % 10, and its session belongs to the same register because 1990 is a
// multiple of 10. Movement 63 divides by both 9 and 7, so it is a card outflow of 113 in open3.
const char* const kFill[] = {
    "INSERT INTO cash_users (uuid, code, first_name, last_name, role, pin_hash, pin_changed_at, "
    "created_at) VALUES ('admin', 'ADM-000000', 'Amina', 'Belkacem', 'admin', 'x', "
    "'2026-01-02T08:00:00.000Z', '2026-01-02T08:00:00.000Z')",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
    "INSERT INTO cash_users (uuid, code, first_name, last_name, role, pin_hash, pin_changed_at, "
    "created_at) SELECT 'c' || i, printf('CAI-%06d', i), 'Caissier', 'N' || i, 'cashier', 'x', "
    "'2026-01-02T08:00:00.000Z', '2026-01-02T08:00:00.000Z' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
    "INSERT INTO cash_registers (uuid, code, name, status, current_session_id, device_id, "
    "created_at) SELECT 'r' || i, printf('C%02d', i + 1), 'Caisse ' || i, 'open', 'open' || i, "
    "(SELECT device_id FROM cash_station), '2026-01-02T08:00:00.000Z' FROM n",
    // The closed sessions of the past, 1,990 of them, each with its closing and a gap for one in
    // three, and an accepted hand-over for one in two.
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1989) "
    "INSERT INTO cash_sessions (uuid, reference, register_id, cashier_id, cashier_name, status, "
    "opening_kind, opening_amount, opened_at, ended_at, final_theoretical) SELECT 'old' || i, "
    "printf('S-C%02d-%06d', i % 10 + 1, i / 10 + 1), 'r' || (i % 10), 'c' || (i % 10), "
    "'Caissier N' || (i % 10), 'closed', 'float', 10000, "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-03', '+' || (i * 97) || ' minutes'), "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-03', '+' || (i * 97 + 90) || ' minutes'), 10000 FROM "
    "n",
    "INSERT INTO cash_closings (uuid, reference, session_id, register_id, user_id, kind, "
    "theoretical_amount, counted_amount, gap, closed_at) SELECT 'cl' || uuid, "
    "'CL' || substr(reference, 2), uuid, register_id, cashier_id, 'normal', 10000, "
    "10000 + (ID % 3 = 0) * (ID % 7 - 3) * 100, (ID % 3 = 0) * (ID % 7 - 3) * 100, ended_at "
    "FROM cash_sessions WHERE uuid LIKE 'old%'",
    "INSERT INTO cash_transfers (uuid, reference, register_id, from_session_id, from_user_id, "
    "to_user_id, status, requested_at, theoretical_amount, declared_amount, declared_gap, "
    "counted_amount, handover_gap, decided_at) SELECT 't' || uuid, 'T' || substr(reference, 2), "
    "register_id, uuid, cashier_id, 'c' || ((ID + 1) % 10), 'accepted', ended_at, 10000, 10000, "
    "0, 10000, 0, ended_at FROM cash_sessions WHERE uuid LIKE 'old%' AND ID % 2 = 0",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
    "INSERT INTO cash_sessions (uuid, reference, register_id, cashier_id, cashier_name, status, "
    "opening_kind, opening_amount, opened_at) SELECT 'open' || i, printf('S-C%02d-000200', i + 1), "
    "'r' || i, 'c' || i, 'Caissier N' || i, 'open', 'float', 100000, '2026-03-05T07:00:00.000Z' "
    "FROM n",
    // 20,000 movements in the open sessions, 30,000 in the closed ones.
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
    "INSERT INTO cash_movements (uuid, reference, register_id, session_id, user_id, kind, "
    "direction, payment_mode, amount, status, created_at) SELECT printf('m%031d', i), "
    "printf('M-%06d', i), 'r' || (i % 10), "
    "CASE WHEN i < 20000 THEN 'open' || (i % 10) ELSE 'old' || ((i - 20000) % 1990) END, "
    "'c' || (i % 10), CASE WHEN i % 9 = 0 THEN 'manualOut' ELSE 'cashSale' END, "
    "CASE WHEN i % 9 = 0 THEN 'outflow' ELSE 'inflow' END, "
    "CASE WHEN i % 7 = 0 THEN 'card' ELSE 'cash' END, 100 + i % 50, 'valid', "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-03', '+' || (i * 3) || ' minutes') FROM n",
};

// The new movement the limit writes, as the service's insert (its audit and posting left out).
const char* const kPlainInsert =
    "INSERT INTO cash_movements (uuid, reference, register_id, session_id, user_id, kind, "
    "direction, payment_mode, amount, reason, status, created_at) VALUES (lower(hex("
    "randomblob(16))), 'M-NEW-' || (SELECT COUNT(*) FROM cash_movements), 'r0', 'open0', 'c0', "
    "'manualIn', 'inflow', 'cash', 100, 'Apport', 'valid', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

// The dashboard's reads, as the limit runs them: the registers with their active session, live
// hand-over and SQL sums, the open non-zero gaps, the ten newest hand-overs and movements, the
// users (the statements the service runs).
const char* const kDashboardReads[] = {
    "SELECT * FROM cash_registers WHERE archived = 0 ORDER BY length(code), code",
    "SELECT * FROM cash_sessions WHERE register_id = ?1 AND status IN ('open', "
    "'transferPending') ORDER BY julianday(opened_at) DESC, ID DESC LIMIT 1",
    "SELECT * FROM cash_transfers WHERE register_id = ?1 AND status IN ('pending', 'inReview') "
    "ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1",
    "SELECT COUNT(*), SUM(status = 'reversed'), SUM(CASE WHEN payment_mode = 'cash' AND "
    "direction = 'inflow' THEN amount END), SUM(CASE WHEN payment_mode = 'cash' AND direction = "
    "'outflow' THEN amount END) FROM cash_movements WHERE session_id = ?2 AND kind NOT IN "
    "('openingFloat', 'responsibilityTransfer')",
    "SELECT * FROM cash_transfers WHERE status = 'accepted' AND gap_resolution IS NULL AND "
    "(COALESCE(declared_gap, 0) <> 0 OR COALESCE(handover_gap, 0) <> 0) ORDER BY "
    "julianday(requested_at) DESC, ID DESC",
    "SELECT * FROM cash_closings WHERE gap IS NOT NULL AND gap_resolution IS NULL AND gap <> 0 "
    "ORDER BY julianday(closed_at) DESC, ID DESC",
    "SELECT * FROM cash_transfers ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 10",
    "SELECT * FROM cash_movements WHERE ID IN (SELECT ID FROM cash_movements ORDER BY "
    "julianday(created_at) DESC, ID DESC LIMIT 10) ORDER BY julianday(created_at) DESC, ID DESC",
    "SELECT * FROM cash_users",
};

// The journal's reads: the session references, the lookups, the figures over every movement and
// the newest 500 movements.
const char* const kJournalReads[] = {
    "SELECT uuid, reference FROM cash_sessions",
    "SELECT * FROM cash_users",
    "SELECT * FROM cash_registers ORDER BY length(code), code, ID",
    "SELECT COUNT(*), COALESCE(SUM(CASE WHEN payment_mode = 'cash' AND kind NOT IN "
    "('openingFloat', 'responsibilityTransfer') AND direction = 'inflow' THEN amount END), 0), "
    "COALESCE(SUM(CASE WHEN payment_mode = 'cash' AND kind NOT IN ('openingFloat', "
    "'responsibilityTransfer') AND direction = 'outflow' THEN amount END), 0) FROM cash_movements",
    "SELECT * FROM cash_movements WHERE ID IN (SELECT ID FROM cash_movements ORDER BY "
    "julianday(created_at) DESC, ID DESC LIMIT 500) ORDER BY julianday(created_at) DESC, ID DESC",
};

// The application's connection: the write-ahead log with full synchronous commits.
sqlite3* openLikeTheApplication(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // The foreign key and synchronous settings hold for this connection alone, while the WAL mode
    // stays with the file. With FULL, a commit waits for the log to be synced, a cost that would
    // otherwise be absent from the limit.
    sqlite3_exec(db,
                 "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL",
                 nullptr, nullptr, nullptr);
    return db;
}

// The persistent flag tells SQLite that the statement will be kept and run many times. The caller
// owns the result and must finalize it before closing the connection.
sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return s;
}

// Every row stepped and every column read, as row classes read them.
qint64 stepAll(sqlite3_stmt* s) {
    // The total means nothing as a figure: text counts by its leading digits, so
    // '2026-03-05T07:00' adds 2026, while 'c0' and NULL add 0. It gives the values read a use and
    // the labels something to show.
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            // Asking for text makes SQLite format the integer columns too, so no column is skipped
            // cheaply.
            sqlite3_column_text(s, c);
            sum += sqlite3_column_int64(s, c);
        }
    // A statement that has been stepped must be reset before it can be bound again; SQLite refuses
    // the bind otherwise. The bound values themselves survive the reset.
    sqlite3_reset(s);
    return sum;
}

// The limit of the dashboard: the write, the reads, four figures and ten tiles set and painted.
struct PlainDashboard {
    // Owned here, like the statements prepared on it; the destructor releases them all.
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Same order as kDashboardReads, and round() depends on the positions: 0 lists the registers,
    // 1 to 3 run once per register, and those from 4 on take no parameter and run once.
    std::vector<sqlite3_stmt*> reads;
    QWidget window;
    // The first four are the figures, the rest one tile per register. The window owns the labels
    // through its layout; this list only points at them.
    QList<QLabel*> labels;

    explicit PlainDashboard(const QString& file) {
        db = openLikeTheApplication(file);
        // The insert numbers its reference by the count of movements, so with 50,000 stored it
        // writes M-NEW-50000 and the next one M-NEW-50001. That stays unique as long as no
        // movement is deleted.
        insert = prepared(db, kPlainInsert);
        for (const char* sql : kDashboardReads) reads.push_back(prepared(db, sql));
        auto* column = new QVBoxLayout(&window);
        for (int i = 0; i < 4 + kOpenRegisters; ++i)
            column->addWidget(labels.emplace_back(new QLabel));
        window.resize(1280, 900);
        // The window has to be visible, because repaint() draws nothing on a hidden widget.
        window.show();
    }
    // With ten registers, one round is 1 insert, the register list, 30 per-register reads and 5
    // general reads, followed by one paint.
    void round() {
        // No transaction is open, so this step commits by itself and returns once the row is on
        // disk. The reads below therefore see the new movement.
        sqlite3_step(insert);
        sqlite3_reset(insert);
        qint64 figures[4] = {0, 0, 0, 0};
        // Left open while the inner statements run. They are separate statements on the same
        // connection, so the loops can nest, and they read the same state of the database as the
        // list.
        sqlite3_stmt* registers = reads[0];
        int tile = 0;
        while (sqlite3_step(registers) == SQLITE_ROW) {
            // Column 2 of the table is the uuid. The pointer belongs to the statement and is good
            // only until its next step or reset.
            const char* uuid = reinterpret_cast<const char*>(sqlite3_column_text(registers, 2));
            for (int k = 1; k <= 3; ++k) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend
                // on a buffer that goes away with this pass of the loop.
                sqlite3_bind_text(reads[size_t(k)], 1, uuid, -1, SQLITE_TRANSIENT);
                // The fill pairs the names, so the session follows from the register: "r3" loses
                // its first letter and gives "open3".
                const QByteArray session = "open" + QByteArray(uuid).mid(1);
                // Only the sums, at position 3, have a second parameter. For the other two
                // statements SQLite answers SQLITE_RANGE and leaves them as they were, which
                // spares a special case here.
                sqlite3_bind_text(reads[size_t(k)], 2, session.constData(), -1, SQLITE_TRANSIENT);
                figures[0] += stepAll(reads[size_t(k)]);
            }
            // The total runs on from register to register, so the tiles show growing numbers and
            // their text changes as a real page's would. Tiles start at label 4, after the
            // figures.
            labels[4 + tile++]->setText(QString::number(figures[0]));
            ++figures[1];
        }
        // Ends the read that the open list was holding; without it the next round could not start
        // the list from its first row.
        sqlite3_reset(registers);
        for (size_t k = 4; k < reads.size(); ++k) figures[2] += stepAll(reads[k]);
        for (int i = 0; i < 4; ++i) labels[i]->setText(QString::number(figures[i]));
        // Paints before it returns, where update() would only queue the work and leave it outside
        // the measured time.
        window.repaint();
    }
    ~PlainDashboard() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        sqlite3_finalize(insert);
        for (sqlite3_stmt* s : reads) sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

// The limit of the journal: the write, the figures, the newest 500 movements listed and painted.
struct PlainJournal {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Same order as kJournalReads. The listing of the newest 500 must stay last, because round()
    // takes it with back() and only steps through the ones before it.
    std::vector<sqlite3_stmt*> reads;
    QListWidget list;

    explicit PlainJournal(const QString& file) {
        db = openLikeTheApplication(file);
        insert = prepared(db, kPlainInsert);
        for (const char* sql : kJournalReads) reads.push_back(prepared(db, sql));
        list.resize(1280, 900);
        list.show();
    }
    void round() {
        sqlite3_step(insert);
        sqlite3_reset(insert);
        // Stops before the last statement. Written as k + 1 < size() because size() - 1 would wrap
        // to a huge number on an empty vector.
        for (size_t k = 0; k + 1 < reads.size(); ++k) stepAll(reads[k]);
        sqlite3_stmt* moves = reads.back();
        // Drops the rows of the previous round; the list would otherwise grow by 500 each time and
        // the rounds would not be comparable.
        list.clear();
        while (sqlite3_step(moves) == SQLITE_ROW) {
            // One column is shown, but all are read, so that the cost is that of filling whole
            // rows.
            for (int c = 0; c < sqlite3_column_count(moves); ++c) sqlite3_column_text(moves, c);
            list.addItem(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(moves, 4))));
        }
        sqlite3_reset(moves);
        list.repaint();
    }
    ~PlainJournal() {
        sqlite3_finalize(insert);
        for (sqlite3_stmt* s : reads) sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

// Writes the insert and the reads as one script and returns its path. The file is closed, and so
// complete, when the function returns. `reads` arrives as a bare pointer, so `count` has to be the
// true length of the array.
QString shellScript(const QString& folder, const char* name, const char* const* reads, int count) {
    const QString path = folder + u'/' + QString::fromLatin1(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kPlainInsert);
    file.write(";\n");
    for (int i = 0; i < count; ++i) {
        QByteArray sql(reads[i]);
        // The script has no bound values, so they are written in: "register_id = ?1" becomes
        // "register_id = 'r0'". The shell thus runs the per-register reads for one register, not
        // for all ten.
        sql.replace("?1", "'r0'").replace("?2", "'open0'");
        file.write(sql + ";\n");
    }
    return path;
}

// Runs `write` and waits until `drawn` has been told, then repaints the window: one round.
template <typename View>
double appRound(const std::function<void()>& write, View* view, void (View::*drawnSignal)(),
                QWidget& window) {
    bool drawn = false;
    // Connected before the write starts, so a signal sent while `write` is still running is not
    // missed.
    const QMetaObject::Connection c =
        QObject::connect(view, drawnSignal, view, [&drawn] { drawn = true; });
    QElapsedTimer watch;
    watch.start();
    // May return before the movement is stored, since `record` only starts a task. The loop below
    // runs the event loop until the view reports, sleeping between events instead of spinning.
    write();
    while (!drawn) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Forces the paint now, so that the time read on the next line includes it, as it does on the
    // limit's side.
    window.repaint();
    const double seconds = bench::seconds(watch);
    // The handler holds a reference to the local `drawn`. Left connected, it would write to a dead
    // variable at the next signal, and every round would add one more handler.
    QObject::disconnect(c);
    return seconds;
}

// Takes times in seconds; the factor 1e3 turns them into milliseconds for printing.
void printPair(const char* what, const std::vector<double>& ours, const std::vector<double>& limit,
               const std::vector<double>& shell) {
    const bench::Spread o = bench::spreadOf(ours);
    const bench::Spread l = bench::spreadOf(limit);
    const bench::Spread s = bench::spreadOf(shell);
    std::printf("%s\n", what);
    bench::printSpread("Kordavel, new movement to repainted page", o, "ms", 1e3);
    bench::printSpread("limit: C API and a bare Qt window", l, "ms", 1e3);
    bench::printSpread("sqlite3 shell, same write and reads", s, "ms", 1e3);
    // Ratios compare medians, so one slow round hardly moves them: 12 ms against 8 ms prints 1.50,
    // and above 1 the application is the slower side. A median of zero prints 0 instead of
    // dividing by it.
    std::printf("  ratio to the limit %.2f, to the shell %.2f\n",
                l.median > 0 ? o.median / l.median : 0, s.median > 0 ? o.median / s.median : 0);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without buffering, a line shows up as soon as it is printed, even when the output goes to a
    // pipe during a long run.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 15);
    const auto dir = bench::workFolder(argc, argv);
    // Set before any service is built, so that whatever looks the folder up finds the work folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->filePath(QStringLiteral("app")).toUtf8());
    // Logging of statements would be paid by the application's side alone and distort the
    // comparison.
    StatementLog::setEnabled(false);

    // The storage and the seams are handed to the locator and to the services, so they are
    // declared first and destroyed after `services`.
    MemorySecureStorage storage;
    test::TestSeams seams;
    // The day on which kFill opens the ten running sessions.
    seams.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime));
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    // The test clock and storage are already in the locator here; a service resolved earlier could
    // have picked up others.
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    bench::run(services->cash.init());
    AppDatabase& db = services->database.database();
    QElapsedTimer watch;
    watch.start();
    // One statement at a time and in array order, each finished before the next begins, because
    // later ones select from earlier ones.
    for (const char* sql : kFill) bench::run(db.execute(QString::fromUtf8(sql)));
    const QString copy = dir->filePath(QStringLiteral("plain.sqlite"));
    // Gives the limit and the shell the same filled data in a file of their own, so their writes
    // never wait for the application's lock. SQLite refuses a target that already has content, so
    // the work folder must not hold an older plain.sqlite.
    bench::run(db.execute(QStringLiteral("VACUUM INTO ?"), copy));
    std::printf(
        "%d movements, %d sessions stored in %.1f s; medians of %d alternating rounds (load %s)\n",
        kMovements + 0, kSessions, bench::seconds(watch), rounds, bench::loadAverage().c_str());

    CashServices& cash = services->cash.services();
    // c0 is the cashier of open0, the session running on r0, where `record` puts its movements.
    const CashActor cashier =
        CashActor::signedIn(QStringLiteral("c0"), QStringLiteral("Caissier N0"), CashRole::cashier);
    const CashActor reader = cash.store().readOnlyActor(QStringLiteral("Amina"));
    // Starts the write and returns at once; the round ends with the view's signal, not with this
    // call. The task uses `cash` and `cashier` by reference, which is why the end of main waits
    // for running tasks. The values match kPlainInsert: an inflow of 100 on r0.
    auto record = [&cash, &cashier] {
        startDetached(
            [&cash, &cashier]() -> QCoro::Task<void> {
                (void)co_await cash.registers().recordMovement(
                    cashier, QStringLiteral("r0"), MovementKind::manualIn, 100,
                    CashCounterpart::owner, QStringLiteral("Apport"));
            },
            QStringLiteral("A new movement"));
    };
    const QString shellDashboard =
        shellScript(dir->path(), "dashboard.sql", kDashboardReads, int(std::size(kDashboardReads)));
    const QString shellJournal =
        shellScript(dir->path(), "journal.sql", kJournalReads, int(std::size(kJournalReads)));

    {
        // The block ends this window and the plain connection before the journal's part opens its
        // own.
        QWidget window;
        auto* view = new CashDashboardView(*services, reader);
        (new QVBoxLayout(&window))->addWidget(new DeviceSizeScope(DeviceSize::desktop, view));
        window.resize(1280, 900);
        window.show();
        // Waits for the first load, so the rounds time an update of a page already filled and not
        // its opening.
        while (!view->live()->value())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        PlainDashboard plain(copy);
        std::vector<double> ours, limit, shell;
        for (int r = 0; r < rounds; ++r) {
            auto mine = [&] {
                ours.push_back(appRound(record, view, &CashDashboardView::drawn, window));
            };
            auto theirs = [&] {
                QElapsedTimer w;
                w.start();
                plain.round();
                limit.push_back(bench::seconds(w));
            };
            // Swapping the order each round keeps either side from always profiting from caches
            // the other has just warmed.
            if (bench::firstSideFirst(r)) {
                mine();
                theirs();
            } else {
                theirs();
                mine();
            }
            // Outside the alternation, always after both sides. The plain connection is still open
            // but all its statements are reset, so it holds no lock that the shell's write would
            // wait for.
            shell.push_back(bench::runSqliteShell(copy, shellDashboard));
        }
        printPair("cash dashboard, live", ours, limit, shell);
    }
    {
        QWidget window;
        auto* tab = new CashJournalMovementsTab(*services, reader);
        (new QVBoxLayout(&window))->addWidget(tab);
        window.resize(1280, 900);
        window.show();
        while (!tab->live()->value())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Works on the same copy, which by now also has the movements added by the dashboard's
        // rounds.
        PlainJournal plain(copy);
        std::vector<double> ours, limit, shell;
        for (int r = 0; r < rounds; ++r) {
            auto mine = [&] {
                // Same write as for the dashboard; only the view that has to report back differs.
                ours.push_back(appRound(record, tab, &CashJournalMovementsTab::drawn, window));
            };
            auto theirs = [&] {
                QElapsedTimer w;
                w.start();
                plain.round();
                limit.push_back(bench::seconds(w));
            };
            if (bench::firstSideFirst(r)) {
                mine();
                theirs();
            } else {
                theirs();
                mine();
            }
            shell.push_back(bench::runSqliteShell(copy, shellJournal));
        }
        printPair("cash journal, movements tab (500 rows drawn)", ours, limit, shell);
    }
    // A round stops at the drawn signal, and a task may still be finishing then. Closing the
    // database under it, or leaving main, would take away what it refers to.
    while (detachedTasksRunning() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bench::run(services->database.close());
    return 0;
}
