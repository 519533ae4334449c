/*
 * Stores coupons in the database and pairs them with the redemption rows that record their use.
 * The link between the two is the coupon's server id, so a coupon without one has no uses here.
 * Reads fetch the coupon rows, find their uses and count them by status; saving checks the draft
 * and writes it inside one transaction. Deleting starts from the same read and then looks at the
 * redemption table twice more, the last time in the delete statement itself.
 */
#include "core/services/management/coupon/coupon_service_impl.h"

#include "core/models/business/amount_bounds.h"

#include "core/helpers/clock/clock.h"
#include "core/services/auth/current_user.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace kordavel {

namespace {

// julianday turns the stored text into a point in time, so rows compare by moment and not by the
// spelling of their timestamps. The ID settles ties, which keeps the order stable.
const QString kCouponsNewestFirst =
    QStringLiteral("ORDER BY julianday(\"CreatedAt\") DESC, \"ID\" DESC");

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The columns the form decides; the author, the creation time and the server id stay as stored.
CouponCompanion draftColumns(const CouponDraft& draft) {
    CouponCompanion columns;
    // Trimming comes before the empty test, so a code of three spaces is stored as null, the same
    // as no code at all.
    columns.code = nonEmpty(draft.code.value_or(QString()).trimmed());
    columns.name = draft.name.trimmed();
    columns.description = nonEmpty(draft.description.trimmed());
    columns.percent = draft.percent;
    columns.scope = draft.allProducts ? QStringLiteral("all") : QStringLiteral("products");
    // A coupon for all products is stored with an empty list, even when the draft still holds
    // catalogues; otherwise the scope and the list would contradict each other.
    columns.productCatalogIDs =
        std::optional<QList<qint64>>(draft.allProducts ? QList<qint64>() : draft.catalogIds);
    columns.usageLimit = draft.usageLimit;
    columns.startsAt = draft.startsAt;
    columns.expiresAt = draft.expiresAt;
    columns.allowReuse = draft.allowReuse;
    columns.active = draft.active;
    columns.automatic = draft.automatic;
    columns.minAmount = draft.minAmount;
    return columns;
}

}  // namespace

// Counts the uses by status. Money and buyers come from redeemed uses alone, and a status outside
// the three falls through uncounted. Two redeemed uses of 5.00 and 3.00 by one buyer plus a
// pending one give redeemed 2, discount 8.00, buyers 1, pending 1.
CouponModel CouponServiceImpl::_withUsage(CouponData coupon,
                                          const QList<CouponRedemptionData>& uses) {
    CouponModel::Usage usage;
    QSet<QString> buyers;
    for (const CouponRedemptionData& use : uses) {
        if (use.status == QLatin1String("redeemed")) {
            ++usage.redeemed;
            usage.discountGranted += use.discountAmount.value_or(Decimal());
            // A use without a buyer key adds no buyer, though it still counts as redeemed.
            if (use.buyerKey) buyers.insert(*use.buyerKey);
        } else if (use.status == QLatin1String("pending")) {
            ++usage.pending;
        } else if (use.status == QLatin1String("reversed")) {
            ++usage.reversed;
        }
    }
    usage.buyers = int(buyers.size());
    return CouponModel(std::move(coupon), std::move(usage));
}

QCoro::Task<QList<CouponRedemptionData>> CouponServiceImpl::usesOf(const CouponData& coupon,
                                                                   SqlRunner& in) {
    if (!coupon.remoteID) co_return {};
    co_return co_await in.selectFrom(
        _database.database().couponRedemption(),
        QStringLiteral("WHERE \"Coupon_remote_ID\" = ? ORDER BY julianday(\"CreatedAt\") DESC, "
                       "\"ID\" DESC"),
        SqlRunner::makeArgs(*coupon.remoteID));
}

// Reads both tables whole and joins them in memory, which takes two queries however many coupons
// there are. Uses without a coupon id are dropped here.
QCoro::Task<QList<CouponModel>> CouponServiceImpl::list() {
    AppDatabase& db = _database.database();
    QList<CouponData> coupons = co_await db.selectFrom(db.coupon(), kCouponsNewestFirst);
    const QList<CouponRedemptionData> uses = co_await db.selectFrom(db.couponRedemption());
    QHash<QString, QList<CouponRedemptionData>> byCoupon;
    for (const CouponRedemptionData& use : uses)
        if (use.couponRemoteID) byCoupon[*use.couponRemoteID].append(use);
    QList<CouponModel> models;
    models.reserve(coupons.size());
    for (CouponData& coupon : coupons) {
        // Looked up before the coupon is moved into its model, because the remote id is read from
        // it.
        const QList<CouponRedemptionData> own =
            coupon.remoteID ? byCoupon.value(*coupon.remoteID) : QList<CouponRedemptionData>();
        models.append(_withUsage(std::move(coupon), own));
    }
    co_return models;
}

QCoro::Task<std::optional<CouponModel>> CouponServiceImpl::get(qint64 couponId) {
    AppDatabase& db = _database.database();
    QList<CouponData> rows = co_await db.selectFrom(db.coupon(), QStringLiteral("WHERE \"ID\" = ?"),
                                                    SqlRunner::makeArgs(couponId));
    if (rows.isEmpty()) co_return std::nullopt;
    const QList<CouponRedemptionData> uses = co_await usesOf(rows.first(), db);
    co_return _withUsage(std::move(rows.first()), uses);
}

// The percentage and the amount are checked before a transaction is opened; the remaining rules
// wait for saveIn, which has the other codes at hand.
QCoro::Task<qint64> CouponServiceImpl::save(CouponDraft draft) {
    bounds::requireQuantity(draft.percent, QStringLiteral("The percentage"));
    bounds::requireMoney(draft.minAmount, QStringLiteral("The minimum amount"));
    // The draft lives in this coroutine's frame, which stays suspended until the transaction is
    // over, so the lambda and saveIn may hold it by reference.
    const CouponDraft& given = draft;
    co_return co_await _database.database().transaction(
        [this, &given](Transaction& tx) { return saveIn(given, tx); });
}

QCoro::Task<qint64> CouponServiceImpl::saveIn(const CouponDraft& draft, Transaction& tx) {
    // Read and write in one transaction, so that two forms saved together cannot both take a
    // code.
    SqlRows others;
    // An edited coupon is left out of the comparison, or saving it with its code unchanged would
    // clash with itself.
    if (draft.id)
        others = co_await tx.select(
            QStringLiteral("SELECT \"Code\" AS code FROM \"Coupon\" WHERE \"ID\" != ?"), *draft.id);
    else
        others = co_await tx.select(QStringLiteral("SELECT \"Code\" AS code FROM \"Coupon\""));
    QList<std::optional<QString>> codes;
    codes.reserve(others.size());
    for (const SqlRow& row : others) {
        const QVariant code = row.value(QStringLiteral("code"));
        codes.append(code.isNull() ? std::nullopt : std::optional<QString>(code.toString()));
    }
    if (const std::optional<QString> error = validate(draft, codes))
        throw CouponValidationException(*error);

    AppDatabase& db = _database.database();
    CouponCompanion columns = draftColumns(draft);
    if (!draft.id) {
        columns.createdAt = _clock.now();
        columns.createdByUserId = _user.currentUserId();
        co_return co_await tx.insertInto(db.coupon(), std::move(columns));
    }
    const qint64 changed =
        co_await tx.updateWhere(db.coupon(), std::move(columns), QStringLiteral("\"ID\" = ?"),
                                SqlRunner::makeArgs(*draft.id));
    // The id matched nothing, for instance because the coupon was deleted while its form was open,
    // and returning the id would lose the edit unnoticed.
    if (changed == 0)
        throw AppException(QStringLiteral("Coupon with ID %1 not found.").arg(*draft.id));
    co_return *draft.id;
}

// Changes one column without passing through validate, so it also works on a coupon whose other
// fields no longer meet the rules. A missing coupon gives 0.
QCoro::Task<qint64> CouponServiceImpl::setActive(qint64 couponId, bool active) {
    co_return co_await _database.database().update(
        QStringLiteral("UPDATE \"Coupon\" SET \"Active\" = ? WHERE \"ID\" = ?"), active, couponId);
}

// Asks for a single row whatever its status, so it also finds uses whose status _withUsage does
// not count.
QCoro::Task<bool> CouponServiceImpl::_hasAnyUse(const CouponData& coupon) {
    if (!coupon.remoteID) co_return false;
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT 1 FROM \"CouponRedemption\" WHERE \"Coupon_remote_ID\" = ? LIMIT 1"),
        *coupon.remoteID);
    co_return !rows.isEmpty();
}

QCoro::Task<bool> CouponServiceImpl::deleteCoupon(qint64 couponId) {
    const std::optional<CouponModel> coupon = co_await get(couponId);
    if (!coupon) co_return false;
    if (coupon->used() + coupon->reversed() >= 1) co_return false;
    if (co_await _hasAnyUse(coupon->coupon())) co_return false;
    // The statement checks again: a redemption pulled since the checks above keeps the coupon.
    const qint64 deleted = co_await _database.database().remove(
        QStringLiteral("DELETE FROM \"Coupon\" WHERE \"ID\" = ? AND (\"Remote_ID\" IS NULL OR "
                       "NOT EXISTS (SELECT 1 FROM \"CouponRedemption\" AS r WHERE "
                       "r.\"Coupon_remote_ID\" = \"Coupon\".\"Remote_ID\"))"),
        couponId);
    co_return deleted > 0;
}

QCoro::Task<CouponSummary> CouponServiceImpl::summary() {
    const QList<CouponModel> coupons = co_await list();
    AppDatabase& db = _database.database();
    // Read on its own because list() leaves out the uses that match no coupon, whereas summarize
    // is given them all.
    const QList<CouponRedemptionData> uses = co_await db.selectFrom(db.couponRedemption());
    co_return summarize(coupons, uses, _clock.now().toLocalTime());
}

// Links the uses to the local orders they belong to. The orders are fetched with one query, and a
// use whose order is not found keeps a null order id.
QCoro::Task<QList<CouponRedemptionModel>> CouponServiceImpl::redemptions(qint64 couponId) {
    AppDatabase& db = _database.database();
    const QList<CouponData> coupons = co_await db.selectFrom(
        db.coupon(), QStringLiteral("WHERE \"ID\" = ?"), SqlRunner::makeArgs(couponId));
    if (coupons.isEmpty() || !coupons.first().remoteID) co_return {};
    QList<CouponRedemptionData> uses = co_await usesOf(coupons.first(), db);

    QSet<QString> remoteOrders;
    for (const CouponRedemptionData& use : uses)
        if (use.orderRemoteID) remoteOrders.insert(*use.orderRemoteID);
    struct LocalOrder {
        qint64 id;
        std::optional<QString> ref;
    };
    QHash<QString, LocalOrder> orders;
    if (!remoteOrders.isEmpty()) {
        QJsonArray ids;
        for (const QString& id : remoteOrders) ids.append(id);
        // json_each unpacks the one bound JSON text into rows, so the number of ids does not
        // change the statement or run into SQLite's limit on parameters.
        const SqlRows rows = co_await db.select(
            QStringLiteral("SELECT \"ID\" AS id, \"Remote_ID\" AS remote, \"Order_ref\" AS ref "
                           "FROM \"Order\" WHERE \"Remote_ID\" IN (SELECT value FROM "
                           "json_each(?))"),
            QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
        for (const SqlRow& row : rows) {
            const QVariant ref = row.value(QStringLiteral("ref"));
            // An empty reference becomes null here so that the fallback below can take over.
            orders.insert(row.value(QStringLiteral("remote")).toString(),
                          LocalOrder{row.value(QStringLiteral("id")).toLongLong(),
                                     ref.isNull() || ref.toString().isEmpty()
                                         ? std::nullopt
                                         : std::optional<QString>(ref.toString())});
        }
    }

    QList<CouponRedemptionModel> models;
    models.reserve(uses.size());
    for (CouponRedemptionData& use : uses) {
        std::optional<qint64> orderId;
        std::optional<QString> ref;
        if (use.orderRemoteID) {
            const auto found = orders.constFind(*use.orderRemoteID);
            if (found != orders.constEnd()) {
                orderId = found->id;
                ref = found->ref;
            }
        }
        // The local order's own reference wins; the store's reference stands in when the order is
        // unknown here or has none.
        if (!ref) ref = use.storeOrderRef;
        models.append(CouponRedemptionModel(std::move(use), orderId, std::move(ref)));
    }
    co_return models;
}

QCoro::Task<QList<ProductCatalogData>> CouponServiceImpl::catalogs() {
    AppDatabase& db = _database.database();
    // A null Archived counts as not archived.
    co_return co_await db.selectFrom(
        db.productCatalog(),
        QStringLiteral("WHERE IFNULL(\"Archived\", 0) = 0 ORDER BY \"Name\" ASC, \"ID\" ASC"));
}

}  // namespace kordavel
