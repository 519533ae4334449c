#pragma once

#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/management/coupon/coupon_models.h"

#include <QCoro/QCoroTask>

namespace kordavel {

// The company's marketplace coupons: their definitions, states and uses. Uses are written by
// synchronisation only and are linked to coupons and orders by server ids.
class CouponService {
  public:
    virtual ~CouponService() = default;

    // Every coupon with its uses, newest first.
    virtual QCoro::Task<QList<CouponModel>> list() = 0;
    virtual QCoro::Task<std::optional<CouponModel>> get(qint64 couponId) = 0;
    // Validates against the other coupons' codes and stores the draft in one transaction; the
    // coupon's id. Throws CouponValidationException for a draft to correct.
    virtual QCoro::Task<qint64> save(CouponDraft draft) = 0;
    // The number of rows changed.
    virtual QCoro::Task<qint64> setActive(qint64 couponId, bool active) = 0;
    // False, and nothing deleted, for a missing coupon or one that has ever been used.
    virtual QCoro::Task<bool> deleteCoupon(qint64 couponId) = 0;
    virtual QCoro::Task<CouponSummary> summary() = 0;
    // The coupon's uses, newest first; empty for a missing or never synchronised coupon.
    virtual QCoro::Task<QList<CouponRedemptionModel>> redemptions(qint64 couponId) = 0;
    // The catalogues a coupon may be limited to: those not archived, by name.
    virtual QCoro::Task<QList<ProductCatalogData>> catalogs() = 0;

    // The first rule the draft breaks, as its error code; none for a valid draft.
    static std::optional<QString> validate(const CouponDraft& draft,
                                           const QList<std::optional<QString>>& otherCodes);
    static CouponState stateOf(const CouponData& coupon, qint64 used, const QDateTime& at);
    // The figures of the coupons at `at`, and of the redeemed uses among `redemptions`.
    static CouponSummary summarize(const QList<CouponModel>& coupons,
                                   const QList<CouponRedemptionData>& redemptions,
                                   const QDateTime& at);
    // The longest code, in characters (code points).
    static constexpr int kMaxCodeLength = 40;
};

}  // namespace kordavel
