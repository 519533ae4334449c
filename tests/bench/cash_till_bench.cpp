// Recording the cash movement of till sales in an open session (the authorisation, the
// one-movement-per-ticket look-up, the operating rule, the reference, the movement, its audit row
// and the row read back, in one transaction), on a register that already holds a day of
// movements; next to the same statements replayed on the SQLite C API. The replay is what the
// service sent: its statements are captured from SQLite (with the values bound to them) during
// one untimed run, and each distinct text is prepared once and reused. Both sides start every
// round from the same saved file, restored before the round, and the side that goes first
// alternates; medians and interquartile ranges are printed. Run by hand, in a Release build:
//   build-rel/tests/bench/cash_till_bench [rounds] [folder]
// A folder in memory (/dev/shm) leaves out the disk's flush at each commit.
#include "core/helpers/clock/clock.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/permissions/permission_service.h"
#include "tests/bench/bench_pairs.h"
#include "tests/bench/bench_support.h"
#include "tests/bench/replay_connection.h"
#include "tests/bench/statement_replay.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kSales = 200;              // per round
constexpr int kEarlierMovements = 5000;  // already in the session

using kordavel::bench::run;
using kordavel::bench::seconds;

class TillPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// The earlier trade of the day, written in one unit with change capture suspended.
void fillSession(AppDatabase& db, const CashSession& session) {
    run(db.unitOfWork([&](SqlSession& s) {
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement insert = s.prepare(QStringLiteral(
            "INSERT INTO cash_movements (uuid, reference, register_id, session_id, user_id, kind, "
            "direction, amount, payment_mode, status, source_type, source_ref, source_local_id, "
            "created_at) VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?, 'cashSale', 'inflow', "
            "900, 'cash', 'valid', 'ticket', ?, ?, '2025-03-01T09:00:00.000Z')"));
        for (int i = 0; i < kEarlierMovements; ++i)
            insert
                .bind(QStringLiteral("M-C01-E%1").arg(i), session.registerId, session.uuid,
                      session.cashierId, QStringLiteral("TK/E%1/2025").arg(i), qint64(-1 - i))
                .step();
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// Puts the saved file back in place, its journal gone.
bool restore(const QString& saved, const QString& file) {
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file);
    return QFile::copy(saved, file);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 7);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    StatementLog::setEnabled(false);
    bench::StatementCapture& capture = bench::StatementCapture::instance();
    capture.install();

    DatabaseServiceImpl service;
    SystemClock clock;
    TillPermissions permissions;
    CashStore store(service, clock, permissions);
    CashAuthServiceImpl auth(store, PinHasher(), [] { return std::optional<QString>(); });
    test::FixedCompany company;
    AccountingServiceImpl journal(service, clock, company);
    CashAccounting accounting(service, journal);
    CashRegisterServiceImpl registersImpl(store, auth, accounting);
    CashRegisterService& registers = registersImpl;

    CashActor admin = CashActor::signedIn(QString(), QString(), CashRole::admin);
    CashActor cashier = admin;
    const PinHasher hasher;
    for (const CashRole role : {CashRole::admin, CashRole::cashier}) {
        const QString uuid = newCashUuid();
        const CashUsersCompanion row = CashUsersCompanion::insert(
            "C-" + uuid.left(6), "Amel", "Saidi", role, hasher.hashHere("2580"), clock.now(),
            clock.now(), {.uuid = uuid});
        AppDatabase& db = service.database();
        run(db.insertInto(db.cashUsers(), row));
        (role == CashRole::admin ? admin : cashier) = CashActor::signedIn(uuid, "Amel Saidi", role);
    }
    const CashRegister cashRegister = run(registers.createRegister(admin, QStringLiteral("Till")));
    const CashSession session = run(registers.openSession(cashier, cashRegister.uuid, 10000));
    fillSession(service.database(), session);
    // The starting file: the day's trade, an empty outbox (as after a push).
    run(service.database().execute("DELETE FROM \"SyncOutbox\""));
    const QString file =
        run(service.database().select("PRAGMA database_list")).first().value("file").toString();
    const bench::ConnectionSettings settings = bench::connectionSettings(service.database());
    run(service.close());
    const QString saved = dir->path() + QStringLiteral("/saved.sqlite");
    const QString cFile = dir->path() + QStringLiteral("/c.sqlite");
    if (!QFile::copy(file, saved)) {
        std::fprintf(stderr, "the starting file could not be saved\n");
        return 1;
    }

    // The service's side: the file restored, opened and read once (untimed), then the sales.
    const auto reopen = [&] {
        if (!restore(saved, file)) std::fprintf(stderr, "the file could not be restored\n");
        run(service.database().select("SELECT COUNT(*) AS n FROM cash_movements"));
    };
    const auto sales = [&] {
        for (int ticket = 1; ticket <= kSales; ++ticket)
            run(registers.recordTicketSale(cashier, cashRegister.uuid, 1250, CashPaymentMode::cash,
                                           ticket, QStringLiteral("TK/%1/2025").arg(ticket)));
    };
    // The capture: one untimed round.
    reopen();
    capture.start();
    sales();
    const std::vector<bench::CapturedStatement> statements = capture.stop();
    const int unread = capture.unreadable();
    run(service.close());
    if (statements.empty() || unread > 0) {
        std::fprintf(stderr, "the service's statements could not be captured (%d unread)\n",
                     unread);
        return 1;
    }

    std::printf(
        "Medians of %d rounds of %d sales in %s, %d movements already in the session; "
        "%zu statements a round (%.1f a sale)\n",
        rounds, kSales, qPrintable(dir->path()), kEarlierMovements, statements.size(),
        double(statements.size()) / kSales);
    std::vector<double> engine, capi;
    const auto serviceRound = [&] {
        reopen();
        QElapsedTimer watch;
        watch.start();
        sales();
        engine.push_back(seconds(watch) / kSales);
        run(service.close());
    };
    const auto replayRound = [&] {
        if (!restore(saved, cFile)) std::fprintf(stderr, "the file could not be restored\n");
        sqlite3* c = bench::openLikeTheApplication(cFile, settings);
        sqlite3_exec(c, "SELECT COUNT(*) AS n FROM cash_movements", nullptr, nullptr, nullptr);
        {
            bench::Replay replay(c, statements);
            QElapsedTimer watch;
            watch.start();
            const int failures = replay.run();
            capi.push_back(seconds(watch) / kSales);
            if (failures != 0) std::fprintf(stderr, "the replay failed\n");
        }
        sqlite3_close_v2(c);
    };
    for (int r = 0; r < rounds; ++r) {
        if (bench::firstSideFirst(r)) {
            serviceRound();
            replayRound();
        } else {
            replayRound();
            serviceRound();
        }
    }
    const bench::Spread e = bench::spreadOf(engine), a = bench::spreadOf(capi);
    std::printf("  recording one till sale's cash movement:\n");
    bench::printSpread("service (CashRegisterService)", e, "us", 1e6);
    bench::printSpread("same statements replayed, C API", a, "us", 1e6);
    std::printf("  ratio of the medians: %.2fx\n", e.median / a.median);
    // Each round closed its connections: the capture keeps none of them.
    if (capture.connections() != 0)
        std::fprintf(stderr, "the capture still lists %zu connections\n", capture.connections());
    return 0;
}
