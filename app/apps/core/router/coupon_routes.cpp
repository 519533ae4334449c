#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

QList<Route> couponRoutes() {
    Route coupons = plain(QStringLiteral("/coupons"), QStringLiteral("coupons"));
    coupons.children = {withId(QStringLiteral(":couponId"), QStringLiteral("coupon_detail"),
                               QStringLiteral("couponId"))};
    return {coupons};
}

}  // namespace kordavel
