#include "apps/core/dashboard/accounting_reports_provider.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/accounting/accounting_service.h"

namespace kordavel {

AccountingReportsProvider::AccountingReportsProvider(AccountingService& accounting, BusService& bus,
                                                     QObject* parent)
    : QObject(parent), _accounting(accounting), _bus(bus) {
    _reload.setSingleShot(true);
    _reload.setInterval(kReloadAfter);
    connect(&_reload, &QTimer::timeout, this, &AccountingReportsProvider::loadDashboardSummary);
}

const QSet<QString>& AccountingReportsProvider::watchedKeys() {
    static const QSet<QString> keys{
        QStringLiteral("order"),        QStringLiteral("invoice"),
        QStringLiteral("payment"),      QStringLiteral("ticket"),
        QStringLiteral("account_move"), QStringLiteral("account_move_line")};
    return keys;
}

void AccountingReportsProvider::set(AccountingReportsState state) {
    _state = std::move(state);
    emit changed();
}

void AccountingReportsProvider::loadDashboardSummary() {
    if (!_listening) {
        _listening = true;
        _changes = _bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
            if (event.touches(watchedKeys())) _reload.start();
        });
    }
    AccountingReportsState loading = _state;
    loading.loadingDashboardSummary = true;
    loading.failure.reset();
    set(std::move(loading));
    startDetached(this, _accounting.computeDashboardSummary(), QStringLiteral("Dashboard summary"),
                  [this](Outcome<DashboardSummaryModel> outcome) {
                      AccountingReportsState next = _state;
                      next.loadingDashboardSummary = false;
                      if (outcome.ok()) {
                          next.dashboardSummary = std::move(outcome).value();
                          next.failure.reset();
                      } else {
                          try {
                              std::rethrow_exception(outcome.failure());
                          } catch (const std::exception& error) {
                              next.failure = messageOf(error);
                          } catch (...) {
                              next.failure = QStringLiteral("unknown failure");
                          }
                      }
                      set(std::move(next));
                  });
}

}  // namespace kordavel
