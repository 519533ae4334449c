#include "core/services/sync_service/tables/document_sync_support.h"

#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel::doc_sync {

OrderedJson reference(SqlSession& s, const QString& sqlTable, std::optional<qint64> localId) {
    const std::optional<qint64> id = SyncFkHelpers::serverIdForLocalId(s, sqlTable, localId);
    return id ? OrderedJson(*id) : OrderedJson();
}

QList<qint64> serverIdsOf(SqlSession& s, const QString& sqlTable, const QList<qint64>& localIds) {
    QList<qint64> ids;
    for (const qint64 localId : localIds) {
        if (const std::optional<qint64> id =
                SyncFkHelpers::serverIdForLocalId(s, sqlTable, localId))
            ids.append(*id);
    }
    return ids;
}

QList<qint64> localIdsOf(SqlSession& s, const QString& sqlTable, const QList<qint64>& serverIds) {
    QList<qint64> ids;
    for (const qint64 serverId : serverIds) {
        if (const std::optional<qint64> id =
                SyncFkHelpers::localIdForRemoteId(s, sqlTable, serverId))
            ids.append(*id);
    }
    return ids;
}

LineProductLink lineProduct(SqlSession& s, qint64 productId) {
    const SyncParentLink link = SyncFkHelpers::parentLink(s, tables::product, productId);
    if (link.pending) return {.pending = true};
    if (!link.wire.isNull()) return {.present = true, .wire = link.wire};
    // Null: the product is gone (the key is left out) or its Remote_ID is no number (sent null).
    const bool held = SyncFkHelpers::remoteIdForLocalProductId(s, productId).has_value();
    return {.present = held};
}

std::optional<qint64> pulledLineProduct(SqlSession& s, const PulledRecord& record) {
    const Value<std::optional<qint64>> product = SyncFkHelpers::pulledReference(
        s, record, QStringLiteral("product_id"), tables::product, true);
    if (!product.value())
        Logger::warning(QStringLiteral("Pulled %1 record %2 names no product: not stored")
                            .arg(record.syncKey(), record.remoteId()));
    return product.value();
}

OrderedJson currencySymbol(const std::optional<QString>& symbol) {
    if (!symbol || symbol->isEmpty()) return OrderedJson();
    return OrderedJson(*symbol);
}

OrderedJson flag(const std::optional<bool>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

}  // namespace kordavel::doc_sync
