#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

AppDatabase::AppDatabase(std::unique_ptr<DatabaseConnection> connection)
    : GeneratedDatabase(std::move(connection)) {}

}  // namespace kordavel
