#pragma once

#include "core/components/seams/screen_seams.h"

namespace kordavel {

class AccountingService;
class AuthService;
class BusService;
class BusinessProfileProvider;
class CompanyService;
class CashAppState;
class Clock;
class CurrentContextService;
class DatabaseService;
class PartnerService;
class PermissionService;
class ProductService;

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
    AccountingService& accounting;
    CompanyService& companies;
    AuthService& auth;
    BusinessProfileProvider& businessProfile;

    // The registered services, with these seams.
    static ScreenServices fromLocator(ScreenSeams seams);
    // The registered clock, which the seams share with the services.
    static Clock& registeredClock();
};

}  // namespace kordavel
