/*
 * Declares the lazy holder of the database object, with a notice that outlives it.
 */
#pragma once

#include "core/services/database/database_service.h"

#include <memory>

namespace kordavel {

class DatabaseServiceImpl : public DatabaseService {
  public:
    DatabaseServiceImpl();
    // Defined in the source file, since unique_ptr can delete AppDatabase only where its type is
    // complete.
    ~DatabaseServiceImpl() override;

    AppDatabase& database() override;
    QCoro::Task<void> close() override;
    void setRebuildNotice(std::function<void(const DatabaseRebuild&)> notice) override;

  private:
    std::unique_ptr<AppDatabase> _database;
    std::function<void(const DatabaseRebuild&)> _rebuildNotice;
};

}  // namespace kordavel
