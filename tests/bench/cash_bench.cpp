// The cost of the till's security steps: one PIN verification (12000 iterations, on the worker
// thread and on the calling one) and one authorisation, granted (one read) or refused (one read
// and one audit row written). Run by hand: build/tests/bench/cash_bench
#include "core/helpers/clock/clock.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/permissions/permission_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kordavel;

namespace {

// Blocks until the task is done while running an event loop, so a QCoreApplication must exist.
// This waiting is part of the time of every benchmark that goes through it.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Says yes to everything, so the refusal measured below cannot come from the permission service.
class EveryPermission : public PermissionService {
  public:
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString&) const override { return true; }
};

struct Cash {
    DatabaseServiceImpl databases;
    SystemClock clock;
    EveryPermission permissions;
    // Built from the three members above, which must stay declared before it.
    CashStore store{databases, clock, permissions};
    // Both actors start with empty ids and are replaced in the constructor, once their users are
    // stored.
    CashActor admin = CashActor::signedIn(QString(), QString(), CashRole::admin);
    CashActor cashier = CashActor::signedIn(QString(), QString(), CashRole::cashier);

    Cash() {
        const PinHasher hasher;
        for (const CashRole role : {CashRole::admin, CashRole::cashier}) {
            // Chosen before the insert because the user's code, the row and the actor all need the
            // same one.
            const QString uuid = newCashUuid();
            CashUsersCompanion row = CashUsersCompanion::insert(
                "C-" + uuid.left(6), "Amel", "Saidi", role, hasher.hashHere("2580"), clock.now(),
                clock.now(), {.uuid = uuid});
            run(store.db().insertInto(store.db().cashUsers(), row));
            (role == CashRole::admin ? admin : cashier) =
                CashActor::signedIn(uuid, "Amel Saidi", role);
        }
    }
};

// Points to the local in main; the benchmarks are plain functions and reach the state through it.
Cash* cash;
// Hashed once before the run, so the benchmarks time verification alone.
QString stored;

void BM_PinVerify_Worker(benchmark::State& state) {
    const PinHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(run(hasher.verify("2580", stored)));
}

// No task and no thread change here: the difference from the worker variant is the price of the
// hand-over.
void BM_PinVerify_CallingThread(benchmark::State& state) {
    const PinHasher hasher;
    for (auto _ : state) benchmark::DoNotOptimize(hasher.verifyHere("2580", stored));
}

void BM_Authorize_Granted(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            run(cash->store.authorize(cash->admin, CashPermission::manageUsers)));
}

// Catches the refusal inside the coroutine, so the run goes on; throwing and catching are part of
// the measured cost.
QCoro::Task<bool> refusedWithAudit() {
    try {
        co_await cash->store.authorize(cash->cashier, CashPermission::manageUsers);
    } catch (const CashException&) {
        co_return true;
    }
    co_return false;
}

void BM_Authorize_RefusedWithAuditRow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run(refusedWithAudit()));
}

QCoro::Task<bool> auditOnly() {
    // Built first: g++ 12 destroys a braced argument inside a co_await expression twice.
    CashAuditEntry entry{.action = QStringLiteral("auth_success"), .userId = cash->admin.userId()};
    co_await cash->store.audit(std::move(entry));
    co_return true;
}

// The audit row by itself, to show how much of a refusal is the write.
void BM_AuditRow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run(auditOnly()));
}

}  // namespace

BENCHMARK(BM_PinVerify_Worker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinVerify_CallingThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Authorize_Granted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Authorize_RefusedWithAuditRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuditRow)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    qputenv("KORDAVEL_APP_SUPPORT_DIR", folder.path().toUtf8());
    StatementLog::setEnabled(false);
    // Created after the folder variable is set and after the application object, which running
    // tasks needs.
    Cash state;
    cash = &state;
    stored = PinHasher().hashHere("2580");
    // Takes the library's own options out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks use the database up to here, so it is closed only after they have all run.
    run(state.databases.close());
    return 0;
}
