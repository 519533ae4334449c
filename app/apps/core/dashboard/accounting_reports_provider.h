#pragma once

#include "core/models/accounting/dashboard_models.h"
#include "core/services/bus_service/bus_service.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kordavel {

class AccountingService;

// The accounting reports' state as the dashboard reads it: the last summary, whether a load runs
// and the failure of the last load.
struct AccountingReportsState {
    std::optional<DashboardSummaryModel> dashboardSummary{};
    bool loadingDashboardSummary = false;
    // The failure's own text, none after a load that succeeded.
    std::optional<QString> failure{};
};

// Holds the dashboard summary. From its first load on it loads again by itself 400 ms after the
// last data change that touches the documents or the journal. Loads are not guarded against one
// another: each sets the loading flag when it starts and clears it when it ends.
class AccountingReportsProvider : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kReloadAfter{400};

    AccountingReportsProvider(AccountingService& accounting, BusService& bus,
                              QObject* parent = nullptr);

    const AccountingReportsState& state() const { return _state; }
    void loadDashboardSummary();
    // The sync keys whose changes reload the summary.
    static const QSet<QString>& watchedKeys();
    bool reloadPending() const { return _reload.isActive(); }

  signals:
    void changed();

  private:
    void set(AccountingReportsState state);

    AccountingService& _accounting;
    BusService& _bus;
    BusSubscription _changes;
    bool _listening = false;
    QTimer _reload;
    AccountingReportsState _state;
};

}  // namespace kordavel
