/*
 * Bridges the exported C function to the C++ plug-in by turning the handle into a registrar.
 */
#include "norvane_shared/norvane_shared_plugin_c_api.h"

#include "norvane_shared_plugin.h"

void NorvaneSharedPluginCApiRegisterWithRegistrar(MiranelDesktopPluginRegistrarRef registrar) {
    norvane_shared::NorvaneSharedPlugin::RegisterOn(
        miranel::PluginRegistrar::fromHandle(registrar));
}
