/*
 * Makes the database connection by handing the desktop one to a `LogInterceptor`, which owns it
 * from then on.
 */
#include "core/services/database/platform/platform.h"

#include "core/services/database/log_interceptor.h"
#include "core/services/database/platform/platform_app.h"

namespace kordavel {

std::unique_ptr<DatabaseConnection> Platform::createDatabaseConnection() {
    return std::make_unique<LogInterceptor>(PlatformInterface::createDatabaseConnection());
}

}  // namespace kordavel
