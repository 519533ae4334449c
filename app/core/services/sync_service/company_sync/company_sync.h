#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class DatabaseService;
class SqlRunner;

// The company row has no change-capture trigger: its writers queue it here, so that the next push
// sends the local company (with its stamp-duty document) to the back end.
class CompanySync {
  public:
    explicit CompanySync(DatabaseService& database) : _database(database) {}
    virtual ~CompanySync() = default;

    // Queues the company row once: nothing is added while an unclaimed company row waits.
    QCoro::Task<void> markDirty();
    QCoro::Task<void> markDirty(SqlRunner& in);

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
