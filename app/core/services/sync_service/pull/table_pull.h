#pragma once

#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "core/services/sync_service/transport/sync_records.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kordavel::table_pull {

// A table the pulls write, with its SQL name read on the user-interface thread beforehand.
struct PulledTable {
    const SyncTableConfig* config = nullptr;
    QString sqlName;
};
// The feed tables by sync key.
using PulledTables = QHash<QString, PulledTable>;

// The server id of a pulled record; none when "id" is not an integer.
std::optional<qint64> serverIdOf(const QJsonObject& record);

// Writes one page of a first pull, triggers suppressed: a record whose server id a row holds
// is skipped. The records written.
qint64 writePullPage(SqlSession& s, const PulledTable& table, const QList<QJsonObject>& records,
                     const QString& deviceId);

// A change of the feed that could not be written, named by the cursor its page was read after.
class FeedChangeRefused : public SyncRecordError {
  public:
    FeedChangeRefused(QString cursor, QString table, qint64 id, const QString& message)
        : SyncRecordError(message), cursor(std::move(cursor)), table(std::move(table)), id(id) {}
    QString cursor;
    QString table;
    qint64 id = 0;
};

// Pages of the feed read together, each with the cursor it was read after.
struct FeedPages {
    QList<SyncChangesPage> pages;
    QList<QString> after;
};

struct FeedApplied {
    QMap<QString, qint64> written;  // changes written per sync key
    qint64 skipped = 0;             // changes given up (see below)
};

// Applies consecutive pages of the change feed and stores the last one's `next` as the cursor,
// triggers suppressed, in the caller's one unit of work; foreign keys are checked at its commit,
// so a parent deleted before its lines goes with them. A change that cannot be written (a parent
// not here yet, a record the table refuses) fails them all with FeedChangeRefused, so that the
// cursor stays before it and the next read tries it again; once it has failed
// `attemptsBeforeSkip` reads (recorded by recordRefusal), it is passed over and marked skipped,
// and the others are written.
FeedApplied applyFeedPages(SqlSession& s, const PulledTables& tables, const FeedPages& feed,
                           const QString& deviceId, int attemptsBeforeSkip);

// One more failed read of the change: its attempts after this one.
qint64 recordRefusal(SqlSession& s, const FeedChangeRefused& refused);
// The changes skipped so far.
qint64 skippedChanges(SqlSession& s);

// Applies one change; whether it wrote something. A change of a table outside the feed, or of
// a row that still has a pending local change, is left alone (a product merges the server's
// figures with its pending ones).
bool applyChange(SqlSession& s, const PulledTables& tables, const SyncChange& change,
                 const QString& deviceId);

// A record this device pushed (its "client_ref" is "<device id>:<local id>") whose answer never
// came back: its local row, still without a server id, takes the record's, instead of the record
// becoming a second row. The local id, or none.
std::optional<qint64> adoptOwnRow(SqlSession& s, const PulledTable& table,
                                  const QJsonObject& record, const QString& remoteId,
                                  const QString& deviceId);

bool hasPendingChange(SqlSession& s, const QString& syncKey, qint64 localId);

// Stores the change cursor in the device's state row, which must exist.
void storeCursor(SqlSession& s, const std::optional<QString>& cursor);

}  // namespace kordavel::table_pull
