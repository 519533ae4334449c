/*
 * Ties documents to their journal entries in both directions of the sync. On push, the field from
 * documentMovesField merges the entries listed on the row with those whose source is the document,
 * and turns local ids into server ids. On pull, the hook from linkDocumentMovesHook runs with the
 * written document's local id and fills in Source_id on entries that were waiting for it or are
 * listed by it. Both directions accept an entry found by its source only when its source type maps
 * to the document's own table.
 */
#include "core/services/sync_service/tables/document_sync_support.h"

#include "core/services/database/type_converters/type_converters.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"

namespace kordavel::doc_sync {

QList<qint64> documentMoveServerIds(SqlSession& s, const QString& sqlTable, qint64 documentId,
                                    const QList<qint64>& listedMoves) {
    // Listed entries keep their order and the others follow by ID: listed 7, 3 and posted 3, 5, 9
    // give 7, 3, 5, 9.
    QList<qint64> moves = listedMoves;
    SqlStatement posted = s.prepare(QStringLiteral(
        "SELECT \"ID\", \"Source_type\" FROM \"AccountMove\" WHERE \"Source_id\" = ? ORDER BY "
        "\"ID\""));
    posted.bind(documentId);
    while (posted.step()) {
        const qint64 id = posted.int64(0);
        // Source_id alone does not identify a document, since an order and an invoice can share
        // the local id 5. An entry with no source type is skipped before its text is read.
        if (posted.isNull(1) || moves.contains(id)) continue;
        if (accountMoveSourceTable(posted.text(1)) == sqlTable) moves.append(id);
    }
    QList<qint64> ids;
    for (const qint64 move : moves) {
        if (const std::optional<qint64> id =
                SyncFkHelpers::serverIdForLocalId(s, tables::accountMove, move))
            ids.append(*id);
    }
    return ids;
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
        // An id without an AccountMove row is skipped, and its SyncMoveSource row stays.
        if (!read.bind(move).step()) continue;
        // Only an entry posted for a document of this kind, and not linked to another one.
        const bool fits = !read.isNull(0) && accountMoveSourceTable(read.text(0)) == sqlTable;
        // Accepting the same documentId lets a repeated pull pass through here again with the same
        // result.
        const bool free = read.isNull(1) || read.int64(1) == documentId;
        if (!fits || !free) continue;
        link.bind(documentId, move).run();
        // The waiting row goes only after the link is written; entries skipped above keep theirs
        // for a later pull.
        done.bind(move).run();
    }
}

WireField currencySymbolField() {
    WireField field = wire_field::text("currency_symbol", "CurrencySymbol");
    field.emptyIsNull = true;
    return field;
}

namespace {

QList<qint64> listedMoves(const SqlValue& listed) {
    // A null or absent column counts as an empty list and never reaches the converter.
    if (listed.isNull() || !listed.isValid()) return {};
    return ListIDsConverter().fromSql(listed.toString());
}

}  // namespace

WireField documentMovesField(const QString& sqlTable) {
    WireField field =
        wire_field::references("account_move_ids", "AccountMove_IDs", tables::accountMove);
    // Only the push side is replaced; reading stays as references() built it. The table name is
    // captured by value because the field outlives this call.
    field.toWire = [sqlTable](SqlSession& s, const SqlRow& row,
                              bool&) -> std::optional<OrderedJson> {
        return sync_wire::idList(
            documentMoveServerIds(s, sqlTable, row.value(QStringLiteral("ID")).toLongLong(),
                                  listedMoves(row.value(QStringLiteral("AccountMove_IDs")))));
    };
    return field;
}

std::function<void(SqlSession&, const PulledRecord&, const PulledColumns&, qint64)>
linkDocumentMovesHook(const QString& sqlTable) {
    return [sqlTable](SqlSession& s, const PulledRecord& record, const PulledColumns& columns,
                      qint64 id) {
        linkPulledDocumentMoves(s, sqlTable, id, record.remoteId(),
                                listedMoves(columns.value(QStringLiteral("AccountMove_IDs"))));
    };
}

}  // namespace kordavel::doc_sync
