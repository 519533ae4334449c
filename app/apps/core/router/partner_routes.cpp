#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

QList<Route> partnerRoutes() {
    Route partners = plain(QStringLiteral("/partner"), QStringLiteral("partners"));
    partners.children = {plain(QStringLiteral("/addpartner"), QStringLiteral("addpartner"))};
    return {partners, plain(QStringLiteral("/clients"), QStringLiteral("clients")),
            plain(QStringLiteral("/suppliers"), QStringLiteral("suppliers"))};
}

}  // namespace kordavel
