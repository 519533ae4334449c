#pragma once

#include "core/components/seams/screen_seams.h"

namespace kordavel {

class BusService;
class CashAppState;
class Clock;
class CurrentContextService;
class DatabaseService;
class PartnerService;
class PermissionService;
class ProductService;
class OrderProgressService;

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
    OrderProgressService& orderProgress;

    // The registered services, with these seams.
    static ScreenServices fromLocator(ScreenSeams seams);
    // The registered clock, which the seams share with the services.
    static Clock& registeredClock();
};

}  // namespace kordavel
