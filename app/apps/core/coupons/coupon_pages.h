#pragma once

#include "apps/core/coupons/coupons_view.h"

#include <QWidget>

namespace kordavel {

// The coupon list for the window's width (the three layouts look the same).
class CouponsPage : public QWidget {
    Q_OBJECT
  public:
    CouponsPage(CouponScreens screens, CouponNavigation navigation, QWidget* parent = nullptr);
};

// One coupon's detail for the window's width.
class CouponDetailPage : public QWidget {
    Q_OBJECT
  public:
    CouponDetailPage(CouponScreens screens, CouponNavigation navigation, qint64 couponId,
                     QWidget* parent = nullptr);
};

}  // namespace kordavel
