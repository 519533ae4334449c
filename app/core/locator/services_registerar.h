#pragma once

#include "core/app_initializer/app_initializer.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class DatabaseService;
class SecureStorage;

// Registers every long-lived service as a lazy singleton, in a fixed order. Called once.
void registerServices();

// Waits until the locator is ready, then registers every service (nothing is created yet).
QCoro::Task<void> registerDependencies();

// What the start-up road uses itself, taken from the registrations.
struct StartUpServices {
    // The application's secure storage (the fresh-install wipe, the encrypted columns' key).
    SecureStorage& secureStorage;
    // The database service, for who tells the user of a rebuilt file.
    DatabaseService& database;
    AppInitializer::Services initializer;
};
StartUpServices startUpServices();

}  // namespace kordavel
