#pragma once

#include "core/models/accounting/dashboard_models.h"
#include "core/models/accounting/financial_statement_models.h"
#include "core/models/accounting/g50_declaration_model.h"
#include "core/models/business/account_move_model.h"
#include "core/services/bus_service/bus_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace kordavel {

class AccountingService;

// What the accounting reports and the dashboard read: the last result of each of the five loads,
// whether each runs, and the failure of the load that failed last (one for all five; the start
// of any load clears it).
struct AccountingReportsState {
    QList<AccountMoveModel> journalMoves{};
    bool loadingJournal = false;
    QList<TrialBalanceRowModel> trialBalance{};
    bool loadingTrialBalance = false;
    std::optional<BalanceSheetModel> balanceSheet{};
    std::optional<IncomeStatementModel> incomeStatement{};
    bool loadingFinancialStatements = false;
    std::optional<G50DeclarationModel> g50{};
    bool loadingG50 = false;
    std::optional<DashboardSummaryModel> dashboardSummary{};
    bool loadingDashboardSummary = false;
    // The failure's own text, none after a load that succeeded.
    std::optional<QString> failure{};
};

// The one holder of the accounting reports for the whole application. Each load publishes its
// loading flag, then its result (or the failure) over the state as it stands when the answer
// arrives, so overlapping loads keep each other's results. From its first dashboard load on it
// loads the summary again by itself 400 ms after the last data change that touches the documents
// or the journal; the reports load when they open.
class AccountingReportsProvider : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kReloadAfter{400};

    AccountingReportsProvider(AccountingService& accounting, BusService& bus,
                              QObject* parent = nullptr);

    const AccountingReportsState& state() const { return _state; }
    void loadJournal();
    void loadTrialBalance();
    // The trial balance of every entry turned into the two statements (`trialBalance` untouched).
    void loadFinancialStatements();
    // The month of `month` (its day does not count), local midnights, the end excluded.
    void loadG50(QDate month);
    void loadDashboardSummary();
    // The sync keys whose changes reload the summary.
    static const QSet<QString>& watchedKeys();
    bool reloadPending() const { return _reloadPending; }
    // The period of the G50 of a month: its first day at 00:00 to the next month's first day.
    static std::pair<QDateTime, QDateTime> monthPeriod(QDate month);

  signals:
    void changed();

  private:
    void set(AccountingReportsState state);
    // Step 1 of every load: its flag up, the failure cleared.
    void begin(bool AccountingReportsState::*loading);
    // Step 4: the flag down, the failure's text kept.
    void fail(bool AccountingReportsState::*loading, const std::exception_ptr& failure);

    AccountingService& _accounting;
    BusService& _bus;
    BusSubscription _changes;
    bool _listening = false;
    // The last change's reload, which the quiet time after it starts unless a newer one came.
    int _reloadGeneration = 0;
    bool _reloadPending = false;
    AccountingReportsState _state;
};

}  // namespace kordavel
