/*
 * Loads the accounting reports and keeps their results in one state object, announcing each change
 * of it with the changed signal. Every load takes the same path: begin() raises that report's
 * loading flag and clears the failure, a detached task asks the accounting service, and the
 * outcome ends in fail() or in a set() with the new figures. The failure text is shared by the
 * reports, while flags and results are separate. The dashboard summary also reloads after data
 * changes, once it has been asked for a first time.
 */
#include "apps/core/dashboard/accounting_reports_provider.h"

#include "core/components/errors/error_text.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/accounting/accounting_service.h"

namespace kordavel {

namespace {

struct Statements {
    BalanceSheetModel balanceSheet;
    IncomeStatementModel income;
};

// Both statements are built from the same trial balance rows, read once, so they rest on the same
// figures. An exception in any of the three waits leaves neither statement.
QCoro::Task<Statements> readStatements(AccountingService& accounting) {
    const QList<TrialBalanceRowModel> rows = co_await accounting.fetchTrialBalance(std::nullopt);
    BalanceSheetModel sheet = co_await accounting.fetchBalanceSheet(rows);
    IncomeStatementModel income = co_await accounting.fetchIncomeStatement(rows);
    co_return Statements{std::move(sheet), std::move(income)};
}

}  // namespace

AccountingReportsProvider::AccountingReportsProvider(AccountingService& accounting, BusService& bus,
                                                     QObject* parent)
    : QObject(parent), _accounting(accounting), _bus(bus) {}

const QSet<QString>& AccountingReportsProvider::watchedKeys() {
    // An event that touches none of these keys does not reload the dashboard summary.
    static const QSet<QString> keys{
        QStringLiteral("order"),        QStringLiteral("invoice"),
        QStringLiteral("payment"),      QStringLiteral("ticket"),
        QStringLiteral("account_move"), QStringLiteral("account_move_line")};
    return keys;
}

std::pair<QDateTime, QDateTime> AccountingReportsProvider::monthPeriod(QDate month) {
    // Any day of a month gives the same pair: its first day and the first day of the next month,
    // both at local midnight. addMonths() carries the year, so a day in December ends on 1 January
    // of the year after.
    const QDate first(month.year(), month.month(), 1);
    return {QDateTime(first, QTime(0, 0), Qt::LocalTime),
            QDateTime(first.addMonths(1), QTime(0, 0), Qt::LocalTime)};
}

void AccountingReportsProvider::set(AccountingReportsState state) {
    // Stored before the signal, so a handler that reads the state sees the new one.
    _state = std::move(state);
    emit changed();
}

// The pointer to member picks the flag to raise, so one function serves all the reports. Earlier
// results stay in the state while the new load runs; a failure left by another report is cleared
// too.
void AccountingReportsProvider::begin(bool AccountingReportsState::*loading) {
    AccountingReportsState next = _state;
    next.*loading = true;
    next.failure.reset();
    set(std::move(next));
}

void AccountingReportsProvider::fail(bool AccountingReportsState::*loading,
                                     const std::exception_ptr& failure) {
    // Only the flag and the text change, so figures from the last good load survive a failed one.
    AccountingReportsState next = _state;
    next.*loading = false;
    next.failure = errorText(failure, QStringLiteral("Accounting reports"));
    set(std::move(next));
}

void AccountingReportsProvider::loadJournal() {
    begin(&AccountingReportsState::loadingJournal);
    startDetached(this, _accounting.listAllMoves(), QStringLiteral("General journal"),
                  [this](Outcome<QList<AccountMoveModel>> outcome) {
                      if (!outcome.ok())
                          return fail(&AccountingReportsState::loadingJournal, outcome.failure());
                      // The copy is made when the answer arrives, not when the load begins. Loads
                      // can overlap, and a copy from the start would undo what another report
                      // stored meanwhile.
                      AccountingReportsState next = _state;
                      next.loadingJournal = false;
                      next.journalMoves = std::move(outcome).value();
                      set(std::move(next));
                  });
}

void AccountingReportsProvider::loadTrialBalance() {
    begin(&AccountingReportsState::loadingTrialBalance);
    startDetached(
        this, _accounting.fetchTrialBalance(std::nullopt), QStringLiteral("Trial balance"),
        [this](Outcome<QList<TrialBalanceRowModel>> outcome) {
            if (!outcome.ok())
                return fail(&AccountingReportsState::loadingTrialBalance, outcome.failure());
            AccountingReportsState next = _state;
            next.loadingTrialBalance = false;
            next.trialBalance = std::move(outcome).value();
            set(std::move(next));
        });
}

void AccountingReportsProvider::loadFinancialStatements() {
    begin(&AccountingReportsState::loadingFinancialStatements);
    startDetached(this, readStatements(_accounting), QStringLiteral("Financial statements"),
                  [this](Outcome<Statements> outcome) {
                      if (!outcome.ok())
                          return fail(&AccountingReportsState::loadingFinancialStatements,
                                      outcome.failure());
                      // Both statements go into one set(), so a listener does not see a new
                      // balance sheet beside an old income statement.
                      Statements statements = std::move(outcome).value();
                      AccountingReportsState next = _state;
                      next.loadingFinancialStatements = false;
                      next.balanceSheet = std::move(statements.balanceSheet);
                      next.incomeStatement = std::move(statements.income);
                      set(std::move(next));
                  });
}

void AccountingReportsProvider::loadG50(QDate month) {
    begin(&AccountingReportsState::loadingG50);
    const auto [start, end] = monthPeriod(month);
    startDetached(this, _accounting.computeG50Declaration(end, start), QStringLiteral("G50"),
                  [this](Outcome<G50DeclarationModel> outcome) {
                      if (!outcome.ok())
                          return fail(&AccountingReportsState::loadingG50, outcome.failure());
                      AccountingReportsState next = _state;
                      next.loadingG50 = false;
                      next.g50 = std::move(outcome).value();
                      set(std::move(next));
                  });
}

void AccountingReportsProvider::loadDashboardSummary() {
    // Subscribes on the first call only. The reload below comes back through this method and would
    // otherwise add another listener each time.
    if (!_listening) {
        _listening = true;
        _changes = _bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
            if (!event.touches(watchedKeys())) return;
            // A burst of changes leads to one reload: two events take generations 1 and 2, the
            // first timer finds 2 and stops, the second reloads. Each event thus restarts the wait
            // of kReloadAfter.
            const int generation = ++_reloadGeneration;
            _reloadPending = true;
            UIHelper::timer().after(kReloadAfter, this, [this, generation] {
                if (generation != _reloadGeneration) return;
                _reloadPending = false;
                loadDashboardSummary();
            });
        });
    }
    begin(&AccountingReportsState::loadingDashboardSummary);
    startDetached(this, _accounting.computeDashboardSummary(), QStringLiteral("Dashboard summary"),
                  [this](Outcome<DashboardSummaryModel> outcome) {
                      if (!outcome.ok())
                          return fail(&AccountingReportsState::loadingDashboardSummary,
                                      outcome.failure());
                      AccountingReportsState next = _state;
                      next.loadingDashboardSummary = false;
                      next.dashboardSummary = std::move(outcome).value();
                      set(std::move(next));
                  });
}

}  // namespace kordavel
