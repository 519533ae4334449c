#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

QList<Route> stockRoutes() {
    Route stock = plain(QStringLiteral("/stock_transformations"),
                        QStringLiteral("stock_transformations_root"));
    stock.redirect = exactly(QStringLiteral("/stock_transformations"),
                             QStringLiteral("/stock_transformations/list"));
    stock.children = {plain(QStringLiteral("list"), QStringLiteral("stock_transformations")),
                      plain(QStringLiteral("new"), QStringLiteral("new_stock_transformation")),
                      plain(QStringLiteral("recipes"), QStringLiteral("stock_recipes")),
                      plain(QStringLiteral("status"), QStringLiteral("stock_status")),
                      plain(QStringLiteral("adjustments"), QStringLiteral("stock_adjustments"))};
    return {stock};
}

}  // namespace kordavel
