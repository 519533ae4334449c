// The start-up consistency pass of the cash registers (`recover`) on a device whose registers
// carry a year of sessions and hand-overs, every register consistent: the pass the application
// runs at every start, before the cash state watches anything. Next to it, the same reads in one
// transaction with statements prepared once on the SQLite C API: the limit. Run by hand, in a
// Release build:
//   build-rel/tests/bench/cash_recovery_bench [rounds] [folder]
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
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kordavel;

namespace {

// Codes run from C01 to C12. The cost of a pass grows with this number, as several reads are
// repeated for each register.
constexpr int kRegisters = 12;
constexpr int kHistory = 365;  // closed sessions and accepted hand-overs of each register
constexpr int kPasses = 50;    // per round

using kordavel::bench::median;
using kordavel::bench::run;
using kordavel::bench::seconds;

// Grants everything, so no permission check can change what the pass does.
class RecoveryPermissions : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// Registers of this device, each with its history and the open session it serves now, written
// in one unit with change capture suspended.
void seed(AppDatabase& db, const QString& deviceId, const QString& cashier) {
    // One unit for 12 * (1 + 365 + 365 + 1) = 8,784 rows, so they share a single commit.
    run(db.unitOfWork([&](SqlSession& s) {
        // This row must be deleted again before the unit ends, or capture would stay suspended
        // after the seeding.
        s.execute(QStringLiteral("INSERT INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
        SqlStatement addRegister = s.prepare(QStringLiteral(
            "INSERT INTO cash_registers (uuid, code, name, status, current_session_id, device_id, "
            "created_at) VALUES (?, ?, 'Till', 'open', ?, ?, '2025-01-01T08:00:00.000Z')"));
        SqlStatement addSession = s.prepare(QStringLiteral(
            "INSERT INTO cash_sessions (uuid, reference, register_id, cashier_id, cashier_name, "
            "status, opening_kind, opening_amount, opened_at) VALUES (?, ?, ?, ?, 'Amel Saidi', "
            "?, 'float', 10000, ?)"));
        SqlStatement addTransfer = s.prepare(QStringLiteral(
            "INSERT INTO cash_transfers (uuid, reference, register_id, from_session_id, "
            "from_user_id, to_user_id, status, requested_at, theoretical_amount, "
            "declared_amount, declared_gap) VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?, ?, "
            "'accepted', ?, 10000, 10000, 0)"));
        for (int r = 1; r <= kRegisters; ++r) {
            const QString code = QStringLiteral("C%1").arg(r, 2, 10, QLatin1Char('0'));
            const QString registerUuid = newCashUuid();
            // Chosen ahead of its session because the register row, written first, already names
            // it. The session added after the history uses the same uuid, and that match is what
            // makes the register consistent.
            const QString current = newCashUuid();
            addRegister.bind(registerUuid, code, current, deviceId).step();
            for (int day = 0; day < kHistory; ++day) {
                // Day 0 is 1 January 2025 and day 364 is 31 December, so the whole history lies
                // before the open session of 1 January 2026.
                const QString at = QDateTime(QDate(2025, 1, 1).addDays(day), QTime(8, 0), Qt::UTC)
                                       .toString(Qt::ISODateWithMs);
                const QString session = newCashUuid();
                addSession
                    .bind(session, QStringLiteral("S-%1-%2").arg(code).arg(day), registerUuid,
                          cashier, QStringLiteral("closed"), at)
                    .step();
                // Accepted and without a gap, so the searches for pending or in-review hand-overs
                // find nothing and have to establish that among 365 rows.
                addTransfer
                    .bind(QStringLiteral("T-%1-%2").arg(code).arg(day), registerUuid, session,
                          cashier, cashier, at)
                    .step();
            }
            // The only session of the register that is not closed, and so the one the
            // active-session read returns.
            addSession
                .bind(current, QStringLiteral("S-%1-now").arg(code), registerUuid, cashier,
                      QStringLiteral("open"), QStringLiteral("2026-01-01T08:00:00.000Z"))
                .step();
        }
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    }));
}

// The reads of one pass on a plain connection, every statement prepared once.
class CPass {
  public:
    // Prepares everything up front, so that a pass pays for binding and stepping but never for
    // parsing SQL.
    explicit CPass(const QByteArray& path) {
        sqlite3_open(path.constData(), &_db);
        _station = prepare("SELECT * FROM cash_station WHERE ID = 1");
        _registers = prepare("SELECT * FROM cash_registers WHERE device_id = ? ORDER BY code, ID");
        _reviews = prepare(
            "SELECT * FROM cash_transfers WHERE register_id = ? AND status = 'inReview' "
            "ORDER BY ID");
        _register = prepare("SELECT * FROM cash_registers WHERE uuid = ?");
        _active = prepare(
            "SELECT * FROM cash_sessions WHERE register_id = ? AND status IN ('open', "
            "'transferPending') ORDER BY julianday(opened_at) DESC, ID DESC LIMIT 1");
        _live = prepare(
            "SELECT * FROM cash_transfers WHERE register_id = ? AND status IN ('pending', "
            "'inReview') ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1");
    }
    // Finalizes before closing, because sqlite3_close fails while statements remain.
    ~CPass() {
        for (sqlite3_stmt* st : {_station, _registers, _reviews, _register, _active, _live})
            sqlite3_finalize(st);
        sqlite3_close(_db);
    }

    // Runs the station, the register list and four reads per register: 2 + 12 * 4 = 50 statements
    // with the seeded data.
    void pass(const QByteArray& deviceId) {
        // Takes the write lock before the first read, so nothing can change between the reads. No
        // row is written, so the commit has little to do.
        sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        drain(_station);
        // The uuids are copied out and the list is reset before the other reads start, since a
        // column's pointer does not survive the next step.
        std::vector<QByteArray> uuids;
        // SQLITE_STATIC makes no copy, so `deviceId` must stay alive and unchanged while the
        // statement is stepped.
        sqlite3_bind_text(_registers, 1, deviceId.constData(), int(deviceId.size()), SQLITE_STATIC);
        while (sqlite3_step(_registers) == SQLITE_ROW)
            uuids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(_registers, 2)));
        sqlite3_reset(_registers);
        for (const QByteArray& uuid : uuids)
            for (sqlite3_stmt* st : {_reviews, _register, _active, _live}) {
                // Points into `uuids`, which no longer changes in this loop. The pointer is stale
                // after the pass, but each statement is bound anew before it is stepped again.
                sqlite3_bind_text(st, 1, uuid.constData(), int(uuid.size()), SQLITE_STATIC);
                drain(st);
            }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    }

  private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(_db, sql, -1, &st, nullptr);
        return st;
    }
    // Reads each column as text so that the rows are really fetched, then resets the statement so
    // that the next bind is accepted.
    static void drain(sqlite3_stmt* st) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) sqlite3_column_text(st, i);
        }
        sqlite3_reset(st);
    }

    // The connection and the statements are owned by this object, and being raw handles they must
    // not be copied.
    sqlite3* _db = nullptr;
    sqlite3_stmt* _station = nullptr;
    sqlite3_stmt* _registers = nullptr;
    sqlite3_stmt* _reviews = nullptr;
    sqlite3_stmt* _register = nullptr;
    sqlite3_stmt* _active = nullptr;
    sqlite3_stmt* _live = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = bench::roundsFrom(argc, argv, 5);
    const std::unique_ptr<QTemporaryDir> dir = bench::workFolder(argc, argv);
    qputenv("KORDAVEL_APP_SUPPORT_DIR", dir->path().toUtf8());
    StatementLog::setEnabled(false);

    // From here each object is built on references to earlier ones, so the order of declaration is
    // also the order in which they must exist; they are destroyed in reverse.
    DatabaseServiceImpl service;
    SystemClock clock;
    RecoveryPermissions permissions;
    CashStore store(service, clock, permissions);
    CashAuthServiceImpl auth(store, PinHasher(), [] { return std::optional<QString>(); });
    test::FixedCompany company;
    AccountingServiceImpl journal(service, clock, company);
    CashAccounting accounting(service, journal);
    CashRegisterServiceImpl registersImpl(store, auth, accounting);
    CashRegisterService& registers = registersImpl;
    AppDatabase& db = service.database();

    // The registers have to carry this device's own id, because the pass looks them up by device.
    const QString deviceId = run(store.station()).deviceId;
    seed(db, deviceId, newCashUuid());
    run(registers.recover());  // the first pass finds everything consistent
    // Counts what the first pass left in the audit log. Anything above zero means it had something
    // to record, and the rounds below would not describe a consistent device; the run prints this
    // and goes on.
    const qint64 audited =
        run(db.select("SELECT COUNT(*) AS n FROM cash_audit_logs")).first().value("n").toLongLong();
    if (audited != 0) std::printf("  unexpected: the pass wrote %lld audit rows\n", audited);

    const QString cFile = dir->path() + QStringLiteral("/c.sqlite");
    // Copied after the seeding, so both sides read the same rows, each in its own file and without
    // waiting for the other's lock.
    run(db.execute("VACUUM INTO ?", cFile));
    CPass c(cFile.toUtf8());
    const QByteArray device = deviceId.toUtf8();

    std::printf(
        "Medians of %d rounds of %d passes in %s: %d registers, %d sessions and %d "
        "hand-overs each\n",
        rounds, kPasses, qPrintable(dir->path()), kRegisters, kHistory + 1, kHistory);
    std::vector<double> engine, capi;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer watch;
        watch.start();
        for (int i = 0; i < kPasses; ++i) run(registers.recover());
        // Stores the mean of one pass: 10 ms for the 50 passes gives 200 us. A single pass is too
        // short to time well alone.
        engine.push_back(seconds(watch) / kPasses);
        // Starts again from zero, so the service's time is not counted for the C side.
        watch.restart();
        for (int i = 0; i < kPasses; ++i) c.pass(device);
        capi.push_back(seconds(watch) / kPasses);
    }
    const double e = median(engine), a = median(capi);
    std::printf("  one start-up recovery pass:\n");
    std::printf("  %-48s %8.1f us\n", "  service (CashRegisterService::recover)", e * 1e6);
    // Above 1 the service is slower: 300 us against 200 us prints 1.50.
    std::printf("  %-48s %8.1f us  (service / C: %.2f)\n", "  same reads, prepared, C API", a * 1e6,
                e / a);
    run(service.close());
    return 0;
}
