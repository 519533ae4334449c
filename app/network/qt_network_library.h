#pragma once

#include "core/services/network/network_library.h"

namespace kordavel::network {

// The library's one object: Qt Network, Qt WebSockets and Qt Network Authorization behind the
// application's interfaces.
class QtNetworkLibrary final : public NetworkLibrary {
  public:
    std::unique_ptr<HttpTransport> http(int timeoutMs) override;
    std::unique_ptr<WebSocketTransport> webSocket() override;
    QCoro::Task<AuthorizationOutcome> authorize(HttpTransport& http,
                                                AuthorizationRequest request) override;
    QCoro::Task<LoopbackCallbackOutcome> awaitLoopbackCallback(
        LoopbackCallbackRequest request) override;
    std::unique_ptr<ConnectivitySource> systemConnectivity() override;

    static NetworkLibrary* entry(int interfaceVersion);
};

}  // namespace kordavel::network
