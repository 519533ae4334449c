/*
 * Declares the Qt transport for HTTP requests, which owns the one access manager that its users
 * share.
 */
#pragma once

#include "core/services/network/network_library.h"

#include <QNetworkAccessManager>

#include <memory>

namespace kordavel::network {

class QtHttpTransport final : public HttpTransport {
  public:
    explicit QtHttpTransport(int timeoutMs);
    ~QtHttpTransport() override;

    void setTimeoutMs(int milliseconds) override;
    QCoro::Task<HttpOutcome> send(QByteArray method, QUrl url, Headers headers, QByteArray body,
                                  int timeoutMs, qint64 maxBodyBytes) override;

    // Lent, not given: authorize() runs its token exchange on this manager, so the transport must
    // outlive that call.
    QNetworkAccessManager& manager() { return _manager; }

  private:
    QNetworkAccessManager _manager;
    std::shared_ptr<bool> _closed = std::make_shared<bool>(false);
};

}  // namespace kordavel::network
