#pragma once

#include "core/services/database/db_definition/db_definition.g.h"

namespace kordavel {

// The application's one database object. Its schema lifecycle (creation, upgrade, repair,
// reset, seeding) is installed as the connection's opening hook.
class AppDatabase : public GeneratedDatabase {
  public:
    static constexpr int kSchemaVersion = 9;

    explicit AppDatabase(std::unique_ptr<DatabaseConnection> connection);

    int schemaVersion() const { return kSchemaVersion; }
};

}  // namespace kordavel
