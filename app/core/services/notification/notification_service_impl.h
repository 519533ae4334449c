#pragma once

#include "core/services/api/http_client.h"
#include "core/services/notification/notification_service.h"

#include <functional>

namespace kordavel {

class NotificationServiceImpl : public NotificationService {
  public:
    // The company id comes from the current company context unless given.
    explicit NotificationServiceImpl(std::function<std::optional<qint64>()> companyId = nullptr);

    QCoro::Task<NotificationPage> fetch(int page = 0) override;
    QCoro::Task<void> markRead(std::optional<QList<qint64>> ids = std::nullopt) override;
    QCoro::Task<void> onSignedIn() override;
    QCoro::Task<void> onSignedOut() override;

    const std::optional<QString>& deviceToken() const { return _deviceToken; }
    // Set by a push registration; none on this platform.
    void setDeviceToken(std::optional<QString> token) { _deviceToken = std::move(token); }
    HttpClient& http() { return _http; }

  private:
    bool signedIn() const;
    QCoro::Task<HttpResponse> authorized(QByteArray method, QString path, QByteArray body,
                                         QString failure);

    std::function<std::optional<qint64>()> _companyId;
    HttpClient _http;
    std::optional<QString> _deviceToken;
};

}  // namespace kordavel
