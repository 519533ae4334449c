#include "core/services/sync_service/tables/stock_adjustment_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

const QString kStockAdjustmentSyncKey = QStringLiteral("stock_adjustment");

std::optional<OrderedJson> stockAdjustmentToWire(SqlSession& s, const StockAdjustmentData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    if (!stock_wire::putRequiredParent(s, record, QStringLiteral("product_id"), Product::sqlName(),
                                       row.productID))
        return std::nullopt;
    record.insert(QStringLiteral("adjustment_date"), sync_wire::dateTimeText(row.adjustmentDate));
    record.insert(QStringLiteral("quantity_before"), sync_wire::decimal(row.quantityBefore));
    record.insert(QStringLiteral("quantity_after"), sync_wire::decimal(row.quantityAfter));
    record.insert(QStringLiteral("reason"), row.reason);
    record.insert(QStringLiteral("note"), sync_wire::text(row.note));
    record.insert(QStringLiteral("created_by_user_id"), sync_wire::text(row.createdByUserId));
    return record;
}

void applyPulledStockAdjustment(SqlSession& s, const QJsonObject& json) {
    // An integer and a text of its digits name the same row.
    const PulledRecord received(kStockAdjustmentSyncKey, json);
    const std::optional<qint64> id = received.serverId(QStringLiteral("id"));
    if (!id) received.fail(QStringLiteral("id"), QStringLiteral("is missing"));
    QJsonObject normalised = json;
    normalised.insert(QStringLiteral("id"), *id);
    const PulledRecord record(kStockAdjustmentSyncKey, normalised);
    const QString remoteId = record.remoteId();
    const std::optional<QDateTime> date = record.dateTime(QStringLiteral("adjustment_date"));
    if (!date) record.fail(QStringLiteral("adjustment_date"), QStringLiteral("is missing"));
    StockAdjustmentCompanion row;
    row.remoteID = std::optional<QString>(remoteId);
    row.adjustmentDate = *date;
    row.quantityBefore = record.decimalOrZero(QStringLiteral("quantity_before"));
    row.quantityAfter = record.decimalOrZero(QStringLiteral("quantity_after"));
    row.reason = record.text(QStringLiteral("reason")).value_or(QStringLiteral("other"));
    row.note = record.text(QStringLiteral("note"));
    row.createdByUserId = record.text(QStringLiteral("created_by_user_id"));
    const std::optional<qint64> product =
        stock_wire::requiredParent(s, record, QStringLiteral("product_id"), Product::sqlName());
    if (!product) return;
    row.productID = *product;
    upsertPulled(s, syncSchemaOf<StockAdjustment>(), row, remoteId);
}

}  // namespace

const SyncTableConfigOf<StockAdjustmentData>& stockAdjustmentSyncConfig() {
    static const SyncTableConfigOf<StockAdjustmentData> config = [] {
        auto c = standardSyncSlots<StockAdjustment>(
            kStockAdjustmentSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.stockAdjustment(); });
        c.applyPulled = applyPulledStockAdjustment;
        c.toWire = stockAdjustmentToWire;
        return c;
    }();
    return config;
}

}  // namespace kordavel
