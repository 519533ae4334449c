/*
 * Puts the coupon list and the coupon detail into pages whose content comes through a
 * ResponsiveLayoutBuilder. Each page hands one function to all three layouts; the list passes the
 * DeviceSize on to its view, the detail ignores it.
 */
#include "apps/core/coupons/coupon_pages.h"

#include "apps/core/coupons/coupon_detail_view.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QVBoxLayout>

namespace kordavel {

CouponsPage::CouponsPage(CouponScreens screens, CouponNavigation navigation, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("coupons_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Captured by copy, so the function does not depend on the constructor's parameters; the
    // copied CouponScreens still refers to the caller's services.
    const auto view = [screens, navigation](DeviceSize size) -> QWidget* {
        return new CouponsView(screens, navigation, size);
    };
    column->addWidget(new ResponsiveLayoutBuilder(view, view, view, this));
}

CouponDetailPage::CouponDetailPage(CouponScreens screens, CouponNavigation navigation,
                                   qint64 couponId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("coupon_detail_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto view = [screens, navigation, couponId](DeviceSize) -> QWidget* {
        return new CouponDetailView(screens, navigation, couponId);
    };
    column->addWidget(new ResponsiveLayoutBuilder(view, view, view, this));
}

}  // namespace kordavel
