#pragma once

#include "core/services/database/db_definition/database_rebuild.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace kordavel {

class AppDatabase;

// Hands out the application's one database object.
class DatabaseService {
  public:
    virtual ~DatabaseService() = default;

    // The held database object; built (without touching the file) when none is held.
    virtual AppDatabase& database() = 0;
    // Closes and forgets the held database object; the next database() builds a new one.
    virtual QCoro::Task<void> close() = 0;
    // Who tells the user that a damaged file was rebuilt (a copy kept aside): given to the held
    // database object and to every later one (AppDatabase::setRebuildNotice).
    virtual void setRebuildNotice(std::function<void(const DatabaseRebuild&)> notice) = 0;
};

}  // namespace kordavel
