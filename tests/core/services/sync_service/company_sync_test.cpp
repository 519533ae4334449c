#include "core/services/sync_service/company_sync/company_sync.h"
#include "tests/core/services/database/database_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

class CompanySyncTest : public kordavel::test::DatabaseFixture {
  protected:
    qint64 queued() {
        return await(db().select("SELECT count(*) AS n FROM \"SyncOutbox\" WHERE \"SyncKey\" = "
                                 "'company' AND \"RowID\" = 1 AND \"Operation\" = 'upsert'"))
            .value(0)
            .value("n")
            .toLongLong();
    }
    CompanySync sync{service};
};

// Marked twice, the row is queued once; once the push has claimed it, a new change queues again;
// inside a transaction that rolls back, nothing stays queued.
TEST_F(CompanySyncTest, QueuesTheCompanyOnceWhileItWaits) {
    await(sync.markDirty());
    await(sync.markDirty());
    EXPECT_EQ(queued(), 1);

    await(db().execute("UPDATE \"SyncOutbox\" SET \"Claimed\" = 1"));
    await(sync.markDirty());
    EXPECT_EQ(queued(), 2);

    await(db().execute("DELETE FROM \"SyncOutbox\""));
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await sync.markDirty(tx);
                     throw std::runtime_error("the company could not be stored");
                 })),
                 std::runtime_error);
    EXPECT_EQ(queued(), 0);
}

}  // namespace
