#pragma once

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enum_support.h"
#include "core/services/database/db_definition/tables/coupon.g.h"
#include "core/services/database/db_definition/tables/coupon_redemption.g.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kordavel {

// Where a coupon stands at a given moment; never stored, always derived.
KORDAVEL_ENUM(CouponState, active, inactive, scheduled, expired, exhausted)

// What the marketplace reports of one use of a coupon.
KORDAVEL_ENUM(CouponRedemptionStatus, pending, redeemed, released, reversed)

// A coupon with the figures of its uses.
class CouponModel {
  public:
    struct Usage {
        int redeemed = 0;
        int pending = 0;
        int reversed = 0;
        Decimal discountGranted;
        int buyers = 0;
    };

    CouponModel(CouponData coupon, Usage usage)
        : _coupon(std::move(coupon)), _usage(std::move(usage)) {}

    const CouponData& coupon() const { return _coupon; }
    // Pending and redeemed uses: both hold a place under the usage limit.
    int used() const { return _usage.pending + _usage.redeemed; }
    int redeemed() const { return _usage.redeemed; }
    int pending() const { return _usage.pending; }
    int reversed() const { return _usage.reversed; }
    const Decimal& discountGranted() const { return _usage.discountGranted; }
    int buyers() const { return _usage.buyers; }

    const QString& name() const { return _coupon.name; }
    // None for an unlimited coupon; otherwise what is left of the limit, never below 0.
    std::optional<qint64> remaining() const;
    // A few uses are left: at most a tenth of the limit (rounded up), at least one.
    bool nearLimit() const;
    bool allProducts() const;
    CouponState stateAt(const QDateTime& at) const;
    CouponState state() const;

  private:
    CouponData _coupon;
    Usage _usage;
};

// One use of a coupon, with the local order it belongs to when that order is stored here.
class CouponRedemptionModel {
  public:
    CouponRedemptionModel(CouponRedemptionData row, std::optional<qint64> orderId,
                          std::optional<QString> orderRef)
        : _row(std::move(row)), _orderId(orderId), _orderRef(std::move(orderRef)) {}

    const CouponRedemptionData& row() const { return _row; }
    std::optional<qint64> orderId() const { return _orderId; }
    // The local order's reference, or the marketplace's own when there is none here.
    const std::optional<QString>& orderRef() const { return _orderRef; }

    Decimal discount() const;
    // The recorded steps of the use; empty when there are none or they cannot be read.
    QList<QJsonObject> history() const;
    CouponRedemptionStatus status() const;

  private:
    CouponRedemptionData _row;
    std::optional<qint64> _orderId;
    std::optional<QString> _orderRef;
};

// The figures of the coupons page over every coupon.
struct CouponSummary {
    int coupons = 0;
    // Every state is present, 0 when no coupon is in it.
    QMap<CouponState, int> byState;
    int redeemed = 0;
    Decimal discountGranted;
    int buyers = 0;
    QList<CouponModel> nearLimit;
    QList<CouponModel> exhausted;
};

// What the coupon form hands in.
struct CouponDraft {
    std::optional<qint64> id;
    std::optional<QString> code;
    QString name;
    QString description;
    Decimal percent;
    bool allProducts = true;
    QList<qint64> catalogIds;
    std::optional<qint64> usageLimit;
    std::optional<QDateTime> startsAt;
    std::optional<QDateTime> expiresAt;
    bool allowReuse = false;
    bool active = true;
    bool automatic = false;
    std::optional<Decimal> minAmount;
};

// A draft the form must correct; the code names the text "coupon.err.<code>". Its detail, for
// the log, is "CouponValidationException: <code>".
class CouponValidationException : public AppException {
  public:
    explicit CouponValidationException(QString code)
        : AppException(QStringLiteral("coupon.err.") + code, {},
                       QStringLiteral("CouponValidationException: ") + code),
          _code(std::move(code)) {}
    const QString& code() const { return _code; }

  private:
    QString _code;
};

}  // namespace kordavel
