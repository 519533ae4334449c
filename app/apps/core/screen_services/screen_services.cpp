/*
 * Gathers the registered services into one ScreenServices value, so that code which receives it
 * needs no lookup of its own. fromLocator() asks the locator once for each service and adds the
 * caller's seams. registeredClock() is a lookup apart, because the clock is not a member of the
 * struct. The services are held as references, which cannot be empty or filled in later, so they
 * must be obtainable from the locator when fromLocator() is called.
 */
#include "apps/core/screen_services/screen_services.h"

#include "core/helpers/clock/clock.h"
#include "core/locator/locator_imp.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/accountant/seller_payment_service.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/database/database_service.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/coupon/coupon_service.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/file/files_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/payment/payment_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/management/search/global_search_service.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "core/services/management/stock_move/order_progress.h"
#include "core/services/management/stock_move/stock_move_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "core/services/management/tax_service/tax_service.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/management/till/till_sale.h"
#include "core/services/management/treasury/working_capital_service.h"
#include "core/services/notification/notification_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/company_reset_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "core/services/tamsira/tamsira_category_service.h"

namespace kordavel {

ScreenServices ScreenServices::fromLocator(ScreenSeams seams) {
    // The value can be copied, and a copy refers to the same service objects. It owns none of
    // them, so they must outlive it and whatever keeps a reference taken from it. It cannot be
    // assigned to, because a reference cannot be made to refer to another object.
    return ScreenServices{
        .bus = locator<BusService>(),
        .database = locator<DatabaseService>(),
        .permissions = locator<PermissionService>(),
        .context = locator<CurrentContextService>(),
        .cash = locator<CashAppState>(),
        .products = locator<ProductService>(),
        .partners = locator<PartnerService>(),
        .seams = seams,
        .auth = locator<AuthService>(),
        .companies = locator<CompanyService>(),
        .businessProfile = locator<BusinessProfileProvider>(),
        .search = locator<GlobalSearchService>(),
        .notifications = locator<NotificationService>(),
        .sync = locator<SyncCoordinator>(),
        .invoices = locator<InvoiceService>(),
        .quotes = locator<QuoteService>(),
        .deliveries = locator<DeliveryService>(),
        .taxes = locator<TaxService>(),
        .payments = locator<PaymentService>(),
        .invoiceCheckout = locator<InvoiceCheckout>(),
        .cancellation = locator<CancellationService>(),
        .files = locator<FilesService>(),
        .resources = locator<ResourcesService>(),
        .tamsiraCategories = locator<TamsiraCategoryService>(),
        .tillSale = locator<TillSale>(),
        .accounting = locator<AccountingService>(),
        .orderProgress = locator<OrderProgressService>(),
        .stockTransformations = locator<StockTransformationService>(),
        .stockAdjustments = locator<StockAdjustmentService>(),
        .productStock = locator<ProductStock>(),
        .workingCapital = locator<WorkingCapitalService>(),
        .tickets = locator<TicketService>(),
        .coupons = locator<CouponService>(),
        .http = locator<HttpClient>(),
        .cashOnDelivery = locator<CashOnDelivery>(),
        .carrierRules = locator<CarrierRules>(),
        .stockMoves = locator<StockMoveService>(),
        .stampDuty = locator<StampDutyService>(),
        .accountant = locator<CompanyAccountantService>(),
        .sellerPayments = locator<SellerPaymentService>(),
        .companyReset = locator<CompanyResetService>(),
        .companySync = locator<CompanySync>(),
    };
}

// Being static, it can be called before a ScreenServices exists, for example to build the seams
// that fromLocator() takes. The caller gets a reference to the locator's clock and does not own
// it.
Clock& ScreenServices::registeredClock() {
    return locator<Clock>();
}

}  // namespace kordavel
