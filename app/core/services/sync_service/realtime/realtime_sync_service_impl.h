#pragma once

#include "core/services/sync_service/realtime/realtime_sync_service.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kordavel {

class BusService;
class TokenSource;

namespace socket_io {
class SocketIoClient;
}

// The intervals of the realtime channel; tests shorten them.
struct RealtimeTimings {
    std::chrono::milliseconds ackTimeout{20000};
    // The first retry after a connection error; each further one doubles, up to 12 units.
    std::chrono::milliseconds backoffUnit{5000};
    std::chrono::milliseconds connectTimeout{20000};
    // Told the delay of every retry it schedules (for the diagnostics of the caller).
    std::function<void(std::chrono::milliseconds)> onRetryScheduled = {};
};

class RealtimeSyncServiceImpl : public RealtimeSyncService {
  public:
    RealtimeSyncServiceImpl(TokenSource& tokens, BusService& bus, RealtimeTimings timings = {});
    ~RealtimeSyncServiceImpl() override;

    QCoro::Task<void> connect() override;
    void disconnect() override;
    QCoro::Task<QJsonValue> request(QString event, QJsonObject payload) override;
    bool hasSocket() const override { return _socket != nullptr; }
    bool isConnected() const override;

    int failureCount() const { return _failures; }
    bool retryScheduled() const { return _reconnect.isActive(); }

    // The delay after `failures` earlier consecutive failures: 1, 2, 4, 8, 12, 12, ... units
    // (5, 10, 20, 40, 60, 60 s with the standard unit).
    static std::chrono::milliseconds backoffDelay(int failures, std::chrono::milliseconds unit);

  private:
    struct SocketDeleter {
        void operator()(socket_io::SocketIoClient* socket) const;
    };

    void onConnected();
    void onConnectError(const QString& message);
    void scheduleRetry();
    void onEvent(const QString& event, const QJsonValue& payload);

    TokenSource& _tokens;
    BusService& _bus;
    RealtimeTimings _timings;
    std::unique_ptr<socket_io::SocketIoClient, SocketDeleter> _socket;
    QTimer _reconnect;
    int _failures = 0;
};

}  // namespace kordavel
