#pragma once

#include "engine/engine_c_api.h"

#include <vector>

namespace miranel {
class Engine;
}

namespace kordavel::host {

struct HostPlugin {
    const char* registrationName;
    void (*registerWithRegistrar)(MiranelDesktopPluginRegistrarRef registrar);
};

// The plug-ins in the order they are registered.
const std::vector<HostPlugin>& HostPlugins();

void RegisterHostPlugins(miranel::Engine* engine);

// What the plug-ins' facilities load that the first frame does not need (the network-information
// back end); called once the window is shown.
void StartDeferredFacilities();

}  // namespace kordavel::host
