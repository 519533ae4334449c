// The records of coupons (both ways) and of their redemptions (pulled only: the back end records
// them). The back end's times are UTC.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/coupon.g.h"
#include "core/services/database/db_definition/tables/coupon_redemption.g.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kordavel {

std::optional<QDateTime> serverUtcToLocal(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    const QString text = zone.match(*value).hasMatch() ? *value : *value + QLatin1Char('Z');
    const std::optional<QDateTime> parsed = sync_wire::parseDateTime(text);
    if (!parsed) return std::nullopt;
    return parsed->toLocalTime();
}

namespace {

namespace doc_tables = doc_sync::tables;

OrderedJson couponUtc(const std::optional<QDateTime>& value) {
    if (!value) return OrderedJson();
    return OrderedJson(sync_wire::dateTimeText(value->toUTC()));
}

std::optional<QDateTime> pulledCouponTime(const PulledRecord& record, const QString& key) {
    const std::optional<QString> text = record.text(key);
    if (!text || text->isEmpty()) return std::nullopt;
    const std::optional<QDateTime> local = serverUtcToLocal(text);
    if (!local) record.fail(key, QStringLiteral("is not a date-time: \"%1\"").arg(text->left(40)));
    return local;
}

// A coupon for some products waits for their catalogues' server ids: sent without them it would
// apply to none of them on the marketplace.
std::optional<OrderedJson> couponToWire(SqlSession& s, const CouponData& row) {
    const QList<qint64> listed = row.productCatalogIDs.value_or(QList<qint64>());
    if (row.scope == QLatin1String("products"))
        for (const qint64 catalogue : listed)
            if (SyncFkHelpers::parentLink(s, doc_tables::productCatalog, catalogue).pending)
                return std::nullopt;
    const QList<qint64> catalogues = doc_sync::serverIdsOf(s, doc_tables::productCatalog, listed);
    OrderedJson r = OrderedJson::object();
    sync_wire::putId(r, row.remoteID);
    r.insert("code", sync_wire::text(row.code));
    r.insert("name", row.name);
    r.insert("description", sync_wire::text(row.description));
    r.insert("percent", sync_wire::decimal(row.percent));
    r.insert("scope", row.scope);
    r.insert("product_catalog_ids", sync_wire::idList(catalogues));
    r.insert("usage_limit", row.usageLimit ? OrderedJson(*row.usageLimit) : OrderedJson());
    r.insert("starts_at", couponUtc(row.startsAt));
    r.insert("expires_at", couponUtc(row.expiresAt));
    r.insert("allow_reuse", row.allowReuse);
    r.insert("active", row.active);
    r.insert("automatic", row.automatic);
    r.insert("min_amount", sync_wire::decimal(row.minAmount));
    r.insert("created_at", couponUtc(row.createdAt));
    r.insert("created_by_user_id", sync_wire::text(row.createdByUserId));
    return r;
}

void applyPulledCoupon(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("coupon", json);
    CouponCompanion row;
    row.productCatalogIDs = std::optional<QList<qint64>>(doc_sync::localIdsOf(
        s, doc_tables::productCatalog, record.serverIds("product_catalog_ids")));
    row.remoteID = std::optional<QString>(record.remoteId());
    row.code = record.text("code");
    row.name = record.textOrEmpty("name");
    row.description = record.text("description");
    row.percent = record.lenientDecimal("percent").value_or(Decimal(0));
    row.scope = record.text("scope").value_or(QStringLiteral("all"));
    row.usageLimit = record.integer("usage_limit");
    row.startsAt = pulledCouponTime(record, "starts_at");
    row.expiresAt = pulledCouponTime(record, "expires_at");
    row.allowReuse = record.flag("allow_reuse").value_or(false);
    row.active = record.flag("active").value_or(true);
    row.automatic = record.flag("automatic").value_or(false);
    row.minAmount = record.decimal("min_amount");
    row.createdAt = pulledCouponTime(record, "created_at").value_or(QDateTime::currentDateTime());
    row.createdByUserId = record.text("created_by_user_id");
    upsertPulled(s, syncSchemaOf<Coupon>(), row, record.remoteId());
}

// A server id kept as the back end's, not turned into a local id.
std::optional<QString> keptServerId(const PulledRecord& record, const QString& key) {
    const std::optional<qint64> id = record.serverId(key);
    if (!id) return std::nullopt;
    return QString::number(*id);
}

// Structured values are kept as their compact JSON text.
std::optional<QString> keptJson(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    QJsonArray wrapped{value};
    const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

void applyPulledCouponRedemption(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record("coupon_redemption", json);
    CouponRedemptionCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.couponRemoteID = keptServerId(record, "coupon_id");
    row.orderRemoteID = keptServerId(record, "order_id");
    row.code = record.text("code");
    row.percent = record.lenientDecimal("percent");
    row.buyerKey = record.text("buyer_key");
    row.buyerLabel = record.text("buyer_label");
    row.checkoutReference = record.text("checkout_reference");
    row.storeOrderRef = record.text("store_order_ref");
    row.storeSubtotal = record.lenientDecimal("store_subtotal");
    row.eligibleSubtotal = record.lenientDecimal("eligible_subtotal");
    row.discountAmount = record.lenientDecimal("discount_amount");
    row.lines = keptJson(json, "lines");
    row.status = record.text("status").value_or(QStringLiteral("pending"));
    row.reason = record.text("reason");
    row.history = keptJson(json, "history");
    row.createdAt = pulledCouponTime(record, "created_at");
    row.redeemedAt = pulledCouponTime(record, "redeemed_at");
    row.updatedAt = pulledCouponTime(record, "updated_at");
    upsertPulled(s, syncSchemaOf<CouponRedemption>(), row, record.remoteId());
}

}  // namespace

const SyncTableConfig& couponSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<Coupon>(
            "coupon", [](AppDatabase& db) -> const TableInfo& { return db.coupon(); });
        typed.toWire = [](SqlSession& s, const CouponData& row) -> std::optional<OrderedJson> {
            return couponToWire(s, row);
        };
        typed.applyPulled = applyPulledCoupon;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

// No outbox trigger queues a redemption, so neither push operation is ever reached.
const SyncTableConfig& couponRedemptionSyncConfig() {
    static const SyncTableConfig config = [] {
        auto typed = standardSyncSlots<CouponRedemption>(
            "coupon_redemption",
            [](AppDatabase& db) -> const TableInfo& { return db.couponRedemption(); });
        typed.setRemoteId = [](SqlSession&, const CouponRedemptionData&, const QString&) {};
        typed.toWire = [](SqlSession&, const CouponRedemptionData&) -> std::optional<OrderedJson> {
            return OrderedJson::object();
        };
        typed.applyPulled = applyPulledCouponRedemption;
        return eraseRowType(std::move(typed));
    }();
    return config;
}

}  // namespace kordavel
