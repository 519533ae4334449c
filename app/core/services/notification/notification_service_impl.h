#pragma once

#include "core/services/bus_service/bus_service.h"
#include "core/services/notification/notification_service.h"

namespace kordavel {

class BackendClient;
class CompanySelection;
struct BackendRequest;
struct HttpResponse;

class NotificationServiceImpl : public NotificationService {
  public:
    // Follows the sign-in and sign-out of the account on the bus.
    NotificationServiceImpl(BackendClient& backend, CompanySelection& company, BusService& bus);

    QCoro::Task<NotificationPage> fetch(int page = 0) override;
    QCoro::Task<void> markRead(std::optional<QList<qint64>> ids = std::nullopt) override;
    QCoro::Task<void> onSignedIn() override;
    QCoro::Task<void> onSignedOut() override;

    const std::optional<QString>& deviceToken() const { return _deviceToken; }
    // Set by a push registration; none on this platform.
    void setDeviceToken(std::optional<QString> token) { _deviceToken = std::move(token); }

  private:
    bool signedIn() const;
    QCoro::Task<HttpResponse> send(BackendRequest request, QString failure);
    // Removes the device token at the back end with the given bearer token (the session's own
    // when none is given).
    QCoro::Task<void> removeDevice(std::optional<QString> bearer);

    BackendClient& _backend;
    CompanySelection& _company;
    std::optional<QString> _deviceToken;
    BusSubscription _signedIn;
    BusSubscription _signedOut;
};

}  // namespace kordavel
