/*
 * Hands the listening over to a source made by the network library and keeps that source for its
 * own lifetime.
 */
#include "core/services/sync_service/triggers/connectivity_source.h"

#include "core/services/network/network_library.h"

namespace kordavel {

SystemConnectivity::SystemConnectivity() = default;
SystemConnectivity::~SystemConnectivity() = default;

void SystemConnectivity::listen(Report onReport, Resume onResume) {
    // Later calls are ignored, their callbacks dropped.
    if (_source) return;
    _source = network::library().systemConnectivity();
    _source->listen(std::move(onReport), std::move(onResume));
}

}  // namespace kordavel
