/*
 * Builds two routes whose single path parameter is a reference, each opening a page that receives
 * this text from the matched state. They are returned one by one for the settings list to include.
 */
#include "apps/core/router/settings_company_routes.h"

#include "apps/core/router/app_router.h"
#include "apps/core/router/page_entry.h"
#include "apps/core/router/route_building.h"
#include "apps/core/settings/accountant_setting_page.h"
#include "apps/core/settings/seller_payments_page.h"

namespace kordavel {

using namespace routes;

// No identity is set, so the key includes the code and another code builds a fresh page.
Route linkAccountantRoute() {
    Route route = withReference(QStringLiteral("/link-accountant/:code"),
                                QStringLiteral("link_accountant"), QStringLiteral("code"));
    route.page = [](PageContext& c) -> QWidget* {
        return new LinkAccountantPage(c.services(), c.router(),
                                      c.state().param(QStringLiteral("code")));
    };
    return route;
}

// Both "?result=paid" and an empty "?result=" count as returned, since the query reader gives none
// only when the item is absent.
Route sellerPaymentRoute() {
    Route route = withReference(QStringLiteral("/payments/:paymentRef"),
                                QStringLiteral("seller_payment"), QStringLiteral("paymentRef"));
    route.page = [](PageContext& c) -> QWidget* {
        // Only the presence of "result" counts: the card form sent the user back.
        return new SellerPaymentPage(c.services(), c.router(),
                                     c.state().param(QStringLiteral("paymentRef")),
                                     c.state().query(QStringLiteral("result")).has_value());
    };
    return route;
}

}  // namespace kordavel
