/*
 * Sends journalled stock changes to the back end and deletes them once they are acknowledged. The
 * generic slots are built from the wire table, then the pull side is replaced by stubs and a
 * clean-up step is added after the push.
 */
#include "core/services/sync_service/tables/stock_delta_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"

namespace kordavel {

namespace {

using namespace wire_field;

// Sent without its product the change would be lost: the delta is deleted once pushed.
const WireTable& stockDeltaTable() {
    static const WireTable table{
        .syncKey = "stock_delta",
        .sqlTable = "StockDelta",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockDelta(); },
        .fields = {stock_wire::parent("product_id", "Product_ID", Product::sqlName()),
                   decimal("quantity_delta", "Quantity_delta"),
                   decimal("reserved_delta", "Reserved_delta"),
                   decimal("preview_delta", "Preview_delta"), [] {
                       // The UTC mark is set on the finished field, so the field is built in a
                       // lambda that is called on the spot.
                       WireField created = dateTime("created_at", "Created_at");
                       created.utc = true;
                       return created;
                   }()}};
    return table;
}

}  // namespace

const SyncTableConfigOf<SqlRow>& stockDeltaSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = [] {
        SyncTableConfigOf<SqlRow> c = wireSyncSlots(stockDeltaTable());
        // These three stubs neutralise pulling: the highest known server id is always 0, every id
        // counts as already held, and a pulled record changes nothing.
        c.maxRemoteId = [](SqlSession&) { return qint64(0); };
        c.hasRemoteId = [](SqlSession&, const QString&) { return true; };
        c.applyPulled = [](SqlSession&, const QJsonObject&) {};
        c.pushOnly = true;
        // Only rows with a server id go. If +5 and -2 were acknowledged and +1 was not, +1 stays
        // and is still counted by StockDeltas::pending.
        c.afterPush = [](SqlSession& s) {
            s.execute(QStringLiteral("DELETE FROM \"StockDelta\" WHERE \"Remote_ID\" IS NOT NULL"));
        };
        return c;
    }();
    return config;
}

const WireTable& stockDeltaWireTable() {
    return stockDeltaTable();
}

}  // namespace kordavel
