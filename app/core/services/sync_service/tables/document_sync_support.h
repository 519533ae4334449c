#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_wire.h"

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

// A reference pushed as the referenced row's server id: null when there is no local id, no such
// row, no server id yet or one that is not a number.
OrderedJson reference(SqlSession& s, const QString& sqlTable, std::optional<qint64> localId);

// The server ids of the listed rows as integers, in order; rows missing, never pushed or
// holding no number are left out.
QList<qint64> serverIdsOf(SqlSession& s, const QString& sqlTable, const QList<qint64>& localIds);
// The local ids of the rows holding the listed server ids, in order; ids that no local row holds
// are left out.
QList<qint64> localIdsOf(SqlSession& s, const QString& sqlTable, const QList<qint64>& serverIds);

// The server ids of a document's journal entries, in order: the entries listed on the row, then
// the entries posted for it here (their source names the document); entries without a server id
// yet are left out (the document is sent again once they have one).
QList<qint64> documentMoveServerIds(SqlSession& s, const QString& sqlTable, qint64 documentId,
                                    const QList<qint64>& listedMoves);

// Links to a pulled document the journal entries pulled before it that name it as their source,
// and the entries its record lists whose source is not known here yet.
void linkPulledDocumentMoves(SqlSession& s, const QString& sqlTable, qint64 documentId,
                             const QString& remoteId, const QList<qint64>& listedMoves);

// The currency symbol as the back end keeps it: the empty text is no symbol.
OrderedJson currencySymbol(const std::optional<QString>& symbol);

// A flag that may be unset: true, false or null.
OrderedJson flag(const std::optional<bool>& value);

// The product of a document line as the wire carries it: `pending` when the product is here
// without a server id (the line waits for it); `present` when the key is sent: the product has a
// Remote_ID, written as its integer (null when it is no number). A product that is gone leaves
// the key out.
struct LineProductLink {
    bool pending = false;
    bool present = false;
    OrderedJson wire{};
};
LineProductLink lineProduct(SqlSession& s, qint64 productId);

// The product of a pulled document line, which the line cannot be stored without: none when the
// record names none (the caller skips it, logged), SyncParentMissingError when it names a
// product that has not reached this device yet.
std::optional<qint64> pulledLineProduct(SqlSession& s, const PulledRecord& record);

// An enumeration that the row cannot be stored without: null, absent or an unknown name fails.
template <typename E>
E requiredEnumeration(const PulledRecord& record, const QString& key) {
    const std::optional<E> value = record.enumeration<E>(key);
    if (!value) record.fail(key, QStringLiteral("is missing"));
    return *value;
}

}  // namespace doc_sync

}  // namespace kordavel
