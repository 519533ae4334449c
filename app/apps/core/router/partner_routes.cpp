/*
 * Declares the partner area's routes: three top-level lists, with the add form as a child of the
 * first. The lists share one page builder and differ only in the partner type it captures, no type
 * standing for all partners. Each page works on the partner provider obtained through the router.
 */
#include "apps/core/partners/form/add_partner_page.h"
#include "apps/core/partners/list/partner_list_page.h"
#include "apps/core/partners/state/partner_provider.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

namespace {

// The partner list of one type, or of all partners; its holder lives with the page entry and
// the partner state with the router.
Route::PageBuilder partnerListPage(std::optional<PartnerType> type) {
    // The type is captured by value because the builder outlives this call.
    return [type](PageContext& context) -> QWidget* {
        PartnerProvider& provider = partnerProvider(context.router(), context.services());
        auto& holder = context.holder<PartnerListHolder>(
            [&] { return new PartnerListHolder(provider, type); });
        return new PartnerListPage(holder, provider, context.services(), navigationOf(context));
    };
}

}  // namespace

QList<Route> partnerRoutes() {
    // The coming-soon page that plain installs is replaced by the assignment below.
    Route partners = plain(QStringLiteral("/partner"), QStringLiteral("partners"));
    partners.page = partnerListPage(std::nullopt);
    Route add = plain(QStringLiteral("/addpartner"), QStringLiteral("addpartner"));
    add.page = [](PageContext& context) -> QWidget* {
        PartnerProvider& provider = partnerProvider(context.router(), context.services());
        return new AddPartnerPage(provider, context.services(), navigationOf(context));
    };
    // The list takes a copy, so add must be complete by now. Joined by joinRoutePath, "/partner"
    // and "/addpartner" give "/partner/addpartner".
    partners.children = {add};
    Route clients = plain(QStringLiteral("/clients"), QStringLiteral("clients"));
    clients.page = partnerListPage(PartnerType::customer);
    Route suppliers = plain(QStringLiteral("/suppliers"), QStringLiteral("suppliers"));
    suppliers.page = partnerListPage(PartnerType::provider);
    return {partners, clients, suppliers};
}

}  // namespace kordavel
