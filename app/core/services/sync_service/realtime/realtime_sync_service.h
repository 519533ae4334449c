#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

namespace kordavel {

// The one realtime socket to the back end while an account is signed in: it carries the
// replication requests of the transport and turns the back end's events into bus events
// (SyncChangedEvent, CompanyResetEvent, NotificationReceivedEvent); a successful connection
// fires SyncRequestedEvent.
class RealtimeSyncService {
  public:
    virtual ~RealtimeSyncService() = default;

    // Opens the socket when an account is signed in, backendWeb is set and no socket exists.
    virtual QCoro::Task<void> connect() = 0;
    // Cancels a scheduled retry, forgets the failures and closes the socket.
    virtual void disconnect() = 0;

    // Sends the event and gives the first argument of its acknowledgement (null when it has
    // none). Throws SocketUnavailable "not connected" without a connected socket and
    // "<event> timed out" when no acknowledgement came in time.
    virtual QCoro::Task<QJsonValue> request(QString event, QJsonObject payload) = 0;

    virtual bool hasSocket() const = 0;
    // Whether the socket exists and reports itself connected.
    virtual bool isConnected() const = 0;
};

}  // namespace kordavel
