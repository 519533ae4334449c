/*
 * Derives what the coupon screens show from a stored row and its usage counts. Nothing is cached,
 * so each call recomputes, and unreadable stored data falls back to a plain default instead of
 * failing.
 */
#include "core/services/management/coupon/coupon_models.h"

#include "core/services/management/coupon/coupon_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace kordavel {

std::optional<qint64> CouponModel::remaining() const {
    if (!_coupon.usageLimit) return std::nullopt;
    const qint64 limit = *_coupon.usageLimit;
    // The upper bound is raised to 0 because `std::clamp` needs low ≤ high even for a negative
    // limit. A limit of 10 with 12 uses gives 0.
    return std::clamp<qint64>(limit - used(), 0, std::max<qint64>(limit, 0));
}

bool CouponModel::nearLimit() const {
    const std::optional<qint64> left = remaining();
    if (!left || *left <= 0) return false;
    const qint64 limit = *_coupon.usageLimit;
    // Adding 9 rounds the tenth up: a limit of 25 warns from 3 left, a limit of 5 from 1.
    const qint64 tenth = limit > 0 ? (limit + 9) / 10 : 0;
    return *left <= std::max<qint64>(1, tenth);
}

bool CouponModel::allProducts() const {
    // Any scope other than "products" counts as all products.
    return _coupon.scope != QLatin1String("products");
}

CouponState CouponModel::stateAt(const QDateTime& at) const {
    return CouponService::stateOf(_coupon, used(), at);
}

CouponState CouponModel::state() const {
    return stateAt(QDateTime::currentDateTime());
}

Decimal CouponRedemptionModel::discount() const {
    return _row.discountAmount.value_or(Decimal());
}

QList<QJsonObject> CouponRedemptionModel::history() const {
    if (!_row.history) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(_row.history->toUtf8(), &error);
    // Broken JSON, or JSON that is not a list, reads as no history.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
    QList<QJsonObject> steps;
    for (const QJsonValue& step : document.array()) {
        // A list holding anything but objects is not a history this screen can show.
        if (!step.isObject()) return {};
        steps.append(step.toObject());
    }
    return steps;
}

CouponRedemptionStatus CouponRedemptionModel::status() const {
    // A status name outside the enum reads as pending.
    return enumFromName<CouponRedemptionStatus>(_row.status)
        .value_or(CouponRedemptionStatus::pending);
}

}  // namespace kordavel
