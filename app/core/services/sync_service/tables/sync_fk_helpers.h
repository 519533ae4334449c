#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// A reference of a pushed row to its parent, as the wire carries it.
struct SyncParentLink {
    // The parent exists locally but has not been pushed yet: the row must wait for it.
    bool pending = false;
    // The parent's server id, or null without a parent (no reference, a missing row, a
    // Remote_ID that is no number).
    OrderedJson wire;
};

// Foreign keys cross the wire as server ids: local rows refer to each other by ID, the back end
// by its own ids, which each row keeps as text in Remote_ID. One pair of look-ups per referenced
// table, run through the session of the caller's unit of work, nothing cached.
//
// remoteIdFor...: the Remote_ID of the row with that ID, as stored; none for none, for a missing
// row or a row never pushed. localIdFor...: the ID of the row holding the server id; none for
// none or when no row holds it; two rows holding it are an error.
struct SyncFkHelpers {
    static std::optional<QString> remoteIdForLocalId(SqlSession& s, const QString& sqlTable,
                                                     std::optional<qint64> localId);
    static std::optional<qint64> localIdForRemoteId(SqlSession& s, const QString& sqlTable,
                                                    std::optional<qint64> serverId);
    // The server id of a referenced row as the wire carries it: none as well when the stored
    // text is no number.
    static std::optional<qint64> serverIdForLocalId(SqlSession& s, const QString& sqlTable,
                                                    std::optional<qint64> localId);

    static std::optional<QString> remoteIdForLocalProductCatalogId(SqlSession& s,
                                                                   std::optional<qint64> id) {
        return remoteIdForLocalId(s, QStringLiteral("ProductCatalog"), id);
    }
    static std::optional<QString> remoteIdForLocalAddressId(SqlSession& s,
                                                            std::optional<qint64> id) {
        return remoteIdForLocalId(s, QStringLiteral("Address"), id);
    }
    static std::optional<QString> remoteIdForLocalAccountMoveId(SqlSession& s,
                                                                std::optional<qint64> id) {
        return remoteIdForLocalId(s, QStringLiteral("AccountMove"), id);
    }

    // A reference for the wire: the parent's server id; `pending` when the parent row is here
    // without one.
    static SyncParentLink parentLink(SqlSession& s, const QString& sqlTable,
                                     std::optional<qint64> localId);
    // The local id for the record's reference `key` into `sqlTable`: null for a null or absent
    // key; the local ID when the server id is held here. A server id held by no local row leaves
    // the slot absent, so that an update keeps the link the row has (an insert stores null), or,
    // when `required`, throws SyncParentMissingError.
    static Value<std::optional<qint64>> pulledReference(SqlSession& s, const PulledRecord& record,
                                                        const QString& key, const QString& sqlTable,
                                                        bool required = false);

    // In the order given, the numeric server id of each listed tax; a tax that is missing or
    // has no numeric Remote_ID is left out.
    static QList<qint64> remoteIdsForLocalTaxIds(SqlSession& s, const QList<qint64>& localIds);
    // In the order given, the local ID of the tax holding each server id; ids that no local tax
    // holds are left out.
    static QList<qint64> localIdsForRemoteTaxIds(SqlSession& s, const QList<qint64>& serverIds);
};

}  // namespace kordavel
