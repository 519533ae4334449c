#pragma once

// The engine's interface as the host, the plug-ins and the application library link it; every
// other symbol of the engine's library stays hidden.
#if defined(_WIN32)
#if defined(MIRANEL_ENGINE_IMPL)
#define MIRANEL_ENGINE_EXPORT __declspec(dllexport)
#else
#define MIRANEL_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define MIRANEL_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
