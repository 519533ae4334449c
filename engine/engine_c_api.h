#pragma once

// The engine's C interface as plug-in libraries see it: an opaque registrar handle.
#ifdef __cplusplus
extern "C" {
#endif

typedef struct MiranelDesktopPluginRegistrar* MiranelDesktopPluginRegistrarRef;

#ifdef __cplusplus
}
#endif
