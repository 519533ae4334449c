/*
 * Defines the C registration functions that the plug-in table points to. Each turns its opaque
 * handle into a registrar and gives it one new plug-in object; if there is no registrar, nothing
 * is added. Most go through AddIdlePlugin, while connectivity and SQLite have types of their own.
 */
#include "host/plugins/platform_plugins.h"

#include "host/plugins/host_plugins.h"

#include "engine/plugin_registrar.h"

#include <sqlite3.h>

namespace {

// A plug-in whose facility needs nothing at start still takes its place with its registrar.
class IdlePlugin : public miranel::Plugin {};

// Shared body of the registrations that need no start-up work. Each call makes a separate
// IdlePlugin and moves its ownership to the registrar, so no two registrations share an object.
void AddIdlePlugin(MiranelDesktopPluginRegistrarRef registrar) {
    if (auto* r = miranel::PluginRegistrar::fromHandle(registrar))
        r->addPlugin(std::make_unique<IdlePlugin>());
}

// The application reads the connectivity itself, from its network library loaded after the first
// frame: the host maps no network library at start.
class ConnectivityPlugin : public miranel::Plugin {};

// Does its work by being constructed: registering it is what initialises SQLite.
class SqliteNativePlugin : public miranel::Plugin {
  public:
    // SQLite treats a repeated initialise call as a no-op, so it does no harm if the library is
    // already in use.
    SqliteNativePlugin() { sqlite3_initialize(); }
};

}  // namespace

extern "C" {

// Same steps as AddIdlePlugin, but with its own type, which has no behaviour of its own either.
void ConnectivityPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    if (auto* r = miranel::PluginRegistrar::fromHandle(registrar))
        r->addPlugin(std::make_unique<ConnectivityPlugin>());
}

void FileSaverPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void FileSelectorPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void FirebaseCorePluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void SecureStoragePluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void GeolocationPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void LocalAuthPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

// Registered apart from VideoPlayerPlugin below: the table lists both names, so each needs its own
// function and gets its own idle object.
void VideoPlayerNativePluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void VideoPlayerPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void OidcBrowserPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void PrintingPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void ScreenInfoPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

// Cannot use AddIdlePlugin, because an IdlePlugin would leave out the sqlite3_initialize call.
// Without a registrar the plug-in is not constructed, and SQLite is not initialised here.
void SqliteNativePluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    if (auto* r = miranel::PluginRegistrar::fromHandle(registrar))
        r->addPlugin(std::make_unique<SqliteNativePlugin>());
}

void UrlLauncherPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void WindowManagerPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

void WindowToFrontPluginRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    AddIdlePlugin(registrar);
}

}  // extern "C"
