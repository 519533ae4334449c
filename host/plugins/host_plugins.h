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

}  // namespace kordavel::host
