#pragma once

#include "core/services/database/database_service.h"

#include <memory>

namespace kordavel {

class DatabaseServiceImpl : public DatabaseService {
  public:
    DatabaseServiceImpl();
    ~DatabaseServiceImpl() override;

    AppDatabase& database() override;
    QCoro::Task<void> close() override;

  private:
    std::unique_ptr<AppDatabase> _database;
};

}  // namespace kordavel
