#include "core/locator/services_registerar.h"

#include "core/helpers/clock/clock.h"
#include "core/locator/locator_imp.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/account_hooks.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/auth/browser_launcher.h"
#include "core/services/auth/oidc_token_store.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_station_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "core/services/notification/notification_service_impl.h"
#include "core/services/permissions/permission_service_impl.h"
#include "core/services/secure_storage/secure_storage.h"
#include "core/services/sync_service/company_reset_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/connectivity_watcher.h"
#include "core/services/sync_service/sync_change_detector.h"
#include "core/services/sync_service/sync_coordinator.h"

#include <memory>

namespace kordavel {

namespace {

// T as the registrations give it, looked up when called.
template <typename T>
std::function<T&()> reach() {
    return []() -> T& { return locator<T>(); };
}

}  // namespace

// This is the one place that calls the locator: each service is registered under its interface
// and built with references to the collaborators it names, looked up here when it is first
// asked for. Tests replace any of them with overrideForTesting before the first lookup.
//
// Infrastructure:
//   Clock -> SystemClock
//   SecureStorage -> the system's credential store, or the owner-only file, or memory
//   OidcTokenStore -> a store of the same kind beside it
//   BrowserLauncher -> SystemBrowser
//   HttpClient -> one client, 30 s per request
// Services:
//   BusService -> BusServiceImpl
//   DatabaseService -> DatabaseServiceImpl (opens the database on first use)
//   AccountHooks -> DeviceAccountHooks (DatabaseService)
//   CompanySync -> CompanySync (DatabaseService)
//   AuthService -> AuthServiceImpl (SecureStorage, OidcTokenStore, BrowserLauncher, HttpClient,
//                  Clock, BusService, AccountHooks)
//   TokenSource -> the AuthService
//   BackendClient -> BackendClient (HttpClient, TokenSource)
//   CompanySelection -> NoCompanySelected: nothing in this build binds the device to a company
//   PermissionService -> PermissionServiceImpl (AuthService, CompanySelection, SecureStorage,
//     BusService)
//   NotificationService -> NotificationServiceImpl (BackendClient, CompanySelection, BusService)
//   CashStore -> CashStore (DatabaseService, Clock, PermissionService): the one store of the
//     cash services
//   CashAuthService -> CashAuthServiceImpl (CashStore, a PinHasher of 12000 iterations, the
//     AuthService's signed-in account)
//   CashStationService -> CashStationServiceImpl (CashStore, CashAuthService)
// WorkingCapitalService waits for a JournalPosting (the accounting journal) to be registered.
// CurrentContextService, CompanyService, CashAppState, the synchronisation services and
// StampDutyService have no registration: the start-up steps that reach them fail and are logged.
void registerServices() {
    Locator& registry = locator();

    registry.registerLazySingleton<Clock>([] { return std::make_unique<SystemClock>(); });
    registry.registerLazySingleton<SecureStorage>([] { return SecureStorage::forThisSystem(); });
    registry.registerLazySingleton<OidcTokenStore>(
        [] { return OidcTokenStore::besides(locator<SecureStorage>()); });
    registry.registerLazySingleton<BrowserLauncher>(
        [] { return std::make_unique<SystemBrowser>(); });
    registry.registerLazySingleton<HttpClient>([] { return std::make_unique<HttpClient>(); });

    registry.registerLazySingleton<BusService>([] { return std::make_unique<BusServiceImpl>(); });
    registry.registerLazySingleton<DatabaseService>(
        [] { return std::make_unique<DatabaseServiceImpl>(); });
    registry.registerLazySingleton<AccountHooks>(
        [] { return std::make_unique<DeviceAccountHooks>(locator<DatabaseService>()); });
    registry.registerLazySingleton<CompanySync>(
        [] { return std::make_unique<CompanySync>(locator<DatabaseService>()); });
    registry.registerLazySingleton<AuthService>([] {
        return std::make_unique<AuthServiceImpl>(
            AuthServiceImpl::Collaborators{.storage = locator<SecureStorage>(),
                                           .tokenStore = locator<OidcTokenStore>(),
                                           .browser = locator<BrowserLauncher>(),
                                           .http = locator<HttpClient>(),
                                           .clock = locator<Clock>(),
                                           .bus = locator<BusService>(),
                                           .account = locator<AccountHooks>()});
    });
    registry.registerAlias<TokenSource, AuthService>();
    registry.registerLazySingleton<BackendClient>([] {
        return std::make_unique<BackendClient>(locator<HttpClient>(), locator<TokenSource>());
    });
    registry.registerLazySingleton<CompanySelection>(
        [] { return std::make_unique<NoCompanySelected>(); });
    registry.registerLazySingleton<PermissionService>([] {
        return std::make_unique<PermissionServiceImpl>(
            locator<AuthService>(), locator<CompanySelection>(), locator<SecureStorage>(),
            locator<BusService>());
    });
    registry.registerLazySingleton<NotificationService>([] {
        return std::make_unique<NotificationServiceImpl>(
            locator<BackendClient>(), locator<CompanySelection>(), locator<BusService>());
    });
    registry.registerLazySingleton<CashStore>([] {
        return std::make_unique<CashStore>(locator<DatabaseService>(), locator<Clock>(),
                                           locator<PermissionService>());
    });
    registry.registerLazySingleton<CashAuthService>([] {
        return std::make_unique<CashAuthServiceImpl>(locator<CashStore>(), PinHasher(), [] {
            return locator<AuthService>().currentUserId();
        });
    });
    registry.registerLazySingleton<CashStationService>([] {
        return std::make_unique<CashStationServiceImpl>(locator<CashStore>(),
                                                        locator<CashAuthService>());
    });
}

StartUpServices startUpServices() {
    return StartUpServices{
        .secureStorage = locator<SecureStorage>(),
        .initializer = AppInitializer::Services{.auth = reach<AuthService>(),
                                                .permissions = reach<PermissionService>(),
                                                .context = reach<CurrentContextService>(),
                                                .companies = reach<CompanyService>(),
                                                .syncChangeDetector = reach<SyncChangeDetector>(),
                                                .syncCoordinator = reach<SyncCoordinator>(),
                                                .companyReset = reach<CompanyResetService>(),
                                                .connectivity = reach<ConnectivityWatcher>(),
                                                .stampDuty = reach<StampDutyService>(),
                                                .cash = reach<CashAppState>()}};
}

}  // namespace kordavel
