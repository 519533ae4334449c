#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

// The cash administration's pages under "/financials".
QList<Route> cashFinancialRoutes() {
    return {named(QStringLiteral("cash_dashboard")), named(QStringLiteral("cash_journal")),
            named(QStringLiteral("cash_history"))};
}

}  // namespace kordavel
