#include "core/locator/services_registerar.h"

#include "core/locator/locator_imp.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/notification/notification_service_impl.h"
#include "core/services/permissions/permission_service_impl.h"

#include <memory>

namespace kordavel {

// Each service is registered under its interface type. A service looks its collaborators up
// here when it is first created, so the order below is only the order of registration; slots
// marked "pending" are filled by the subsystem that builds that service.
void registerServices() {
    Locator& registry = locator();

    // 1. AuthService -> AuthServiceImpl (secure storage with default options, an HTTP client).
    registry.registerLazySingleton<AuthService>([] { return std::make_unique<AuthServiceImpl>(); });
    // 2. BusService -> BusServiceImpl: a new bus over its own asynchronous channel.
    registry.registerLazySingleton<BusService>([] { return std::make_unique<BusServiceImpl>(); });
    // 3. DatabaseService -> DatabaseServiceImpl: opens the database on first use.
    registry.registerLazySingleton<DatabaseService>(
        [] { return std::make_unique<DatabaseServiceImpl>(); });
    // 4. CashAppState (cash services over the DatabaseService's database, currency from the
    //    CurrentContextService's preferredCurrency or "DA"): pending, cash register services.
    // 5. ResourcesService -> ResourcesServiceImpl (DatabaseService): pending, product and stock.
    // 6. FilesService -> FilesServiceImpl (DatabaseService): pending, company services.
    // 7. UserService -> UserServiceImpl: pending, company services.
    // 8. ProductService -> ProductServiceImpl (BusService, DatabaseService, FilesService,
    //    ResourcesService; a logger of its own): pending, product and stock.
    // 9. CurrentContextService -> CurrentContextServiceImpl (secure storage with default
    //    options): pending, company services.
    // 10. InvoiceService -> InvoiceServiceImpl (BusService, DatabaseService, DeliveryService; its
    //     own OrderStock over DatabaseService): pending, sales documents.
    // 11. PartnerService -> PartnerServiceImpl (BusService, DatabaseService, FilesService,
    //     ResourcesService): pending, company services.
    // 12. AccountingService -> AccountingServiceImpl (DatabaseService): pending, accounting.
    // 13. CompanyService -> CompanyServiceImpl (FilesService, DatabaseService,
    //     ResourcesService): pending, company services.
    // 14. DeliveryService -> DeliveryServiceImpl (BusService, DatabaseService,
    //     ResourcesService): pending, sales documents.
    // 15. SyncService -> SocketSyncService (RealtimeSyncService; its own REST SyncServiceImpl
    //     over AuthService and an HTTP client): pending, synchronisation.
    // 16. RealtimeSyncService -> RealtimeSyncServiceImpl (AuthService, BusService; attempt
    //     counter 0): pending, synchronisation.
    // 17. PaymentService -> PaymentServiceImpl (DatabaseService): pending, sales documents.
    // 18. TaxService -> TaxServiceImpl (DatabaseService): pending, accounting and taxes.
    // 19. TicketService -> TicketServiceImpl (BusService, DatabaseService): pending, sales
    //     documents.
    // 20. StockMoveService -> StockMoveServiceImpl (DatabaseService): pending, product and stock.
    // 21. StockTransformationService -> StockTransformationServiceImpl (DatabaseService,
    //     ProductService, AuthService): pending, product and stock.
    // 22. StockAdjustmentService (DatabaseService, AuthService): pending, product and stock.
    // 23. GlobalSearchService (DatabaseService): pending, product and stock.
    // 24. CouponService (DatabaseService): pending, sales documents.
    // 25. StampDutyService: pending, accounting and taxes.
    // 26. SyncChangeDetector (DatabaseService, BusService): pending, synchronisation.
    // 27. SyncCoordinator (BusService, AuthService, CurrentContextService; a company
    //     synchroniser over its own KordavelApi, a table engine over DatabaseService and
    //     SyncService): pending, synchronisation.
    // 28. CompanyResetService (BusService): pending, synchronisation.
    // 29. ConnectivityWatcher (BusService): pending, synchronisation.
    // 30. PermissionService -> PermissionServiceImpl (AuthService, CurrentContextService).
    registry.registerLazySingleton<PermissionService>(
        [] { return std::make_unique<PermissionServiceImpl>(); });
    // 31. NotificationService -> NotificationServiceImpl (an HTTP client).
    registry.registerLazySingleton<NotificationService>(
        [] { return std::make_unique<NotificationServiceImpl>(); });
}

}  // namespace kordavel
