/*
 * Holds the coupon rules as functions of their arguments alone: checking a draft, deriving a state
 * and totalling the page figures. The moment is passed in, so that one summary judges all its
 * coupons at the same instant.
 */
#include "core/services/management/coupon/coupon_service.h"

#include <QSet>

namespace kordavel {

// Answers the first broken rule only, so the order of the checks decides which error the form
// shows. `otherCodes` must leave out the draft's own stored code, or an unchanged coupon would
// count as its own duplicate.
std::optional<QString> CouponService::validate(const CouponDraft& draft,
                                               const QList<std::optional<QString>>& otherCodes) {
    const QString code = draft.code.value_or(QString()).trimmed();
    // Characters as a reader counts them: an emoji or a letter outside the basic plane is one.
    const qsizetype length = code.toUcs4().size();
    if ((code.isEmpty() && !draft.automatic) || length > kMaxCodeLength)
        return QStringLiteral("COUPON_CODE_REQUIRED");
    if (draft.name.trimmed().isEmpty()) return QStringLiteral("COUPON_NAME_REQUIRED");
    // 0 is refused and 100 allowed.
    if (draft.percent <= Decimal() || draft.percent > Decimal(100))
        return QStringLiteral("COUPON_PERCENT_RANGE");
    if (!draft.allProducts && draft.catalogIds.isEmpty()) return QStringLiteral("COUPON_SCOPE");
    if (draft.usageLimit && *draft.usageLimit < 1) return QStringLiteral("COUPON_LIMIT");
    if (draft.minAmount && *draft.minAmount < Decimal())
        return QStringLiteral("COUPON_MIN_AMOUNT_RANGE");
    // Equal dates are refused too, as such a coupon would never be active.
    if (draft.startsAt && draft.expiresAt && !(*draft.expiresAt > *draft.startsAt))
        return QStringLiteral("COUPON_DATES");
    // Automatic coupons may lack a code, and several may do so without clashing. " Spring" and
    // "SPRING" do clash.
    if (!code.isEmpty()) {
        const QString lower = code.toLower();
        for (const std::optional<QString>& other : otherCodes)
            if (other && other->trimmed().toLower() == lower)
                return QStringLiteral("COUPON_CODE_DUPLICATE");
    }
    return std::nullopt;
}

CouponState CouponService::stateOf(const CouponData& coupon, qint64 used, const QDateTime& at) {
    // The first match wins: a switched-off coupon is inactive even when expired. The start moment
    // already counts as started, the expiry moment as expired.
    if (!coupon.active) return CouponState::inactive;
    if (coupon.expiresAt && !(at < *coupon.expiresAt)) return CouponState::expired;
    if (coupon.startsAt && at < *coupon.startsAt) return CouponState::scheduled;
    if (!coupon.usageLimit || used < *coupon.usageLimit) return CouponState::active;
    return CouponState::exhausted;
}

CouponSummary CouponService::summarize(const QList<CouponModel>& coupons,
                                       const QList<CouponRedemptionData>& redemptions,
                                       const QDateTime& at) {
    CouponSummary summary;
    summary.coupons = int(coupons.size());
    // Seeding each state with 0 keeps unused states in the map.
    for (const CouponState state : enumValues<CouponState>()) summary.byState.insert(state, 0);
    for (const CouponModel& coupon : coupons) {
        const CouponState state = coupon.stateAt(at);
        ++summary.byState[state];
        // Independent of the state, so an inactive coupon can be listed. None lands in both lists,
        // since an exhausted one has 0 left.
        if (coupon.nearLimit()) summary.nearLimit.append(coupon);
        if (state == CouponState::exhausted) summary.exhausted.append(coupon);
    }
    QSet<QString> buyers;
    for (const CouponRedemptionData& use : redemptions) {
        if (use.status != QLatin1String("redeemed")) continue;
        ++summary.redeemed;
        summary.discountGranted += use.discountAmount.value_or(Decimal());
        // Repeat buyers count once; a use without a buyer key still adds to the uses and the
        // discount.
        if (use.buyerKey) buyers.insert(*use.buyerKey);
    }
    summary.buyers = int(buyers.size());
    return summary;
}

}  // namespace kordavel
