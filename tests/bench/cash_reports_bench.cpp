// The cash dashboard over 50,000 movements: ten open registers whose sessions hold 5,000
// movements each, and 200 closings with gaps. Compared, in one run, with the same reads written
// on the SQLite C API (every movement row of the open sessions read and summed in C, the limit)
// and with what one would write by hand instead (the totals summed by SQL).
// Run by hand: build/tests/bench/cash_reports_bench
#include "core/helpers/clock/clock.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_report_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kordavel;

namespace {

// Blocks until the coroutine finishes and hands back its result. QCoro::waitFor turns a Qt event
// loop while the task is suspended, so a QCoreApplication has to exist before the first call.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Grants every permission whatever its name, so a permission check can't turn a timed read into a
// refusal.
class ReadAnything : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

// The members are built from top to bottom and several take references to the ones above them, so
// the declaration order is the dependency order. Moving one above something it uses would hand it
// an object not yet constructed. Destruction runs the other way round, users before what they use.
struct Reports {
    DatabaseServiceImpl databases;
    SystemClock clock;
    ReadAnything permissions;
    CashStore store{databases, clock, permissions};
    CashAuthServiceImpl auth{store, PinHasher(), [] { return std::optional<QString>(); }};
    test::FixedCompany company;
    AccountingServiceImpl journal{databases, clock, company};
    CashAccounting accounting{databases, journal};
    CashRegisterServiceImpl registers{store, auth, accounting};
};

// Benchmark functions receive nothing but their State, so main hands them the objects through
// these pointers. The first two point at locals of main, and all three have to be set before the
// benchmarks run.
Reports* reports;
CashReportServiceImpl* service;
sqlite3* plain;

// Run in this order, because later rows name the ids of earlier ones. Movement i goes to register
// and session i % 10, which gives each open session 5,000. For example i = 63 is divisible by both
// 9 and 7: a card outflow of 113 in session s3 at 09:01:03. The clock wraps after twelve hours, so
// movement 43,200 has the same time as movement 0 and only the ID orders the two. Gaps run from -2
// to 2, zero included, and since zero is not NULL all 200 closings are read.
const char* const kSetup[] = {
    "INSERT INTO cash_users (uuid, code, first_name, last_name, role, pin_hash, pin_changed_at, "
    "created_at) VALUES ('u', 'ADM-1', 'Amel', 'Saidi', 'admin', 'x', "
    "'2024-05-02T08:00:00.000Z', '2024-05-02T08:00:00.000Z')",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
    "INSERT INTO cash_registers (uuid, code, name, status, current_session_id, created_at) "
    "SELECT 'r' || i, printf('C%02d', i + 1), 'Register ' || i, 'open', 's' || i, "
    "'2024-05-02T08:00:00.000Z' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
    "INSERT INTO cash_sessions (uuid, reference, register_id, cashier_id, cashier_name, status, "
    "opening_kind, opening_amount, opened_at) SELECT 's' || i, printf('S-C%02d-000001', i + 1), "
    "'r' || i, 'u', 'Amel Saidi', 'open', 'float', 10000, '2024-05-02T08:00:00.000Z' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
    "INSERT INTO cash_movements (uuid, reference, register_id, session_id, user_id, kind, "
    "direction, payment_mode, amount, status, created_at) SELECT printf('m%031d', i), "
    "printf('M-%06d', i), 'r' || (i % 10), 's' || (i % 10), 'u', "
    "CASE WHEN i % 9 = 0 THEN 'manualOut' ELSE 'cashSale' END, "
    "CASE WHEN i % 9 = 0 THEN 'outflow' ELSE 'inflow' END, "
    "CASE WHEN i % 7 = 0 THEN 'card' ELSE 'cash' END, 100 + i % 50, 'valid', "
    "printf('2024-05-02T%02d:%02d:%02d.000Z', 9 + i / 3600 % 12, i / 60 % 60, i % 60) FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
    "INSERT INTO cash_sessions (uuid, reference, register_id, cashier_id, cashier_name, status, "
    "opening_kind, opening_amount, opened_at) SELECT 'old' || i, printf('S-OLD-%06d', i), "
    "'r' || (i % 10), 'u', 'Amel Saidi', 'closed', 'float', 0, '2024-05-01T08:00:00.000Z' FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
    "INSERT INTO cash_closings (uuid, reference, session_id, register_id, user_id, kind, "
    "theoretical_amount, counted_amount, gap, closed_at) SELECT 'cl' || i, "
    "printf('CL-%06d', i), 'old' || i, 'r' || (i % 10), 'u', 'normal', 1000, 1000 + i % 5 - 2, "
    "i % 5 - 2, '2024-05-01T18:00:00.000Z' FROM n",
};

// The dashboard's reads on the C API: the open registers, each one's active session, live
// transfer and movements (summed in C), the gaps of accepted transfers and closings, and the
// ten newest transfers and movements.
struct PlainTotals {
    // cashIn and cashOut are both sums of amounts, while nonCash is a net figure that outflows
    // reduce. The SQL variant leaves nonCash at 0. rows counts movements in both variants.
    sqlite3_int64 cashIn = 0, cashOut = 0, nonCash = 0, rows = 0;
};

// Any result other than a row ends the loop. The reset afterwards is what lets the caller bind new
// values and run the statement again, since SQLite refuses a bind on a statement still in
// progress. Text pointers obtained inside row are valid only until the next step or the reset.
void stepAll(sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& row) {
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_reset(statement);
}

// sumInSql changes only how the movements of a session are totalled. The other reads are the same
// in both variants, so the difference between their timings comes from that step.
PlainTotals plainDashboard(bool sumInSql) {
    static sqlite3_stmt *registers, *session, *transfer, *moves, *sums, *accepted, *closings,
        *latestT, *latestM;
    // The first handle stands for the whole set: it is null only until the first call, which
    // prepares all nine. Later calls pay for binding and stepping alone. The handles belong to the
    // connection in plain, which must therefore be open before the first call and stay the same
    // one.
    if (!registers) {
        auto prepare = [](const char* sql, sqlite3_stmt** out) {
            // The persistent flag tells SQLite that the statement will be kept and reused for
            // long, and -1 makes it read the text up to its terminating zero.
            sqlite3_prepare_v3(plain, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        };
        prepare("SELECT * FROM cash_registers WHERE archived = 0 ORDER BY code, ID", &registers);
        // julianday turns the stored text into a number, so the order is by instant, and the ID
        // settles equal times. A closed session never matches, which keeps the 200 old sessions
        // out.
        prepare(
            "SELECT * FROM cash_sessions WHERE register_id = ? AND status IN ('open', "
            "'transferPending') ORDER BY julianday(opened_at) DESC, ID DESC LIMIT 1",
            &session);
        prepare(
            "SELECT * FROM cash_transfers WHERE register_id = ? AND status IN ('pending', "
            "'inReview') ORDER BY julianday(requested_at) DESC, ID DESC LIMIT 1",
            &transfer);
        prepare(
            "SELECT * FROM cash_movements WHERE session_id = ? ORDER BY "
            "julianday(created_at) DESC, ID DESC",
            &moves);
        // An aggregate without GROUP BY yields one row even for a session without movements. The
        // sums are then NULL, which sqlite3_column_int64 reads as 0.
        prepare(
            "SELECT SUM(CASE WHEN payment_mode = 'cash' AND direction = 'inflow' AND kind "
            "NOT IN ('openingFloat', 'responsibilityTransfer') THEN amount ELSE 0 END), "
            "SUM(CASE WHEN payment_mode = 'cash' AND direction = 'outflow' AND kind NOT IN "
            "('openingFloat', 'responsibilityTransfer') THEN amount ELSE 0 END), COUNT(*) "
            "FROM cash_movements WHERE session_id = ?",
            &sums);
        prepare(
            "SELECT * FROM cash_transfers WHERE status = 'accepted' ORDER BY "
            "julianday(requested_at) DESC, ID DESC",
            &accepted);
        prepare(
            "SELECT * FROM cash_closings WHERE gap IS NOT NULL ORDER BY julianday(closed_at) "
            "DESC, ID DESC",
            &closings);
        prepare(
            "SELECT * FROM cash_transfers ORDER BY julianday(requested_at) DESC, ID DESC "
            "LIMIT 10",
            &latestT);
        prepare(
            "SELECT * FROM cash_movements ORDER BY julianday(created_at) DESC, ID DESC "
            "LIMIT 10",
            &latestM);
    }
    PlainTotals totals;
    stepAll(registers, [&](sqlite3_stmt* r) {
        const char* uuid = reinterpret_cast<const char*>(sqlite3_column_text(r, 2));
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The pointer itself stays
        // good for the second bind below because the registers statement is not stepped in
        // between.
        sqlite3_bind_text(transfer, 1, uuid, -1, SQLITE_TRANSIENT);
        // The empty callback still makes SQLite produce each row, so the cost of the look-up is
        // counted although nothing is kept.
        stepAll(transfer, [](sqlite3_stmt*) {});
        sqlite3_bind_text(session, 1, uuid, -1, SQLITE_TRANSIENT);
        // Three statements are in progress at once here, one inside the other. That works because
        // each level has its own handle; running registers or session again from within would
        // disturb the outer loop.
        stepAll(session, [&](sqlite3_stmt* s) {
            const char* sessionId = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            sqlite3_stmt* read = sumInSql ? sums : moves;
            sqlite3_bind_text(read, 1, sessionId, -1, SQLITE_TRANSIENT);
            if (sumInSql) {
                stepAll(read, [&](sqlite3_stmt* m) {
                    totals.cashIn += sqlite3_column_int64(m, 0);
                    totals.cashOut += sqlite3_column_int64(m, 1);
                    // Adds the count computed by SQL, not 1, so that rows means movements here
                    // too.
                    totals.rows += sqlite3_column_int64(m, 2);
                });
                // Leaves only the callback for this session row; the loop over the registers goes
                // on.
                return;
            }
            stepAll(read, [&](sqlite3_stmt* m) {
                // Every column read, as the row classes do.
                for (int c = 0; c < sqlite3_column_count(m); ++c) sqlite3_column_text(m, c);
                // The views point into SQLite's own buffers without copying, so they must not
                // outlive this row. Building one from a null pointer is not allowed, so the column
                // has to hold a value in every row.
                const std::string_view mode(
                    reinterpret_cast<const char*>(sqlite3_column_text(m, 8)));
                const std::string_view direction(
                    reinterpret_cast<const char*>(sqlite3_column_text(m, 7)));
                const sqlite3_int64 amount = sqlite3_column_int64(m, 9);
                ++totals.rows;
                // Anything that isn't cash is netted in nonCash and never reaches the cash totals:
                // 120 in and 113 out would leave 7. A cash row with a direction other than these
                // two counts in rows only.
                if (mode != "cash")
                    totals.nonCash += direction == "outflow" ? -amount : amount;
                else if (direction == "inflow")
                    totals.cashIn += amount;
                else if (direction == "outflow")
                    totals.cashOut += amount;
            });
        });
    });
    // These four run once per dashboard, not once per register, and their rows are produced and
    // dropped.
    stepAll(accepted, [](sqlite3_stmt*) {});
    stepAll(closings, [](sqlite3_stmt*) {});
    stepAll(latestT, [](sqlite3_stmt*) {});
    stepAll(latestM, [](sqlite3_stmt*) {});
    return totals;
}

void BM_Dashboard_Service(benchmark::State& state) {
    // Built before the loop, so creating the actor is not part of the timing.
    const CashActor owner = reports->store.readOnlyActor(QStringLiteral("Owner"));
    // DoNotOptimize keeps the compiler from dropping a result that nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(run(service->dashboard(owner)));
}

void BM_Dashboard_PlainC_RowsSummedInC(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainDashboard(false));
}

void BM_Dashboard_PlainC_SumsInSql(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plainDashboard(true));
}

}  // namespace

BENCHMARK(BM_Dashboard_Service)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_PlainC_RowsSummedInC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dashboard_PlainC_SumsInSql)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    // Set before Reports is constructed, so the variable is in place before any service exists.
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
    StatementLog::setEnabled(false);
    Reports state;
    reports = &state;
    AppDatabase& db = state.store.db();
    for (const char* sql : kSetup) run(db.execute(QString::fromUtf8(sql)));
    const QString copy = folder.filePath(QStringLiteral("plain.sqlite"));
    // Writes a compacted copy holding the same rows, which gives the C side a file of its own,
    // apart from the service's connection. VACUUM INTO needs a target that doesn't already hold
    // data, which the fresh folder ensures.
    run(db.execute(QStringLiteral("VACUUM INTO '%1'").arg(copy)));
    sqlite3_open(copy.toUtf8().constData(), &plain);

    // Declared after state, so it is destroyed before the store and registers it was given.
    CashReportServiceImpl impl(state.store, state.registers);
    service = &impl;

    // Besides giving the count to print, this untimed call prepares all the statements, so neither
    // C benchmark pays for that. Ten sessions of 5,000 movements should give 50,000.
    const PlainTotals check = plainDashboard(false);
    std::printf("%lld movements read in the open sessions\n", static_cast<long long>(check.rows));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(plain);
    run(state.databases.close());
    return 0;
}
