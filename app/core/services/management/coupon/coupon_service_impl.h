/*
 * Declares the coupon service that works on the app's database. Private helpers find and count a
 * coupon's uses for the reads, while save hands its work to saveIn, which does its check and its
 * write in the transaction it is given.
 */
#pragma once

#include "core/services/management/coupon/coupon_service.h"

namespace kordavel {

class Clock;
class CurrentUser;
class DatabaseService;
class SqlRunner;
class Transaction;

class CouponServiceImpl : public CouponService {
  public:
    CouponServiceImpl(DatabaseService& database, CurrentUser& user, Clock& clock)
        : _database(database), _user(user), _clock(clock) {}

    QCoro::Task<QList<CouponModel>> list() override;
    QCoro::Task<std::optional<CouponModel>> get(qint64 couponId) override;
    QCoro::Task<qint64> save(CouponDraft draft) override;
    QCoro::Task<qint64> setActive(qint64 couponId, bool active) override;
    QCoro::Task<bool> deleteCoupon(qint64 couponId) override;
    QCoro::Task<CouponSummary> summary() override;
    QCoro::Task<QList<CouponRedemptionModel>> redemptions(qint64 couponId) override;
    QCoro::Task<QList<ProductCatalogData>> catalogs() override;

  private:
    static CouponModel _withUsage(CouponData coupon, const QList<CouponRedemptionData>& uses);
    QCoro::Task<bool> _hasAnyUse(const CouponData& coupon);
    QCoro::Task<QList<CouponRedemptionData>> usesOf(const CouponData& coupon, SqlRunner& in);
    QCoro::Task<qint64> saveIn(const CouponDraft& draft, Transaction& tx);

    // Held by reference: the three must outlive the service and the coroutines it has started.
    DatabaseService& _database;
    CurrentUser& _user;
    Clock& _clock;
};

}  // namespace kordavel
