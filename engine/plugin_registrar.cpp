#include "engine/plugin_registrar.h"

// The C handle is the registrar itself behind an opaque type.
struct MiranelDesktopPluginRegistrar {};

namespace miranel {

PluginRegistrar::PluginRegistrar(QString name, BinaryMessenger* messenger)
    : _name(std::move(name)), _messenger(messenger) {}

PluginRegistrar::~PluginRegistrar() {
    // Plug-ins go in the reverse order of their arrival.
    while (!_plugins.empty()) _plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
    if (plugin) _plugins.push_back(std::move(plugin));
}

MiranelDesktopPluginRegistrarRef PluginRegistrar::handle() {
    return reinterpret_cast<MiranelDesktopPluginRegistrarRef>(this);
}

PluginRegistrar* PluginRegistrar::fromHandle(MiranelDesktopPluginRegistrarRef handle) {
    return reinterpret_cast<PluginRegistrar*>(handle);
}

}  // namespace miranel
