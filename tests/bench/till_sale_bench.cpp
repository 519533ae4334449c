// The till's sale view as a cashier meets it, over 20,000 catalogues: a tile tapped into a cart
// of 50 lines until the cart is painted again; the product search from the end of its 300 ms
// pause until the tiles are painted; and a 20-line cash sale from Confirm until its receipt's
// PDF is ready. Each pair runs in one process, the side that goes first alternating round after
// round, beside the limit: the same statements replayed on the SQLite C API (captured from
// SQLite during an untimed run) with the same figures set into a bare Qt window (or a bare PDF
// receipt), and, for the search, the sqlite3 shell running it as a user would. Run by hand, in a
// Release build:
//   QT_QPA_PLATFORM=offscreen build-release/tests/bench/till_sale_bench [rounds] [folder]
#include "apps/core/cash/till/till_sale_state.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/router_location.h"
#include "core/components/timing/ui_timer.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/models/cash/money.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/pdf/ticket_pdf_builder.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/replay_connection.h"
#include "tests/bench/sqlite_shell.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/seam_doubles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kordavel;

namespace {

// Sets up a shop with a register, a cashier and an open session, shows the sale view on it, and
// measures three user actions in turn. Each block of main() gives pairRounds() one closure that
// drives the real view or its holder and one that does the bare equivalent, then hands both lists
// of seconds to report(). The blocks share the database file, the view and the holder's cart, so
// each leaves them ready for the next: the first empties the cart again, the second brings the
// featured tiles back. Work that belongs to neither side is kept outside the watches.
constexpr int kCatalogues = 20000;
// Ten more than the cart block's 50 lines, so that tiles 50 to 59 are left to tap.
constexpr int kFeatured = 60;
constexpr int kCartLines = 50;
constexpr int kSaleLines = 20;

// The search's pause fired by hand: the bench times from its end.
class HeldTimer : public UiTimer {
  public:
    // The delay is ignored and the action kept until fire(). Whether a context was given is stored
    // apart from the pointer, because a QPointer to a destroyed object reads null just like one
    // that never had an object.
    void after(std::chrono::milliseconds, QObject* context, std::function<void()> action) override {
        _held.push_back({QPointer<QObject>(context), context != nullptr, std::move(action)});
    }
    void fire() {
        // The list is moved out before the actions run: one that schedules again adds to the
        // emptied list and waits for the next fire(), and the loop's vector doesn't change under
        // it.
        std::vector<Held> due = std::move(_held);
        _held.clear();
        for (Held& h : due)
            if (!h.hadContext || h.context) h.action();
    }

  private:
    struct Held {
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> action;
    };
    std::vector<Held> _held;
};

// A fixed address for the view, with navigation that does nothing and reports false.
class StillLocation : public RouterLocation {
  public:
    QUrl location() const override { return QUrl(QStringLiteral("/till")); }
    void replaceLocation(const QUrl&) override {}
    bool goNamed(const QString&, const QMap<QString, QString>&,
                 const QMap<QString, QString>&) override {
        return false;
    }
};

// Turns the event loop on this thread so that queued work can finish. There is no time-out: a
// condition that never comes true holds the bench here.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Runs the loop for a fixed 30 ms, which events don't extend, so that what a step left queued is
// handled outside the timed spans.
void drain() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 20,000 catalogues of one variant each, the first 60 featured, none taxed.
void fillCatalogues(AppDatabase& db) {
    bench::run(db.unitOfWork([](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement catalogue = s.prepare(QStringLiteral(
            "INSERT INTO \"ProductCatalog\" (\"ID\", \"Name\", \"Product_type\", "
            "\"UnitOfMesure\", \"FeaturedInTill\") VALUES (?, ?, 'storable', 'unit', ?)"));
        SqlStatement variant = s.prepare(QStringLiteral(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", \"Quantity\", "
            "\"ProductCatalog_ID\") VALUES (?, '1', ?, '1000000', ?)"));
        for (int i = 1; i <= kCatalogues; ++i) {
            // Padded to five digits, so 7 becomes "Article 00007". Names then sort in number
            // order, and a search for three leading digits matches a block of 100 names.
            const QString name = QStringLiteral("Article %1").arg(i, 5, 10, QLatin1Char('0'));
            catalogue.bind(qint64(i), name, qint64(i <= kFeatured ? 1 : 0)).step();
            // Prices run from 100.50 to 999.50: article 1 costs 101.50 and article 900, where the
            // remainder is 0, costs 100.50.
            variant.bind(name, QStringLiteral("%1.50").arg(100 + i % 900), qint64(i)).step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// Inserts the row directly and reads it back through the store, so the caller gets the user as the
// services see it. The uuid is chosen here first, because it gives the code its six characters and
// is the key for reading back.
CashUser addUser(AppDatabase& db, CashServices& cash, const char* first, CashRole role,
                 const QDateTime& now) {
    const QString uuid = newCashUuid();
    CashUsersCompanion row = CashUsersCompanion::insert(
        (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
            uuid.left(6).toUpper(),
        QString::fromLatin1(first), QStringLiteral("Saidi"), role, PinHasher().hashHere("1357"),
        now, now);
    row.uuid = uuid;
    bench::run(db.insertInto(db.cashUsers(), row));
    return bench::run(cash.store().user(uuid));
}

CashActor actorOf(const CashUser& user) {
    return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
}

// The limit of the cart: a bare table of 50 rows, a row added and painted.
struct PlainCart {
    // Starts with the 50 rows of the real cart, so that round() adds the 51st and undo() takes it
    // off again.
    QTableWidget table{kCartLines, 5};
    PlainCart() {
        for (int r = 0; r < kCartLines; ++r)
            for (int c = 0; c < 5; ++c)
                table.setItem(r, c, new QTableWidgetItem(QStringLiteral("Article %1").arg(r)));
        table.resize(700, 900);
        table.show();
    }
    void round(int r) {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new QTableWidgetItem(QStringLiteral("Article %1").arg(r)));
        table.setItem(row, 1, new QTableWidgetItem(QStringLiteral("1")));
        table.setItem(row, 2, new QTableWidgetItem(QStringLiteral("150,50")));
        table.setItem(row, 3, new QTableWidgetItem(QStringLiteral("\u2026")));
        table.setItem(row, 4, new QTableWidgetItem(QStringLiteral("x")));
        table.selectRow(row);
        // repaint() paints before it returns, where update() would leave the painting to the event
        // loop, after the watch was read.
        table.repaint();
    }
    void undo() { table.removeRow(table.rowCount() - 1); }
};

// The limit of the search: the captured reads replayed, 24 bare tiles named and painted.
struct PlainTiles {
    // The buttons become children of this window when the grid takes them, so the list beside it
    // owns nothing.
    QWidget window;
    QList<QPushButton*> tiles;
    PlainTiles() {
        auto* grid = new QGridLayout(&window);
        for (int i = 0; i < 24; ++i) {
            auto* tile = new QPushButton;
            tile->setFixedSize(170, 205);
            // Four columns and six rows: tile 5 goes to row 1, column 1, and tile 23 to row 5,
            // column 3.
            grid->addWidget(tile, i / 4, i % 4);
            tiles << tile;
        }
        window.resize(900, 1400);
        window.show();
    }
    void paint(int r) {
        // The number moves on by 24 a round, so the texts change: round 0 shows articles 0 to 23,
        // round 2 shows 48 to 71.
        for (int i = 0; i < tiles.size(); ++i)
            tiles[i]->setText(QStringLiteral("Article %1\n%2").arg(r * 24 + i).arg(i));
        window.repaint();
    }
};

// A bare receipt of 20 lines on an 80 mm roll.
QByteArray plainReceipt(const QString& folder, int r) {
    // Two file names take turns, so many rounds leave two files at most.
    const QString path = folder + QStringLiteral("/plain-%1.pdf").arg(r % 2);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(80, 200), QPageSize::Millimeter));
    QPainter painter(&writer);
    for (int i = 0; i < kSaleLines; ++i)
        painter.drawText(QPointF(40, 200 + i * 180),
                         QStringLiteral("Article %1   2 x 150,50   301,00").arg(i));
    painter.drawText(QPointF(40, 200 + kSaleLines * 180), QStringLiteral("Total 6 020,00 DA"));
    // The document is complete on disk after end(), so it has to come before the file is read.
    painter.end();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Takes seconds and prints milliseconds, through the factor 1e3. The shell's figures are optional,
// and a median of 0 gives a ratio of 0 instead of a division by zero.
void report(const char* what, const char* ourSide, const std::vector<double>& ours,
            const std::vector<double>& limit, const std::vector<double>* shell = nullptr) {
    const bench::Spread o = bench::spreadOf(ours);
    const bench::Spread l = bench::spreadOf(limit);
    std::printf("%s\n", what);
    bench::printSpread(ourSide, o, "ms", 1e3);
    bench::printSpread("limit: C API replay and a bare Qt window", l, "ms", 1e3);
    if (shell) {
        const bench::Spread s = bench::spreadOf(*shell);
        bench::printSpread("sqlite3 shell, the same reads", s, "ms", 1e3);
        std::printf("  ratio to the limit %.2f, to the shell %.2f\n",
                    l.median > 0 ? o.median / l.median : 0, s.median > 0 ? o.median / s.median : 0);
    } else {
        std::printf("  ratio to the limit %.2f\n", l.median > 0 ? o.median / l.median : 0);
    }
}

// Alternates the side that goes first, round after round.
void pairRounds(int rounds, const std::function<void(int)>& mine,
                const std::function<void(int)>& theirs) {
    // Both sides get the same r, from which they derive the tile, the search text or the file name
    // of that round.
    for (int r = 0; r < rounds; ++r) {
        if (bench::firstSideFirst(r)) {
            mine(r);
            theirs(r);
        } else {
            theirs(r);
            mine(r);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Unbuffered, so a result shows as soon as its block is done, even when the output goes to a
    // file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 15);
    const auto dir = bench::workFolder(argc, argv);
    // Set before the services are registered and the database is first used, so that the files
    // land in the work folder.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->filePath(QStringLiteral("app")).toUtf8());
    StatementLog::setEnabled(false);
    StampDuty::install(StampDutySettings::legacy());
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    // Installed before the database is first used; start() and stop() later mark the stretch whose
    // statements are wanted.
    capture.install();
    HeldTimer timer;
    UIHelper::setTimer(&timer);

    MemorySecureStorage storage;
    test::TestSeams seams;
    // A fixed time, used for the users' rows here and by the services that take their clock from
    // the locator.
    seams.clock.set(QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::LocalTime));
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    bench::run(locator<CurrentContextService>().init());
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    bench::run(services->cash.init());
    AppDatabase& db = services->database.database();
    bench::run(db.execute(QStringLiteral("DELETE FROM \"Company\"")));
    bench::run(db.execute(QStringLiteral(
        "INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") VALUES (1, 'Atlas', "
        "'real')")));
    QElapsedTimer watch;
    watch.start();
    fillCatalogues(db);
    CashServices& cash = services->cash.services();
    const QDateTime now = seams.clock.now();
    const CashUser admin = addUser(db, cash, "Amina", CashRole::admin, now);
    const CashUser cashier = addUser(db, cash, "Karim", CashRole::cashier, now);
    // The order matters: the register must exist before this station can be switched to it and
    // before a session can be opened on it. The admin sets it up; the cashier opens the session
    // and is the one the sale view acts for.
    const CashRegister front = bench::run(cash.registers().createRegister(actorOf(admin), "Front"));
    bench::run(cash.station().switchToTill(actorOf(admin), front.uuid));
    const CashSession session =
        bench::run(cash.registers().openSession(actorOf(cashier), front.uuid, 100000));
    std::printf("%d catalogues stored in %.1f s; medians of %d alternating rounds (load %s)\n",
                kCatalogues, bench::seconds(watch), rounds, bench::loadAverage().c_str());

    StillLocation location;
    TillSaleHolder holder(*services, front, session, actorOf(cashier));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new PosView(holder, *services, location);
    layout->addWidget(view);
    window.resize(1400, 900);
    window.show();
    // The products arrive after the view is shown. The optional is tested first because it is
    // empty until then.
    waitUntil(
        [&] { return holder.state().products && holder.state().products->size() == kFeatured; });
    // A copy, since the search replaces the holder's products while the later blocks still need
    // the featured ones.
    const QList<TillProduct> featured = *holder.state().products;

    const QString file = bench::run(db.select(QStringLiteral("PRAGMA database_list")))
                             .first()
                             .value("file")
                             .toString();
    sqlite3* plain = bench::openLikeTheApplication(file, bench::connectionSettings(db));

    // ---- a tile into a cart of 50 lines ----
    {
        for (int i = 0; i < kCartLines; ++i)
            holder.add(featured.at(i), featured.at(i).variants().at(0), Decimal(1));
        // A line's total can come later than the line itself. Waiting for the last one keeps that
        // work out of the first timed tap.
        waitUntil([&] { return holder.state().cart.last().total.has_value(); });
        PlainCart bare;
        std::vector<double> ours, limit;
        pairRounds(
            rounds,
            [&](int r) {
                // Rounds take tiles 50 to 59 in turn, products that aren't among the 50 lines. The
                // lookup comes before the watch starts, so finding the button costs nothing in the
                // figure.
                QPushButton* tile = view->findChild<QPushButton*>(
                    QStringLiteral("posTile_") +
                    QString::number(featured.at(kCartLines + r % 10).catalogue().id().value_or(0)));
                QElapsedTimer w;
                w.start();
                tile->click();
                // Paints at once, so that the painting falls inside the measured span.
                window.repaint();
                ours.push_back(bench::seconds(w));
                // What the tap left queued runs before the line is removed, and the second drain()
                // does the same for the removal, so neither spills into the other side's turn.
                drain();
                // Index 50 is the 51st line, the one the tap has just added.
                holder.remove(kCartLines);
                drain();
            },
            [&](int r) {
                QElapsedTimer w;
                w.start();
                bare.round(r);
                limit.push_back(bench::seconds(w));
                // After the reading, so that taking the row off isn't timed.
                bare.undo();
            });
        report("a tile tapped into a cart of 50 lines, until painted (target under 16 ms)",
               "Kordavel, tap to painted cart", ours, limit);
        while (!holder.state().cart.isEmpty()) holder.remove(0);
        drain();
    }

    // ---- the search over 20,000 catalogues ----
    {
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("posSearch"));
        // Gives "Article 110" for round 0 up to "Article 199" for round 89, then starts over.
        // "Article 110" matches 11000 to 11099, 100 products, and the text differs from one round
        // to the next, so the field does report a change.
        const auto searchFor = [&](int r) {
            return QStringLiteral("Article 1%1").arg(r % 90 + 10);
        };
        // One untimed search captured: the limit replays its statements.
        search->setText(QStringLiteral("Article 199"));
        // Read before the timer is fired: the wait looks for a count above this one, and a value
        // taken later could already include the new tiles.
        int built = view->tileBuilds();
        // Started after the text is set and right before the pause ends, so the capture holds the
        // reads of the search itself.
        capture.start();
        timer.fire();
        waitUntil([&] { return view->tileBuilds() > built; });
        std::vector<bench::CapturedStatement> statements = capture.stop();
        bench::Replay replay(plain, statements);
        PlainTiles bare;
        const QString script = dir->filePath(QStringLiteral("search.sql"));
        {
            // The inner block closes the file at its end, which writes its buffer out before the
            // shell opens it.
            QFile out(script);
            out.open(QIODevice::WriteOnly);
            out.write(
                "SELECT * FROM \"ProductCatalog\" WHERE \"Name\" LIKE '%Article 199%' ESCAPE '\\' "
                "AND IFNULL(\"Active\", 1) != 0 AND IFNULL(\"Archived\", 0) = 0 ORDER BY \"Name\" "
                "ASC, \"ID\" ASC LIMIT 24;\n"
                "SELECT * FROM \"Product\" WHERE \"ProductCatalog_ID\" IN (SELECT \"ID\" FROM "
                "\"ProductCatalog\" WHERE \"Name\" LIKE '%Article 199%' LIMIT 24);\n");
        }
        std::vector<double> ours, limit, shell;
        pairRounds(
            rounds,
            [&](int r) {
                search->setText(searchFor(r));
                built = view->tileBuilds();
                // The text is already in the field here. The span covers the fired timer, the
                // query, the building of the tiles and the repaint.
                QElapsedTimer w;
                w.start();
                timer.fire();
                waitUntil([&] { return view->tileBuilds() > built; });
                window.repaint();
                ours.push_back(bench::seconds(w));
            },
            [&](int r) {
                QElapsedTimer w;
                w.start();
                replay.run();
                bare.paint(r);
                limit.push_back(bench::seconds(w));
                // Runs after the limit's reading was taken, so starting a process adds nothing to
                // it; the shell's own time is what the call returns.
                shell.push_back(bench::runSqliteShell(file, script));
            });
        report("the product search, from the end of its pause to painted tiles",
               "Kordavel, search to painted tiles", ours, limit, &shell);
        search->clear();
        // Clearing the field just schedules a search with this timer, so the pause has to be fired
        // by hand for the 60 featured tiles to return.
        timer.fire();
        waitUntil([&] {
            return holder.state().products && holder.state().products->size() == kFeatured;
        });
    }

    // ---- a 20-line cash sale, from Confirm to its receipt ----
    {
        // Twenty lines of two pieces each, from the first featured products. It returns once the
        // last line has its total, so that Confirm doesn't meet a cart still being priced.
        const auto fillCart = [&] {
            for (int i = 0; i < kSaleLines; ++i)
                holder.add(featured.at(i), featured.at(i).variants().at(0), Decimal(2));
            waitUntil([&] { return holder.state().cart.last().total.has_value(); });
        };
        TicketPdfBuilder receipts(services->companies, services->database);
        // One sale from start to finish, returning the size of its PDF. It expects a filled cart
        // and leaves an empty one, so fillCart() goes before each call.
        const auto sell = [&] {
            const std::optional<TicketModel> before = holder.state().lastTicket;
            startDetached(holder.confirm(), QStringLiteral("A till sale"));
            // Both halves are needed: right after the start busy may not be set yet, but the cart
            // is still full then. A sale that keeps its lines would hold the bench here.
            waitUntil([&] { return !holder.state().busy && holder.state().cart.isEmpty(); });
            const TicketModel ticket = *holder.state().lastTicket;
            const pdf::PdfDocument receipt = bench::run(receipts.build(ticket));
            return receipt.toPdf().size();
        };
        // The state before the first sale. It is put back before each measured sale and each
        // replay, so that both work on the same stored rows and the file doesn't grow from round
        // to round.
        bench::FileSnapshot start(file);
        start.take();
        fillCart();
        (void)sell();  // warm
        start.restore();
        fillCart();
        // The second sale is the one captured, so what the application does just once, on its
        // first sale, isn't replayed in the limit.
        capture.start();
        (void)sell();
        std::vector<bench::CapturedStatement> statements = capture.stop();
        bench::Replay replay(plain, statements);
        std::vector<double> ours, limit;
        pairRounds(
            rounds,
            [&](int) {
                fillCart();
                // After the cart is filled and before the watch starts, so neither the filling nor
                // the copying back counts.
                start.restore();
                QElapsedTimer w;
                w.start();
                const qsizetype bytes = sell();
                ours.push_back(bench::seconds(w));
                // An empty receipt is reported, but its time still goes into the figures.
                if (bytes <= 0) std::fprintf(stderr, "no receipt\n");
            },
            [&](int r) {
                // The captured writes already took place once in this file, so the replay needs
                // the state from before them.
                start.restore();
                QElapsedTimer w;
                w.start();
                // A failed replay is reported on stderr and the round is still counted, so a limit
                // printed beside this message isn't a full sale's.
                if (replay.run() != 0) std::fprintf(stderr, "the sale's replay failed\n");
                (void)plainReceipt(dir->path(), r);
                limit.push_back(bench::seconds(w));
            });
        report("a 20-line cash sale, from Confirm to its receipt ready",
               "Kordavel, confirm to receipt PDF", ours, limit);
        bench::printCounts("statements", bench::countsOf(statements));
    }

    // Detached tasks may still use the services and the database that are taken down below.
    while (detachedTasksRunning() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Deleted while the holder, the services and the location it was given still exist. A child
    // widget that is deleted leaves its parent, so the window doesn't delete it again.
    delete view;
    sqlite3_close_v2(plain);
    // The timer lives on this function's stack, so the helper must let go of it before main()
    // returns.
    UIHelper::setTimer(nullptr);
    bench::run(services->database.close());
    return 0;
}
