// The records of coupons (both ways) and of their redemptions (pulled only: the back end records
// them). The back end's times are UTC.

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/coupon.g.h"
#include "core/services/database/db_definition/tables/coupon_redemption.g.h"
#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_support.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kordavel {

// Reads a back end time as UTC unless it names its own zone, then gives the same moment in the
// device's zone. Missing, empty and unreadable text all give none, so a caller cannot tell them
// apart.
std::optional<QDateTime> serverUtcToLocal(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return std::nullopt;
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    // A time without a zone would otherwise be taken as local and be wrong by the device's offset.
    // "2024-05-01T10:00:00" gains a Z, while endings such as "+02:00" or "+0200" are left alone;
    // on a device two hours ahead of UTC, the first becomes 12:00.
    const QString text = zone.match(*value).hasMatch() ? *value : *value + QLatin1Char('Z');
    const std::optional<QDateTime> parsed = sync_wire::parseDateTime(text);
    if (!parsed) return std::nullopt;
    return parsed->toLocalTime();
}

namespace {

namespace doc_tables = doc_sync::tables;
using namespace wire_field;

// An ordinary date-time field with the UTC mark set, so that the coupon times in both tables below
// are handled alike.
WireField couponTime(const QString& key, const QString& column) {
    WireField field = dateTime(key, column);
    field.utc = true;
    return field;
}

// A coupon for some products waits for their catalogues' server ids: sent without them it would
// apply to none of them on the marketplace.
bool couponWaitsForCatalogues(SqlSession& s, const SqlRow& row) {
    // The scope is tested first: a coupon for everything does not wait, even if its row still
    // lists catalogues from an earlier scope.
    if (row.value(QStringLiteral("Scope")).toString() != QLatin1String("products")) return false;
    const SqlValue listed = row.value(QStringLiteral("ProductCatalog_IDs"));
    if (listed.isNull()) return false;
    // One pending catalogue is enough to hold the coupon. With catalogues 4 and 9 listed and only
    // 9 lacking its server id, the whole coupon waits, because sending just 4 would narrow what it
    // applies to. An empty list has nothing to wait for.
    for (const qint64 catalogue : ListIDsConverter().fromSql(listed.toString()))
        if (SyncFkHelpers::parentLink(s, doc_tables::productCatalog, catalogue).pending)
            return true;
    return false;
}

// The fallbacks decide what a sparse record means: no scope applies to all, a coupon is active
// unless told otherwise, and it is neither reusable nor automatic. The usage limit, the minimum
// amount and the start and end times name no fallback here. The waits hook is needed beside the
// catalogue field because it looks at the scope as well as the ids.
const WireTable& couponTable() {
    static const WireTable table{
        .syncKey = "coupon",
        .sqlTable = "Coupon",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.coupon(); },
        .fields = {text("code", "Code"),
                   text("name", "Name", WireRead::Strict, QString("")),
                   text("description", "Description"),
                   // A percent that is no decimal reads as none.
                   decimal("percent", "Percent", WireRead::Lenient, QStringLiteral("0")),
                   text("scope", "Scope", WireRead::Strict, QStringLiteral("all")),
                   references("product_catalog_ids", "ProductCatalog_IDs",
                              doc_tables::productCatalog),
                   {.key = "usage_limit", .column = "UsageLimit", .kind = WireKind::Integer},
                   couponTime("starts_at", "StartsAt"),
                   couponTime("expires_at", "ExpiresAt"),
                   flag("allow_reuse", "AllowReuse", WireRead::Strict, 0),
                   flag("active", "Active", WireRead::Strict, 1),
                   flag("automatic", "Automatic", WireRead::Strict, 0),
                   decimal("min_amount", "MinAmount"),
                   [] {
                       // The mark is set on a copy of the field inside a lambda called at once,
                       // because couponTime takes no argument for it. A coupon that arrives
                       // without a creation time gets the current one.
                       WireField created = couponTime("created_at", "CreatedAt");
                       created.nowWhenMissing = true;
                       return created;
                   }(),
                   text("created_by_user_id", "CreatedByUserId")},
        .waits = couponWaitsForCatalogues};
    return table;
}

// A server id kept as the back end's, not turned into a local id.
WireField keptServerId(const QString& key, const QString& column) {
    // Only the pull direction is given, which suits a table that is not pushed. The key is
    // captured by value because the lambda lives on in the static table after this call has
    // returned. An id of 512 is stored as the text "512", and a missing one as null.
    return {.key = key,
            .column = column,
            .kind = WireKind::Custom,
            .fromWire = [key](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
                const std::optional<qint64> id = record.serverId(key);
                if (!id) return SqlValue();
                return SqlValue(QString::number(*id));
            }};
}

// Structured values are kept as their compact JSON text.
WireField keptJson(const QString& key, const QString& column) {
    return {.key = key,
            .column = column,
            .kind = WireKind::Custom,
            .fromWire = [key](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
                const QJsonValue value = record.json().value(key);
                // An explicit null and a missing key are both stored as null, not as the text
                // "null".
                if (value.isNull() || value.isUndefined()) return SqlValue();
                if (value.isObject())
                    return SqlValue(QString::fromUtf8(
                        QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
                if (value.isArray())
                    return SqlValue(QString::fromUtf8(
                        QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
                // QJsonDocument holds only an object or an array at its top level, so a plain
                // value is wrapped in an array of one and the two brackets are cut off again. For
                // true, the text "[true]" has 6 bytes, and the 4 from position 1 are kept. A
                // string keeps its quotes, so what is stored is still valid JSON.
                QJsonArray wrapped{value};
                const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
                return SqlValue(QString::fromUtf8(text.mid(1, text.size() - 2)));
            }};
}

// Pulled only: the back end records them. Its decimals that do not read are kept as none.
const WireTable& couponRedemptionTable() {
    // The coupon and the order are kept by their server ids, so a redemption can be stored even
    // when neither is on this device. A record without a status counts as pending.
    static const WireTable table{
        .syncKey = "coupon_redemption",
        .sqlTable = "CouponRedemption",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.couponRedemption(); },
        .fields = {keptServerId("coupon_id", "Coupon_remote_ID"),
                   keptServerId("order_id", "Order_remote_ID"), text("code", "Code"),
                   decimal("percent", "Percent", WireRead::Lenient), text("buyer_key", "BuyerKey"),
                   text("buyer_label", "BuyerLabel"),
                   text("checkout_reference", "CheckoutReference"),
                   text("store_order_ref", "StoreOrderRef"),
                   decimal("store_subtotal", "StoreSubtotal", WireRead::Lenient),
                   decimal("eligible_subtotal", "EligibleSubtotal", WireRead::Lenient),
                   decimal("discount_amount", "DiscountAmount", WireRead::Lenient),
                   keptJson("lines", "Lines"),
                   text("status", "Status", WireRead::Strict, QStringLiteral("pending")),
                   text("reason", "Reason"), keptJson("history", "History"),
                   couponTime("created_at", "CreatedAt"), couponTime("redeemed_at", "RedeemedAt"),
                   couponTime("updated_at", "UpdatedAt")}};
    return table;
}

}  // namespace

// The plain configuration is enough here: what is special about a coupon's push, waiting for its
// catalogues, is already part of its table.
const SyncTableConfig& couponSyncConfig() {
    static const SyncTableConfig config = wireSyncConfig(couponTable());
    return config;
}

// No outbox trigger queues a redemption, so neither push operation is ever reached.
const SyncTableConfig& couponRedemptionSyncConfig() {
    static const SyncTableConfig config = [] {
        // The pull side is taken from the table as it is, and only the two push slots are
        // replaced. The replacements do nothing to the database and yield an empty object, so the
        // fields without a push form are not consulted.
        SyncTableConfigOf<SqlRow> typed = wireSyncSlots(couponRedemptionTable());
        typed.setRemoteId = [](SqlSession&, const SqlRow&, const QString&) {};
        typed.toWire = [](SqlSession&, const SqlRow&) -> std::optional<OrderedJson> {
            return OrderedJson::object();
        };
        return eraseRowType(std::move(typed));
    }();
    return config;
}

// Holds pointers to the two static tables, so building the list copies no field descriptions.
const QList<const WireTable*>& couponWireTables() {
    static const QList<const WireTable*> tables = {&couponTable(), &couponRedemptionTable()};
    return tables;
}

}  // namespace kordavel
