#pragma once

#include <memory>

namespace kordavel {

class DatabaseConnection;

class Platform {
  public:
    // The desktop connection wrapped in a new statement log.
    static std::unique_ptr<DatabaseConnection> createDatabaseConnection();
};

}  // namespace kordavel
