/*
 * Holds the table of plug-ins and registers them with an engine. For each entry the engine is
 * asked for a registrar under the entry's name, and the entry's C function receives that
 * registrar.
 */
#include "host/plugins/host_plugins.h"

#include "engine/engine.h"
#include "host/plugins/platform_plugins.h"
#include "norvane_shared/norvane_shared_plugin_c_api.h"

namespace kordavel::host {

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid. Name and function are paired only by standing in the same row: a new
// plug-in needs both, at the place where it should be registered.
const std::vector<HostPlugin>& HostPlugins() {
    static const std::vector<HostPlugin> plugins = {
        {"ConnectivityPlugin", &ConnectivityPluginRegisterWithRegistrar},
        {"NorvaneSharedPluginCApi", &NorvaneSharedPluginCApiRegisterWithRegistrar},
        {"FileSaverPlugin", &FileSaverPluginRegisterWithRegistrar},
        {"FileSelectorPlugin", &FileSelectorPluginRegisterWithRegistrar},
        {"FirebaseCorePlugin", &FirebaseCorePluginRegisterWithRegistrar},
        {"SecureStoragePlugin", &SecureStoragePluginRegisterWithRegistrar},
        {"GeolocationPlugin", &GeolocationPluginRegisterWithRegistrar},
        {"LocalAuthPlugin", &LocalAuthPluginRegisterWithRegistrar},
        {"VideoPlayerNativePlugin", &VideoPlayerNativePluginRegisterWithRegistrar},
        {"VideoPlayerPlugin", &VideoPlayerPluginRegisterWithRegistrar},
        {"OidcBrowserPlugin", &OidcBrowserPluginRegisterWithRegistrar},
        {"PrintingPlugin", &PrintingPluginRegisterWithRegistrar},
        {"ScreenInfoPlugin", &ScreenInfoPluginRegisterWithRegistrar},
        {"SqliteNativePlugin", &SqliteNativePluginRegisterWithRegistrar},
        {"UrlLauncherPlugin", &UrlLauncherPluginRegisterWithRegistrar},
        {"WindowManagerPlugin", &WindowManagerPluginRegisterWithRegistrar},
        {"WindowToFrontPlugin", &WindowToFrontPluginRegisterWithRegistrar},
    };
    return plugins;
}

// Walks the table from top to bottom, so ConnectivityPlugin comes first and WindowToFrontPlugin
// last. The engine is used without a check and must not be null; MiranelWindow calls this after
// testing it.
void RegisterHostPlugins(miranel::Engine* engine) {
    for (const HostPlugin& plugin : HostPlugins())
        plugin.registerWithRegistrar(
            engine->registrarForPlugin(QString::fromLatin1(plugin.registrationName)));
}

}  // namespace kordavel::host
