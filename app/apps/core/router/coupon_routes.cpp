/*
 * Builds the "/coupons" list and its ":couponId" detail as a child route. Both pages get the same
 * two bundles, made afresh at each build: the screens' services with the time picker, and a set of
 * navigation callbacks over the router. The pages therefore move about through these callbacks.
 */
#include "apps/core/coupons/coupon_pages.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"

#include <QPointer>

namespace kordavel {

using namespace routes;

namespace {

CouponNavigation couponNavigation(AppRouter& router) {
    // Each callback holds its own copy of the guard and does nothing once the router is gone, so a
    // page may keep them freely.
    QPointer<AppRouter> guard(&router);
    return {.openCoupon =
                [guard](qint64 id) {
                    if (!guard) return;
                    // The push takes a location, not a name, so the address is worked out first:
                    // id 42 becomes the parameter "42". When no location comes back, nothing is
                    // pushed.
                    if (const std::optional<QUrl> at =
                            guard->locationFor(QStringLiteral("coupon_detail"),
                                               {{QStringLiteral("couponId"), QString::number(id)}}))
                        guard->push(at->toString());
                },
            .openOrder =
                [guard](qint64 id) {
                    if (guard)
                        guard->goNamed(QStringLiteral("order_edit"),
                                       {{QStringLiteral("orderId"), QString::number(id)}});
                },
            .back =
                [guard] {
                    if (!guard) return;
                    // With nothing beneath to pop, back goes to the coupon list by name instead of
                    // leaving the user stuck.
                    if (guard->canPop())
                        guard->pop();
                    else
                        guard->goNamed(QStringLiteral("coupons"));
                },
            .home =
                [guard] {
                    if (guard) guard->goNamed(QStringLiteral("dashboard"));
                }};
}

CouponScreens couponScreens(PageContext& context) {
    return {context.services(), QtTimePicker::instance()};
}

}  // namespace

QList<Route> couponRoutes() {
    Route coupons = plain(QStringLiteral("/coupons"), QStringLiteral("coupons"));
    coupons.page = [](PageContext& context) -> QWidget* {
        return new CouponsPage(couponScreens(context), couponNavigation(context.router()));
    };
    // An id that is not a number shows the not-found page, as for every route with an id.
    Route detail = withId(QStringLiteral(":couponId"), QStringLiteral("coupon_detail"),
                          QStringLiteral("couponId"));
    // Coupons 7 and 8 give "coupon_7" and "coupon_8", so each has its own page entry and holders.
    detail.identity = [](const RouteState& state) {
        return QStringLiteral("coupon_") + state.param(QStringLiteral("couponId"));
    };
    detail.page = [](PageContext& context) -> QWidget* {
        const qint64 id = context.state().intParam(QStringLiteral("couponId")).value_or(0);
        return new CouponDetailPage(couponScreens(context), couponNavigation(context.router()), id);
    };
    // The child is copied into the list, so its identity and page must be set before this line.
    coupons.children = {detail};
    return {coupons};
}

}  // namespace kordavel
