#include "core/locator/services_registerar.h"

#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/locator/locator_imp.h"
#include "core/models/format/display_format.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/accountant/seller_payment_service.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/account_hooks.h"
#include "core/services/auth/auth_service_impl.h"
#include "core/services/auth/browser_launcher.h"
#include "core/services/auth/oidc_token_store.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/database/database_service_impl.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cancellation/cancellation_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_app_state_impl.h"
#include "core/services/management/cash/cash_auth_service_impl.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service_impl.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/checkout/invoice_checkout_impl.h"
#include "core/services/management/checkout/ticket_checkout_impl.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/coupon/coupon_service_impl.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/company_selection.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/partner/partner_service_impl.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "core/services/management/product/product_service_imp.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/search/global_search_service_impl.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "core/services/management/stock_move/order_progress.h"
#include "core/services/management/stock_move/stock_move_service_impl.h"
#include "core/services/management/stock_transformation/stock_transformation_service_impl.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "core/services/management/tax_service/stamp_duty_service_impl.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/management/tax_service/taxes/business_tax.h"
#include "core/services/management/ticket/ticket_service_impl.h"
#include "core/services/management/till/till_sale.h"
#include "core/services/management/treasury/accounting_journal_posting.h"
#include "core/services/management/treasury/working_capital_service_impl.h"
#include "core/services/management/user/user_service.h"
#include "core/services/notification/notification_service_impl.h"
#include "core/services/permissions/permission_service_impl.h"
#include "core/services/secure_storage/secure_storage.h"
#include "core/services/sync_service/company_reset/company_reset_service_impl.h"
#include "core/services/sync_service/company_reset_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/connectivity_watcher.h"
#include "core/services/sync_service/coordinator/sync_coordinator_impl.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/sync_change_detector.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "core/services/sync_service/triggers/connectivity_source.h"
#include "core/services/sync_service/triggers/connectivity_watcher_impl.h"
#include "core/services/sync_service/triggers/sign_in_sync.h"
#include "core/services/sync_service/triggers/sync_change_detector_impl.h"
#include "core/services/tamsira/tamsira_category_service_impl.h"

#include <memory>

namespace kordavel {

namespace {

// T as the registrations give it, looked up when called.
template <typename T>
std::function<T&()> reach() {
    return []() -> T& { return locator<T>(); };
}

// The triggers of the synchronisation and the company reset.
void registerSyncTriggers() {
    Locator& registry = locator();
    registry.registerLazySingleton<SyncChangeDetector>([] {
        return std::make_unique<SyncChangeDetectorImpl>(locator<DatabaseService>(),
                                                        locator<BusService>());
    });
    registry.registerLazySingleton<ConnectivitySource>(
        [] { return std::make_unique<SystemConnectivity>(); });
    registry.registerLazySingleton<ConnectivityWatcher>([] {
        return std::make_unique<ConnectivityWatcherImpl>(
            locator<ConnectivitySource>(), locator<BusService>(), locator<TokenSource>());
    });
    registry.registerLazySingleton<SignInSync>([] {
        return std::make_unique<SignInSync>(locator<CurrentContextService>(),
                                            locator<AuthService>(), locator<DatabaseService>(),
                                            locator<PermissionService>(), locator<BusService>());
    });
    registry.registerLazySingleton<CompanyResetService>([] {
        return std::make_unique<CompanyResetServiceImpl>(
            locator<BusService>(), locator<DatabaseService>(), locator<CurrentContextService>(),
            locator<AuthService>());
    });
}

// The process-wide cash state, with the cash services wired once for it: the registered store,
// user and station services and poster, a register service over them, and the reports.
void registerCashState(Locator& registry) {
    registry.registerLazySingleton<CashAppState>([] {
        CashStore& store = locator<CashStore>();
        auto registers = std::make_unique<CashRegisterServiceImpl>(
            store, locator<CashAuthService>(), locator<CashAccounting>());
        auto services = std::make_unique<CashServices>(
            store, locator<CashAuthService>(), locator<CashStationService>(), std::move(registers));
        return std::make_unique<CashAppStateImpl>(std::move(services), locator<Clock>(), [] {
            const CompanyContext* context = locator<CurrentContextService>().context();
            return context ? context->preferredCurrency.value_or(QString()) : QString();
        });
    });
    registry.registerLazySingleton<TillSale>([] {
        return std::make_unique<TillSale>(
            locator<DatabaseService>(), locator<TicketCheckout>(), locator<TicketService>(),
            locator<InvoiceService>(), locator<CashAppState>().services().registers(),
            CreditNoteService::Collaborators{.database = locator<DatabaseService>(),
                                             .invoices = locator<InvoiceService>(),
                                             .deliveries = locator<DeliveryService>(),
                                             .stock = locator<ProductStock>(),
                                             .accounting = locator<AccountingService>(),
                                             .taxes = locator<TaxService>(),
                                             .clock = locator<Clock>()},
            [] { return locator<CashAppState>().till(); });
    });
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
//   AccountHooks -> DeviceAccountHooks (DatabaseService; CurrentContextService,
//     RealtimeSyncService and SignInSync when they run)
//   CompanySync -> CompanySync (DatabaseService; BackendClient, CompanyService, BusService and
//     CurrentContextService when a push or a pull runs)
//   AuthService -> AuthServiceImpl (SecureStorage, OidcTokenStore, BrowserLauncher, HttpClient,
//                  Clock, BusService, AccountHooks)
//   TokenSource -> the AuthService
//   BackendClient -> BackendClient (HttpClient, TokenSource)
//   CurrentContextService -> CurrentContextServiceImpl (SecureStorage, Clock)
//   CompanySelection -> the CurrentContextService
//   PermissionService -> PermissionServiceImpl (AuthService, CompanySelection, SecureStorage,
//     BusService)
//   NotificationService -> NotificationServiceImpl (BackendClient, CompanySelection, BusService)
//   AccountingService -> AccountingServiceImpl (DatabaseService, Clock, CompanyService)
//   TaxService -> TaxServiceImpl (DatabaseService)
//   StampDutyService -> StampDutyServiceImpl (DatabaseService, BusService, CompanySync)
//   CompanyService -> CompanyServiceImpl (FilesService, DatabaseService, ResourcesService)
//   FilesService -> FilesServiceImpl (DatabaseService)
//   UserService -> UserServiceImpl
//   ResourcesService -> ResourcesServiceImpl (DatabaseService)
//   ProductStock -> ProductStockImpl (DatabaseService): the stock primitives
//   StockMoveService -> StockMoveServiceImpl (DatabaseService)
//   OrderProgressService (DatabaseService, ProductStock)
//   StockAdjustmentService (DatabaseService, AuthService, PermissionService, Clock)
//   CurrentUser -> the AuthService
//   ProductService -> ProductServiceImpl (DatabaseService, FilesService, BusService, the tax
//     rules of business_tax::loadData)
//   StockTransformationService -> StockTransformationServiceImpl (DatabaseService,
//     ProductService, CurrentUser, PermissionService, Clock)
//   CashStore -> CashStore (DatabaseService, Clock, PermissionService): the one store of the
//     cash services
//   CashAuthService -> CashAuthServiceImpl (CashStore, a PinHasher of 12000 iterations, the
//     AuthService's signed-in account)
//   CashStationService -> CashStationServiceImpl (CashStore, CashAuthService)
//   JournalPosting -> AccountingJournalPosting (AccountingService): the treasury's postings
//   WorkingCapitalService -> WorkingCapitalServiceImpl (DatabaseService, JournalPosting)
//   CashAccounting (DatabaseService, AccountingService): the one poster of the cash register
//   CashAppState -> CashAppStateImpl (CashServices over CashStore, CashAuthService,
//     CashStationService, a CashRegisterService over them and CashAccounting, and the
//     CashReportService; Clock; the CurrentContextService's preferred currency)
//   InvoiceService -> InvoiceServiceImpl (BusService, DatabaseService, ProductStock, the
//     DeliveryService reached when stock moves)
//   PaymentService -> PaymentServiceImpl (DatabaseService)
//   PartnerService -> PartnerServiceImpl (BusService, DatabaseService, FilesService,
//     ResourcesService)
//   GlobalSearchService -> GlobalSearchServiceImpl (DatabaseService)
//   TamsiraCategoryService -> TamsiraCategoryServiceImpl (BackendClient, DatabaseService)
//   CompanyAccountantService (BackendClient): accountant links and the identity file
//   SellerPaymentService (BackendClient): the maker's payment requests
//   DeliveryService -> DeliveryServiceImpl (BusService, DatabaseService, ResourcesService)
//   TicketService -> TicketServiceImpl (BusService, DatabaseService)
//   QuoteService (DatabaseService, CurrentContextService, InvoiceService)
//   CancellationService -> CancellationServiceImpl (BusService, TicketService, and for the
//     credit notes it makes: DatabaseService, InvoiceService, DeliveryService, ProductStock,
//     AccountingService, TaxService, Clock)
//   CashOnDelivery (DatabaseService, Clock, InvoiceService, PaymentService, PartnerService,
//     AccountingService, TaxService, DeliveryService, CurrentContextService): cash collected by
//     the carriers
//   CarrierRules (DatabaseService): the carriers' rules on goods
//   RealtimeSyncService -> RealtimeSyncServiceImpl (TokenSource, BusService)
//   SyncService -> SocketSyncService (RealtimeSyncService, its own SyncServiceImpl over
//     TokenSource and HttpClient, Clock)
//   SyncCoordinator -> SyncCoordinatorImpl (BusService, TokenSource, CompanySelection,
//     DatabaseService, SyncService, CompanySync, Clock, DeviceSeries; its own table engine)
//   DeviceSeries (DatabaseService; BackendClient when a code is asked for)
//   SyncChangeDetector -> SyncChangeDetectorImpl (DatabaseService, BusService)
//   ConnectivitySource -> SystemConnectivity (the network information and application state)
//   ConnectivityWatcher -> ConnectivityWatcherImpl (ConnectivitySource, BusService, TokenSource)
//   SignInSync (CurrentContextService, AuthService, DatabaseService, PermissionService,
//     BusService): the company choice and the sweep after a sign-in
//   CompanyResetService -> CompanyResetServiceImpl (BusService, DatabaseService,
//     CurrentContextService, AuthService)
//   CouponService -> CouponServiceImpl (DatabaseService, CurrentUser, Clock)
//   InvoiceCheckout -> InvoiceCheckoutImpl (DatabaseService, InvoiceService, PaymentService,
//     CurrentContextService, AccountingService, TaxService, Clock)
//   TicketCheckout -> TicketCheckoutImpl (DatabaseService, InvoiceService, InvoiceCheckout,
//     TicketService, ProductService, ProductStock, DeliveryService, CompanyService,
//     CurrentContextService, AccountingService, TaxService, Clock)
//   TillSale (DatabaseService, TicketCheckout, TicketService, InvoiceService, the CashAppState's
//     register service, and for its credit notes the collaborators of CancellationService; the
//     CashAppState's signed-in cashier): the till's sales and refunds, documents and drawer in
//     one transaction
// OrderStock is built by its users with the database, ProductStock, DeliveryService and
// InvoiceService. CashTicketLink and CashCatalog keep no state and are built by the screens that
// use them.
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
    registry.registerLazySingleton<AccountHooks>([] {
        return std::make_unique<DeviceAccountHooks>(
            locator<DatabaseService>(),
            DeviceAccountHooks::Steps{
                .reinitContext = [] { return locator<CurrentContextService>().reinit(); },
                .connectRealtime = [] { return locator<RealtimeSyncService>().connect(); },
                .disconnectRealtime = [] { locator<RealtimeSyncService>().disconnect(); },
                .syncOnSignIn =
                    [] {
                        startDetached([] { return locator<SignInSync>().syncOnSignIn(); },
                                      QStringLiteral("Sync on sign-in"));
                    }});
    });
    registry.registerLazySingleton<CompanySync>([] {
        return std::make_unique<CompanySync>(
            locator<DatabaseService>(),
            CompanySync::Collaborators{.backend = reach<BackendClient>(),
                                       .companies = reach<CompanyService>(),
                                       .bus = reach<BusService>(),
                                       .context = reach<CurrentContextService>()});
    });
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
    registry.registerLazySingleton<CurrentContextService>([] {
        return std::make_unique<CurrentContextServiceImpl>(locator<SecureStorage>(),
                                                           locator<Clock>());
    });
    registry.registerAlias<CompanySelection, CurrentContextService>();
    registry.registerLazySingleton<PermissionService>([] {
        return std::make_unique<PermissionServiceImpl>(
            locator<AuthService>(), locator<CompanySelection>(), locator<SecureStorage>(),
            locator<BusService>());
    });
    registry.registerLazySingleton<NotificationService>([] {
        return std::make_unique<NotificationServiceImpl>(
            locator<BackendClient>(), locator<CompanySelection>(), locator<BusService>());
    });
    registry.registerLazySingleton<AccountingService>([] {
        return std::make_unique<AccountingServiceImpl>(locator<DatabaseService>(), locator<Clock>(),
                                                       locator<CompanyService>());
    });
    registry.registerLazySingleton<TaxService>(
        [] { return std::make_unique<TaxServiceImpl>(locator<DatabaseService>()); });
    registry.registerLazySingleton<StampDutyService>([] {
        return std::make_unique<StampDutyServiceImpl>(
            locator<DatabaseService>(), locator<BusService>(), locator<CompanySync>());
    });
    registry.registerLazySingleton<CompanyService>([] {
        return std::make_unique<CompanyServiceImpl>(
            locator<FilesService>(), locator<DatabaseService>(), locator<ResourcesService>());
    });
    registry.registerLazySingleton<FilesService>(
        [] { return std::make_unique<FilesServiceImpl>(locator<DatabaseService>()); });
    // The business profile the screens watch, one for the whole application.
    registry.registerLazySingleton<BusinessProfileProvider>([] {
        return std::make_unique<BusinessProfileProvider>(
            locator<CurrentContextService>(), locator<CompanyService>(), locator<AuthService>());
    });
    registry.registerLazySingleton<UserService>([] { return std::make_unique<UserServiceImpl>(); });
    registry.registerLazySingleton<ResourcesService>(
        [] { return std::make_unique<ResourcesServiceImpl>(locator<DatabaseService>()); });
    registry.registerLazySingleton<ProductStock>(
        [] { return std::make_unique<ProductStockImpl>(locator<DatabaseService>()); });
    registry.registerLazySingleton<StockMoveService>(
        [] { return std::make_unique<StockMoveServiceImpl>(locator<DatabaseService>()); });
    registry.registerLazySingleton<OrderProgressService>([] {
        return std::make_unique<OrderProgressService>(locator<DatabaseService>(),
                                                      locator<ProductStock>());
    });
    registry.registerLazySingleton<StockAdjustmentService>([] {
        return std::make_unique<StockAdjustmentService>(
            locator<DatabaseService>(), locator<AuthService>(), locator<PermissionService>(),
            locator<Clock>());
    });
    registry.registerAlias<CurrentUser, AuthService>();
    registry.registerLazySingleton<ProductService>([] {
        return std::make_unique<ProductServiceImpl>(locator<DatabaseService>(),
                                                    locator<FilesService>(), locator<BusService>(),
                                                    &business_tax::loadData);
    });
    registry.registerLazySingleton<StockTransformationService>([] {
        return std::make_unique<StockTransformationServiceImpl>(
            locator<DatabaseService>(), locator<ProductService>(), locator<CurrentUser>(),
            locator<PermissionService>(), locator<Clock>());
    });
    registry.registerLazySingleton<CashStore>([] {
        return std::make_unique<CashStore>(locator<DatabaseService>(), locator<Clock>(),
                                           locator<PermissionService>());
    });
    registry.registerLazySingleton<CashAuthService>([] {
        return std::make_unique<CashAuthServiceImpl>(
            locator<CashStore>(), PinHasher(),
            [] { return locator<AuthService>().currentUserId(); },
            [] {
                const CompanyContext* context = locator<CurrentContextService>().context();
                return !locator<AuthService>().currentUserId() &&
                       !(context && context->selectedCompanyId);
            });
    });
    registry.registerLazySingleton<CashStationService>([] {
        return std::make_unique<CashStationServiceImpl>(locator<CashStore>(),
                                                        locator<CashAuthService>());
    });
    registry.registerLazySingleton<JournalPosting>(
        [] { return std::make_unique<AccountingJournalPosting>(locator<AccountingService>()); });
    registry.registerLazySingleton<WorkingCapitalService>([] {
        return std::make_unique<WorkingCapitalServiceImpl>(locator<DatabaseService>(),
                                                           locator<JournalPosting>());
    });
    registry.registerLazySingleton<CashAccounting>([] {
        return std::make_unique<CashAccounting>(locator<DatabaseService>(),
                                                locator<AccountingService>());
    });
    registry.registerLazySingleton<InvoiceService>([] {
        return std::make_unique<InvoiceServiceImpl>(
            locator<BusService>(), locator<DatabaseService>(), locator<ProductStock>(),
            reach<DeliveryService>());
    });
    registry.registerLazySingleton<PaymentService>(
        [] { return std::make_unique<PaymentServiceImpl>(locator<DatabaseService>()); });
    // Customers, suppliers and carriers, with their logos and addresses.
    registry.registerLazySingleton<PartnerService>([] {
        return std::make_unique<PartnerServiceImpl>(
            locator<BusService>(), locator<DatabaseService>(), locator<FilesService>(),
            locator<ResourcesService>());
    });
    // The shell's search box and the product behind a scanned code.
    registry.registerLazySingleton<GlobalSearchService>(
        [] { return std::make_unique<GlobalSearchServiceImpl>(locator<DatabaseService>()); });
    // The marketplace's category tree, kept for offline use.
    registry.registerLazySingleton<TamsiraCategoryService>([] {
        return std::make_unique<TamsiraCategoryServiceImpl>(locator<BackendClient>(),
                                                            locator<DatabaseService>());
    });
    registry.registerLazySingleton<CompanyAccountantService>(
        [] { return std::make_unique<CompanyAccountantService>(locator<BackendClient>()); });
    registry.registerLazySingleton<SellerPaymentService>(
        [] { return std::make_unique<SellerPaymentService>(locator<BackendClient>()); });
    registry.registerLazySingleton<DeliveryService>([] {
        return std::make_unique<DeliveryServiceImpl>(
            locator<BusService>(), locator<DatabaseService>(), locator<ResourcesService>());
    });
    registry.registerLazySingleton<TicketService>([] {
        return std::make_unique<TicketServiceImpl>(locator<BusService>(),
                                                   locator<DatabaseService>());
    });
    registry.registerLazySingleton<QuoteService>([] {
        return std::make_unique<QuoteService>(locator<DatabaseService>(),
                                              locator<CurrentContextService>(),
                                              locator<InvoiceService>(), locator<Clock>());
    });
    registry.registerLazySingleton<CancellationService>([] {
        return std::make_unique<CancellationServiceImpl>(
            locator<BusService>(), locator<TicketService>(),
            CreditNoteService::Collaborators{.database = locator<DatabaseService>(),
                                             .invoices = locator<InvoiceService>(),
                                             .deliveries = locator<DeliveryService>(),
                                             .stock = locator<ProductStock>(),
                                             .accounting = locator<AccountingService>(),
                                             .taxes = locator<TaxService>(),
                                             .clock = locator<Clock>()});
    });
    registry.registerLazySingleton<CashOnDelivery>([] {
        return std::make_unique<CashOnDelivery>(
            locator<DatabaseService>(), locator<Clock>(), locator<InvoiceService>(),
            locator<PaymentService>(), locator<PartnerService>(), locator<AccountingService>(),
            locator<TaxService>(), locator<DeliveryService>(), locator<CurrentContextService>());
    });
    registry.registerLazySingleton<CarrierRules>(
        [] { return std::make_unique<CarrierRules>(locator<DatabaseService>()); });
    registry.registerLazySingleton<RealtimeSyncService>([] {
        return std::make_unique<RealtimeSyncServiceImpl>(locator<TokenSource>(),
                                                         locator<BusService>());
    });
    registry.registerLazySingleton<SyncService>([] {
        return std::make_unique<SocketSyncService>(
            locator<RealtimeSyncService>(),
            std::make_unique<SyncServiceImpl>(locator<TokenSource>(), locator<HttpClient>()),
            locator<Clock>());
    });
    registry.registerLazySingleton<SyncCoordinator>([] {
        return std::make_unique<SyncCoordinatorImpl>(
            SyncCoordinatorImpl::Collaborators{.bus = locator<BusService>(),
                                               .account = locator<TokenSource>(),
                                               .selection = locator<CompanySelection>(),
                                               .database = locator<DatabaseService>(),
                                               .transport = locator<SyncService>(),
                                               .company = locator<CompanySync>(),
                                               .clock = locator<Clock>(),
                                               .series = &locator<DeviceSeries>()});
    });
    registry.registerLazySingleton<DeviceSeries>([] {
        return std::make_unique<DeviceSeries>(
            locator<DatabaseService>(),
            DeviceSeries::Collaborators{.backend = reach<BackendClient>()});
    });
    registerSyncTriggers();
    registry.registerLazySingleton<CouponService>([] {
        return std::make_unique<CouponServiceImpl>(locator<DatabaseService>(),
                                                   locator<CurrentUser>(), locator<Clock>());
    });
    // The sale's roads: order to invoice to payment, and the till's cart to its documents.
    registry.registerLazySingleton<InvoiceCheckout>([] {
        return std::make_unique<InvoiceCheckoutImpl>(
            locator<DatabaseService>(), locator<InvoiceService>(), locator<PaymentService>(),
            locator<CurrentContextService>(), locator<AccountingService>(), locator<TaxService>(),
            locator<Clock>());
    });
    registry.registerLazySingleton<TicketCheckout>([] {
        return std::make_unique<TicketCheckoutImpl>(
            TicketCheckoutImpl::Collaborators{.database = locator<DatabaseService>(),
                                              .invoices = locator<InvoiceService>(),
                                              .invoiceCheckout = locator<InvoiceCheckout>(),
                                              .tickets = locator<TicketService>(),
                                              .products = locator<ProductService>(),
                                              .stock = locator<ProductStock>(),
                                              .deliveries = locator<DeliveryService>(),
                                              .companies = locator<CompanyService>(),
                                              .context = locator<CurrentContextService>(),
                                              .accounting = locator<AccountingService>(),
                                              .taxes = locator<TaxService>(),
                                              .clock = locator<Clock>()});
    });
    registerCashState(registry);
    // Every page, report and PDF writes money with the company's symbol, which the onboarding
    // gives the context (a company without one: the context's default).
    display::setCurrencySource([] {
        if (!locator().isCreated<CurrentContextService>()) return QString();
        const CompanyContext* context = locator<CurrentContextService>().context();
        return context ? context->preferredCurrency.value_or(QString()) : QString();
    });
}

StartUpServices startUpServices() {
    return StartUpServices{
        .secureStorage = locator<SecureStorage>(),
        .database = locator<DatabaseService>(),
        .initializer = AppInitializer::Services{.auth = reach<AuthService>(),
                                                .permissions = reach<PermissionService>(),
                                                .context = reach<CurrentContextService>(),
                                                .companies = reach<CompanyService>(),
                                                .syncChangeDetector = reach<SyncChangeDetector>(),
                                                .syncCoordinator = reach<SyncCoordinator>(),
                                                .companyReset = reach<CompanyResetService>(),
                                                .connectivity = reach<ConnectivityWatcher>(),
                                                .stampDuty = reach<StampDutyService>(),
                                                .cash = reach<CashAppState>(),
                                                .database = reach<DatabaseService>()}};
}

}  // namespace kordavel
