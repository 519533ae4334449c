#include "apps/core/screen_services/screen_services.h"

#include "core/helpers/clock/clock.h"
#include "core/locator/locator_imp.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/database/database_service.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/stock_move/order_progress.h"
#include "core/services/permissions/permission_service.h"

namespace kordavel {

ScreenServices ScreenServices::fromLocator(ScreenSeams seams) {
    return ScreenServices{
        .bus = locator<BusService>(),
        .database = locator<DatabaseService>(),
        .permissions = locator<PermissionService>(),
        .context = locator<CurrentContextService>(),
        .cash = locator<CashAppState>(),
        .products = locator<ProductService>(),
        .partners = locator<PartnerService>(),
        .seams = seams,
        .orderProgress = locator<OrderProgressService>(),
    };
}

Clock& ScreenServices::registeredClock() {
    return locator<Clock>();
}

}  // namespace kordavel
