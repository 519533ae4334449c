#pragma once

#include "core/models/decimal/decimal.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/product_catalog.g.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace kordavel {

class PulledRecord;

// On-hand, reserved and preview quantities of one variant, added exactly, never rounded.
struct StockFigures {
    Decimal quantity;
    Decimal reserved;
    Decimal preview;

    static StockFigures zero() { return {}; }
    StockFigures operator+(const StockFigures& other) const {
        return {quantity + other.quantity, reserved + other.reserved, preview + other.preview};
    }
    bool operator==(const StockFigures& other) const = default;
};

// Stock figures belong to the back end: a pulled variant stores the back end's figures plus the
// deltas this device journalled and the back end has not acknowledged yet.
struct StockDeltas {
    // The back end's figures of a product record: absent or null counts 0; a number or a text.
    static StockFigures ofServerRow(const PulledRecord& record);
    // The sums of the product's deltas that carry no server id yet.
    static StockFigures pending(SqlSession& s, qint64 productId);
    // The figures to store for the record: the server's plus the product's pending ones.
    static StockFigures local(SqlSession& s, std::optional<qint64> productId,
                              const PulledRecord& record);
};

namespace product_sync {

// The marketplace attributes sent for a stored text: none for no, empty or malformed values.
OrderedJson tamsiraAttributesForPush(const std::optional<QString>& stored);
// The text stored for a received value: a non-empty object as it came, anything else none.
std::optional<QString> tamsiraAttributesToStore(const QJsonValue& received);

}  // namespace product_sync

// "product_catalog": the article with its options, taxes, pictures and marketplace fields. A
// first server id re-queues the variants already synchronised, which went out before it.
const SyncTableConfigOf<SqlRow>& productCatalogSyncConfig();
// "product": one variant; its quantities are never sent, and a pulled variant's quantities
// merge the deltas still on their way.
const SyncTableConfigOf<SqlRow>& productSyncConfig();

struct WireTable;
// The description of the records.
QList<const WireTable*> productWireTables();

}  // namespace kordavel
