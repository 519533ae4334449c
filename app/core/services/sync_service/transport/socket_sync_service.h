#pragma once

#include "core/services/sync_service/transport/sync_service.h"

#include <QDateTime>
#include <QJsonValue>

#include <chrono>
#include <functional>
#include <memory>

namespace kordavel {

class Clock;
class RealtimeSyncService;
class SyncServiceImpl;

// The transport handed out as SyncService: every operation goes as an acknowledged request over
// the realtime channel while it is usable, and over REST otherwise. A request the connected
// socket could not carry moves every operation to REST for the window that follows.
class SocketSyncService : public SyncService {
  public:
    static constexpr std::chrono::milliseconds kRestWindow{60000};

    SocketSyncService(RealtimeSyncService& realtime, std::unique_ptr<SyncServiceImpl> rest,
                      Clock& clock, std::chrono::milliseconds restWindow = kRestWindow);
    ~SocketSyncService() override;

    QCoro::Task<SyncChangesPage> changes(std::optional<QString> after, qint64 companyId,
                                         int limit = kFeedPageSize) override;
    QCoro::Task<QString> changesHead(qint64 companyId) override;
    QCoro::Task<QList<QJsonObject>> pull(qint64 afterId, qint64 companyId, int limit,
                                         QString table) override;
    QCoro::Task<QList<SyncPushResult>> push(qint64 companyId, QString deviceId,
                                            std::optional<qint64> epoch, SyncPushRows rows,
                                            QString table) override;
    QCoro::Task<void> deleteRows(qint64 companyId, QString deviceId, std::optional<qint64> epoch,
                                 QList<qint64> ids, QString table) override;

    // Whether the next operation tries the socket.
    bool useSocket() const;
    const std::optional<QDateTime>& lastSocketFailure() const { return _lastFailure; }

  private:
    // The reply of the socket when it settles the call: the "data" of a successful one; none
    // when the call must go over REST.
    QCoro::Task<std::optional<QJsonValue>> viaSocket(QString event, QJsonObject payload);

    RealtimeSyncService& _realtime;
    std::unique_ptr<SyncServiceImpl> _rest;
    Clock& _clock;
    std::chrono::milliseconds _restWindow;
    std::optional<QDateTime> _lastFailure;
};

}  // namespace kordavel
