#include "core/services/sync_service/tables/document_sync_support.h"

#include "core/services/sync_service/tables/core_sync_configs.h"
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

QList<qint64> documentMoveServerIds(SqlSession& s, const QString& sqlTable, qint64 documentId,
                                    const QList<qint64>& listedMoves) {
    QList<qint64> moves = listedMoves;
    SqlStatement posted = s.prepare(QStringLiteral(
        "SELECT \"ID\", \"Source_type\" FROM \"AccountMove\" WHERE \"Source_id\" = ? ORDER BY "
        "\"ID\""));
    posted.bind(documentId);
    while (posted.step()) {
        const qint64 id = posted.int64(0);
        if (posted.isNull(1) || moves.contains(id)) continue;
        if (accountMoveSourceTable(posted.text(1)) == sqlTable) moves.append(id);
    }
    return serverIdsOf(s, tables::accountMove, moves);
}

void linkPulledDocumentMoves(SqlSession& s, const QString& sqlTable, qint64 documentId,
                             const QString& remoteId, const QList<qint64>& listedMoves) {
    // Entries pulled before the document kept the server id of their source.
    SqlStatement waiting = s.prepare(QStringLiteral(
        "SELECT \"AccountMove_ID\" FROM \"SyncMoveSource\" WHERE \"Source_table\" = ? AND "
        "\"Source_remote_ID\" = ?"));
    waiting.bind(sqlTable, remoteId);
    QList<qint64> moves;
    while (waiting.step()) moves.append(waiting.int64(0));
    for (const qint64 listed : listedMoves)
        if (!moves.contains(listed)) moves.append(listed);
    SqlStatement read = s.prepare(QStringLiteral(
        "SELECT \"Source_type\", \"Source_id\" FROM \"AccountMove\" WHERE \"ID\" = ?"));
    SqlStatement link =
        s.prepare(QStringLiteral("UPDATE \"AccountMove\" SET \"Source_id\" = ? WHERE \"ID\" = ?"));
    SqlStatement done =
        s.prepare(QStringLiteral("DELETE FROM \"SyncMoveSource\" WHERE \"AccountMove_ID\" = ?"));
    for (const qint64 move : moves) {
        if (!read.bind(move).step()) continue;
        // Only an entry posted for a document of this kind, and not linked to another one.
        const bool fits = !read.isNull(0) && accountMoveSourceTable(read.text(0)) == sqlTable;
        const bool free = read.isNull(1) || read.int64(1) == documentId;
        if (!fits || !free) continue;
        link.bind(documentId, move).run();
        done.bind(move).run();
    }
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
