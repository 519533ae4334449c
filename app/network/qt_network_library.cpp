/*
 * Makes HTTP transports and hands out the library's single static object, refusing a caller built
 * against a different interface version.
 */
#include "network/qt_network_library.h"

#include "network/qt_http_transport.h"

namespace kordavel::network {

std::unique_ptr<HttpTransport> QtNetworkLibrary::http(int timeoutMs) {
    return std::make_unique<QtHttpTransport>(timeoutMs);
}

NetworkLibrary* QtNetworkLibrary::entry(int interfaceVersion) {
    if (interfaceVersion != kInterfaceVersion) return nullptr;
    static QtNetworkLibrary library;
    return &library;
}

}  // namespace kordavel::network
