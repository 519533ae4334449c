/*
 * Runs after a sign-in: settles a company when none is selected, then fires the sweep request. The
 * choice reads the account's companies, then the device's binding, and lets pickCompanyForDevice()
 * decide from both.
 */
#include "core/services/sync_service/triggers/sign_in_sync.h"

#include "core/helpers/async/failure.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"

namespace kordavel {

SignInSync::SignInSync(CurrentContextService& context, AuthService& auth, DatabaseService& database,
                       PermissionService& permissions, BusService& bus)
    : _context(context), _auth(auth), _database(database), _permissions(permissions), _bus(bus) {}

QCoro::Task<void> SignInSync::syncOnSignIn() {
    if (!_context.contextInitialized()) co_return;
    if (!_context.selectedCompanyId()) {
        // capture() turns an exception from the choice into an Outcome, so the request below is
        // fired whether or not a company was found.
        const Outcome<void> chosen = co_await capture(chooseCompany());
        if (!chosen.ok())
            logFailure(QStringLiteral("Company choice after sign-in"), chosen.failure());
    }
    _bus.fireEvent(SyncRequestedEvent());
}

QCoro::Task<void> SignInSync::chooseCompany() {
    const QList<CompanyModel> companies = co_await _auth.fetchMyCompanies();
    QList<qint64> ids;
    // Companies without an id cannot be selected and are left out.
    for (const CompanyModel& company : companies)
        if (company.id()) ids.append(*company.id());
    DeviceBinding binding(_database);
    const std::optional<qint64> bound = co_await binding.boundCompanyId();
    const std::optional<qint64> picked = pickCompanyForDevice(ids, bound);
    if (!picked) co_return;
    // Selected before the permissions are refreshed, so a refresh that throws is logged but leaves
    // the company chosen.
    _context.setSelectedCompanyId(picked);
    co_await _permissions.refresh();
}

}  // namespace kordavel
