#include "apps/core/cash/till/till_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

QList<Route> tillRoutes() {
    QList<Route> list;
    for (const char* path :
         {"/till", "/till/transfer", "/till/takeover", "/till/close", "/till/admin"}) {
        Route route{.pattern = QString::fromLatin1(path),
                    .page = comingSoon(QString::fromLatin1(path).mid(1).replace(u'/', u'_'))};
        route.outsideShell = true;
        list.append(route);
    }
    list[0].page = [](PageContext& c) -> QWidget* {
        return new TillPage(c.services(), c.router());
    };
    list[4].page = [](PageContext& c) { return backToAdminPage(c.services(), c.router()); };
    return list;
}

}  // namespace kordavel
