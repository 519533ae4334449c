#include "core/services/sync_service/tables/stock_delta_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

std::optional<OrderedJson> deltaToWire(SqlSession& s, const StockDeltaData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    // Sent without its product the change would be lost: the delta is deleted once pushed.
    if (!stock_wire::putRequiredParent(s, record, QStringLiteral("product_id"), Product::sqlName(),
                                       row.productID))
        return std::nullopt;
    record.insert(QStringLiteral("quantity_delta"), sync_wire::decimal(row.quantityDelta));
    record.insert(QStringLiteral("reserved_delta"), sync_wire::decimal(row.reservedDelta));
    record.insert(QStringLiteral("preview_delta"), sync_wire::decimal(row.previewDelta));
    record.insert(QStringLiteral("created_at"), sync_wire::dateTimeText(row.createdAt.toUTC()));
    return record;
}

}  // namespace

const SyncTableConfigOf<StockDeltaData>& stockDeltaSyncConfig() {
    static const SyncTableConfigOf<StockDeltaData> config = [] {
        auto c = standardSyncSlots<StockDelta>(
            QStringLiteral("stock_delta"),
            [](AppDatabase& db) -> const TableInfo& { return db.stockDelta(); });
        c.maxRemoteId = [](SqlSession&) { return qint64(0); };
        c.hasRemoteId = [](SqlSession&, const QString&) { return true; };
        c.applyPulled = [](SqlSession&, const QJsonObject&) {};
        c.toWire = deltaToWire;
        c.pushOnly = true;
        c.afterPush = [](SqlSession& s) {
            s.execute(QStringLiteral("DELETE FROM \"StockDelta\" WHERE \"Remote_ID\" IS NOT NULL"));
        };
        return c;
    }();
    return config;
}

}  // namespace kordavel
