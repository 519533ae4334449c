/*
 * Lists the till's routes (main page, transfer, takeover, close and back to admin) and marks each
 * of them as outside the shell. The main page gets its state from a holder kept through the page
 * context; the others are built straight from the services and the router.
 */
#include "apps/core/cash/till/till_back_to_admin.h"
#include "apps/core/cash/till/till_page.h"
#include "apps/core/cash/till/till_session_pages.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

QList<Route> tillRoutes() {
    QList<Route> list{
        {.pattern = QStringLiteral("/till"),
         .page = [](PageContext& c) -> QWidget* {
             auto& holder = c.holder<TillHolder>([&] { return new TillHolder(c.services()); });
             return new TillPage(holder, c.services(), c.router());
         }},
        {.pattern = QStringLiteral("/till/transfer"),
         .page = [](PageContext& c) -> QWidget* {
             return new TransferPage(c.services(), c.router());
         }},
        {.pattern = QStringLiteral("/till/takeover"),
         .page = [](PageContext& c) -> QWidget* {
             // The id is taken from the route's query, so "/till/takeover?id=7" hands "7" to the
             // page; it is passed on here without any check.
             return new TakeoverPage(c.services(), c.router(),
                                     c.state().query(QStringLiteral("id")));
         }},
        {.pattern = QStringLiteral("/till/close"),
         .page = [](PageContext& c) -> QWidget* {
             return new ClosePage(c.services(), c.router());
         }},
        {.pattern = QStringLiteral("/till/admin"),
         .page = [](PageContext& c) { return backToAdminPage(c.services(), c.router()); }},
    };
    // Setting the flag in one loop covers a route added to the list later. The loop variable must
    // stay a reference, since a copy would lose the flag.
    for (Route& route : list) route.outsideShell = true;
    return list;
}

}  // namespace kordavel
