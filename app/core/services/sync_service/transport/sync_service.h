#pragma once

#include "core/services/sync_service/transport/sync_exceptions.h"
#include "core/services/sync_service/transport/sync_records.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The five replication operations between the local database and the back end. Failures are
// SyncException (with the operation's message) and CompanyResetException.
class SyncService {
  public:
    static constexpr int kFeedPageSize = 100;
    static constexpr int kPullPageSize = 20;

    virtual ~SyncService() = default;

    // One page of the change feed after `after` (none: from the feed's beginning).
    virtual QCoro::Task<SyncChangesPage> changes(std::optional<QString> after, qint64 companyId,
                                                 int limit = kFeedPageSize) = 0;
    // The cursor of the feed's current head.
    virtual QCoro::Task<QString> changesHead(qint64 companyId) = 0;
    // Server rows of `table` whose "id" is greater than `afterId`, ascending, at most one page.
    virtual QCoro::Task<QList<QJsonObject>> pull(qint64 afterId, qint64 companyId, int limit,
                                                 QString table) = 0;
    // One result per row; no rows: no request, no results.
    virtual QCoro::Task<QList<SyncPushResult>> push(qint64 companyId, QString deviceId,
                                                    std::optional<qint64> epoch, SyncPushRows rows,
                                                    QString table) = 0;
    // Removes those server rows; no ids: no request.
    virtual QCoro::Task<void> deleteRows(qint64 companyId, QString deviceId,
                                         std::optional<qint64> epoch, QList<qint64> ids,
                                         QString table) = 0;
};

}  // namespace kordavel
