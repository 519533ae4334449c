// Recording one till sale in an open session (the authorisation, the one-movement-per-ticket
// look-up, the operating rule, the reference, the movement, its audit row and the row read back,
// in one transaction), on a register that already holds a day of movements. Each figure is next
// to the same statements, with literal values, run through sqlite3_exec on the C API and by the
// sqlite3 shell. Run by hand, in a Release build:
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
#include "tests/bench/bench_support.h"
#include "tests/bench/sqlite_c_loops.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

constexpr int kSales = 200;              // per round
constexpr int kEarlierMovements = 5000;  // already in the session

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

class TillPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// The statements of one recorded sale, as the service sends them, with literal values.
QString saleSql(int ticket, const QString& cashier, const QString& cashRegister,
                const QString& session) {
    const QString uuid = newCashUuid();
    return QStringLiteral(
               "SELECT * FROM cash_users WHERE uuid = '%2';\n"
               "BEGIN IMMEDIATE;\n"
               "SELECT * FROM cash_movements WHERE source_type = 'ticket' AND source_local_id = "
               "%1 ORDER BY ID LIMIT 1;\n"
               "SELECT * FROM cash_registers WHERE uuid = '%3';\n"
               "SELECT * FROM cash_station WHERE ID = 1;\n"
               "SELECT * FROM cash_sessions WHERE uuid = '%4';\n"
               "SELECT COUNT(*) AS n FROM cash_movements WHERE register_id = '%3';\n"
               "INSERT INTO cash_movements (uuid, reference, register_id, session_id, user_id, "
               "kind, direction, amount, payment_mode, external_ref, status, source_type, "
               "source_ref, source_local_id, created_at) VALUES ('%5', 'M-C01-%1', '%3', '%4', "
               "'%2', 'cashSale', 'inflow', 1250, 'cash', 'TK/%1/2025', 'valid', 'ticket', "
               "'TK/%1/2025', %1, '2025-03-01T10:00:00.000Z');\n"
               "INSERT INTO cash_audit_logs (uuid, at, user_id, user_name, audit_action, "
               "severity, register_id, entity, entity_id, details) VALUES "
               "(lower(hex(randomblob(16))), '2025-03-01T10:00:00.000Z', '%2', 'Amel Saidi', "
               "'movement_recorded', 'info', '%3', 'movement', '%5', "
               "'{\"kind\":\"cashSale\",\"direction\":\"inflow\",\"amount\":1250,"
               "\"payment\":\"cash\",\"source\":\"TK/%1/2025\"}');\n"
               "SELECT * FROM cash_movements WHERE uuid = '%5';\n"
               "COMMIT;\n")
        .arg(ticket)
        .arg(cashier, cashRegister, session, uuid);
}

// Seconds of the sqlite3 shell running `script` on `database`, start-up included.
double shellSeconds(const QString& database, const QString& script, const QString& folder) {
    const QString file = folder + QStringLiteral("/till.sql");
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(script.toUtf8());
    out.close();
    QProcess process;
    process.setStandardInputFile(file);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer watch;
    watch.start();
    process.start(QStringLiteral("sqlite3"), {database});
    process.waitForFinished(-1);
    return seconds(watch);
}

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 5);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    const bool haveShell = !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
    StatementLog::setEnabled(false);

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
    AppDatabase& db = service.database();

    CashActor admin = CashActor::signedIn(QString(), QString(), CashRole::admin);
    CashActor cashier = admin;
    const PinHasher hasher;
    for (const CashRole role : {CashRole::admin, CashRole::cashier}) {
        const QString uuid = newCashUuid();
        const CashUsersCompanion row = CashUsersCompanion::insert(
            "C-" + uuid.left(6), "Amel", "Saidi", role, hasher.hashHere("2580"), clock.now(),
            clock.now(), {.uuid = uuid});
        run(db.insertInto(db.cashUsers(), row));
        (role == CashRole::admin ? admin : cashier) = CashActor::signedIn(uuid, "Amel Saidi", role);
    }
    const CashRegister cashRegister = run(registers.createRegister(admin, QStringLiteral("Till")));
    const CashSession session = run(registers.openSession(cashier, cashRegister.uuid, 10000));
    fillSession(db, session);
    run(db.execute("DELETE FROM \"SyncOutbox\""));

    // The same file for the C side and the shell: a copy of the seeded one.
    const QString cFile = dir->path() + QStringLiteral("/c.sqlite");
    run(db.execute("VACUUM INTO ?", cFile));
    void* c = c_open(cFile.toUtf8().constData());

    std::printf("Medians of %d rounds of %d sales in %s, %d movements already in the session\n",
                rounds, kSales, qPrintable(dir->path()), kEarlierMovements);
    std::vector<double> engine, capi, sh;
    int ticket = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each round starts with an empty outbox, as after a push.
        run(db.execute("DELETE FROM \"SyncOutbox\""));
        QElapsedTimer watch;
        watch.start();
        for (int i = 0; i < kSales; ++i) {
            ++ticket;
            run(registers.recordTicketSale(cashier, cashRegister.uuid, 1250, CashPaymentMode::cash,
                                           ticket, QStringLiteral("TK/%1/2025").arg(ticket)));
        }
        engine.push_back(seconds(watch) / kSales);

        QString script = QStringLiteral("DELETE FROM \"SyncOutbox\";\n");
        for (int i = 0; i < kSales; ++i)
            script += saleSql(++ticket, cashier.userId(), cashRegister.uuid, session.uuid);
        const QByteArray sql = script.toUtf8();
        watch.restart();
        c_exec(c, sql.constData());
        capi.push_back(seconds(watch) / kSales);
        if (haveShell) sh.push_back(shellSeconds(cFile, script, dir->path()) / kSales);
    }
    const double e = median(engine), a = median(capi);
    std::printf("  recording one till sale:\n");
    std::printf("  %-48s %8.1f us\n", "  service (CashRegisterService)", e * 1e6);
    std::printf("  %-48s %8.1f us  (service / C: %.2f)\n", "  same statements, sqlite3_exec",
                a * 1e6, e / a);
    if (haveShell) {
        const double s = median(sh);
        std::printf("  %-48s %8.1f us  (service / shell: %.2f)\n",
                    "  same statements, sqlite3 shell", s * 1e6, e / s);
    }
    c_close(c);
    run(service.close());
    return 0;
}
