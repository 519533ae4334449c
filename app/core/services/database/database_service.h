#pragma once

#include <QCoro/QCoroTask>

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
};

}  // namespace kordavel
