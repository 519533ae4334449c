#pragma once

#include "core/components/seams/screen_seams.h"

namespace kordavel {

class AuthService;
class BusinessProfileProvider;
class AccountingService;
class BusService;
class CompanyService;
class CashAppState;
class Clock;
class CurrentContextService;
class DatabaseService;
class GlobalSearchService;
class NotificationService;
class PartnerService;
class PermissionService;
class ProductService;
class SyncCoordinator;
class InvoiceService;
class QuoteService;
class DeliveryService;
class TaxService;
class PaymentService;
class InvoiceCheckout;
class CancellationService;
class FilesService;
class ResourcesService;
class TamsiraCategoryService;
class TillSale;
class OrderProgressService;
class StockAdjustmentService;
class StockTransformationService;
class ProductStock;
class TicketService;
class WorkingCapitalService;
class CouponService;
class HttpClient;
class CashOnDelivery;
class CarrierRules;
class StockMoveService;
class StampDutyService;
class CompanyAccountantService;
class SellerPaymentService;
class CompanyResetService;
class CompanySync;

// Everything the screens use, by reference, resolved once: the services (from the locator: this
// is the only place under apps/ that asks it) and the platform's seams. Pages and their state
// holders take what they need from here as references and never look anything up.
struct ScreenServices {
    BusService& bus;
    DatabaseService& database;
    PermissionService& permissions;
    CurrentContextService& context;
    CashAppState& cash;
    ProductService& products;
    PartnerService& partners;
    ScreenSeams seams;
    AuthService& auth;
    CompanyService& companies;
    BusinessProfileProvider& businessProfile;
    GlobalSearchService& search;
    NotificationService& notifications;
    SyncCoordinator& sync;
    InvoiceService& invoices;
    QuoteService& quotes;
    DeliveryService& deliveries;
    TaxService& taxes;
    PaymentService& payments;
    InvoiceCheckout& invoiceCheckout;
    CancellationService& cancellation;
    FilesService& files;
    ResourcesService& resources;
    TamsiraCategoryService& tamsiraCategories;
    TillSale& tillSale;
    AccountingService& accounting;
    OrderProgressService& orderProgress;
    StockTransformationService& stockTransformations;
    StockAdjustmentService& stockAdjustments;
    ProductStock& productStock;
    WorkingCapitalService& workingCapital;
    TicketService& tickets;
    CouponService& coupons;
    // The delivery screens': the HTTP client of the carriers and the map, the cash collected on
    // delivery, the carriers' rules and stock moves (the stock primitives are `productStock`).
    HttpClient& http;
    CashOnDelivery& cashOnDelivery;
    CarrierRules& carrierRules;
    StockMoveService& stockMoves;
    // The settings' stamp-duty versions.
    StampDutyService& stampDuty;
    // The settings screens': accountant links and the identity file, the maker's payment
    // requests, the company reset and the company's own push.
    CompanyAccountantService& accountant;
    SellerPaymentService& sellerPayments;
    CompanyResetService& companyReset;
    CompanySync& companySync;

    // The registered services, with these seams.
    static ScreenServices fromLocator(ScreenSeams seams);
    // The registered clock, which the seams share with the services.
    static Clock& registeredClock();
};

}  // namespace kordavel
