/*
 * Declares the shared plug-in's registration function with C linkage, so its exported name is not
 * mangled. On Windows the library's own build must define NORVANE_SHARED_PLUGIN_IMPL to export it;
 * users leave that undefined and import it.
 */
#pragma once

#include "engine/engine_c_api.h"

#if defined(_WIN32)
#if defined(NORVANE_SHARED_PLUGIN_IMPL)
#define NORVANE_SHARED_PLUGIN_EXPORT __declspec(dllexport)
#else
#define NORVANE_SHARED_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define NORVANE_SHARED_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

NORVANE_SHARED_PLUGIN_EXPORT void NorvaneSharedPluginCApiRegisterWithRegistrar(
    MiranelDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
