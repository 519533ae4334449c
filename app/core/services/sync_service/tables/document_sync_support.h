#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/tables/wire_table.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The conversions that the partner, sales document and coupon records share.
namespace doc_sync {

// The SQL names of the tables that the records refer to.
namespace tables {
inline const QString partner = QStringLiteral("Partner");
inline const QString address = QStringLiteral("Address");
inline const QString order = QStringLiteral("Order");
inline const QString orderLine = QStringLiteral("Order_line");
inline const QString invoice = QStringLiteral("Invoice");
inline const QString ticket = QStringLiteral("Ticket");
inline const QString quote = QStringLiteral("Quote");
inline const QString delivery = QStringLiteral("Delivery");
inline const QString product = QStringLiteral("Product");
inline const QString productCatalog = QStringLiteral("ProductCatalog");
inline const QString accountMove = QStringLiteral("AccountMove");
}  // namespace tables

// The server ids of a document's journal entries, in order: the entries listed on the row, then
// the entries posted for it here (their source names the document); entries without a server id
// yet are left out (the document is sent again once they have one).
QList<qint64> documentMoveServerIds(SqlSession& s, const QString& sqlTable, qint64 documentId,
                                    const QList<qint64>& listedMoves);

// Links to a pulled document the journal entries pulled before it that name it as their source,
// and the entries its record lists whose source is not known here yet.
void linkPulledDocumentMoves(SqlSession& s, const QString& sqlTable, qint64 documentId,
                             const QString& remoteId, const QList<qint64>& listedMoves);

// "currency_symbol": the empty text is no symbol to the back end.
WireField currencySymbolField();

// "account_move_ids": the entries listed on the document and those posted for it here, as
// server ids; pulled, the entries held here.
WireField documentMovesField(const QString& sqlTable);
// Links the document's entries once it is written (linkPulledDocumentMoves).
std::function<void(SqlSession&, const PulledRecord&, const PulledColumns&, qint64)>
linkDocumentMovesHook(const QString& sqlTable);

}  // namespace doc_sync

}  // namespace kordavel
