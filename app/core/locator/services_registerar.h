#pragma once

#include "core/app_initializer/app_initializer.h"

namespace kordavel {

class SecureStorage;

// Registers every long-lived service as a lazy singleton, in a fixed order. Called once.
void registerServices();

// What the start-up road uses itself, taken from the registrations.
struct StartUpServices {
    // The application's secure storage (the fresh-install wipe, the encrypted columns' key).
    SecureStorage& secureStorage;
    AppInitializer::Services initializer;
};
StartUpServices startUpServices();

}  // namespace kordavel
