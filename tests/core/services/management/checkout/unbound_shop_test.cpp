// A shop that is bound to no back end: its sales record nothing for a push that will never come,
// so its file grows by what its books hold; bound at last, every row it holds waits once.
#include "core/services/database/db_definition/schema_plan.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

#include <QDir>
#include <QFileInfo>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class UnboundShopTest : public CheckoutFixture {
  protected:
    qint64 fileSize() {
        (void)await(db().select("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(QDir(support.path()).filePath(QStringLiteral("kordavel.sqlite"))).size();
    }
    qint64 scalar(const QString& sql) {
        return await(db().select(sql)).value(0).at(0).toLongLong();
    }
};

TEST_F(UnboundShopTest, AThousandSalesLeaveTheOutboxEmptyAndBindingQueuesEachRowOnce) {
    const qint64 customer = await(db().insert(
        "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sonatrach', "
        "'customer')"));
    const ProductModel oil = article({.name = "Olive oil", .price = "100", .available = "100000"});
    const ProductModel bread = article({.name = "Bread", .price = "50", .available = "100000"});
    const QList<TicketCartLine> cart{TicketCartLine(oil, d("2")), TicketCartLine(bread, d("1"))};
    (void)await(till.checkout(cart, PaymentMode::cash, true));
    const qint64 before = fileSize();
    for (int sale = 0; sale < 1000; ++sale) {
        if (sale % 2 == 0)
            (void)await(till.checkout(cart, PaymentMode::cash, true));
        else
            (void)await(till.checkoutForCustomer(cart, customer, PaymentMode::cash, true));
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM \"Invoice\""), 500);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"SyncOutbox\""), 0);
    const qint64 growth = fileSize() - before;
    RecordProperty("file_growth_bytes", QString::number(growth).toStdString());
    EXPECT_LE(growth, 1800 * 1000) << growth << " bytes";

    // Bound: each stored row of a synchronised table waits once, the taxes' recorded changes
    // (none here) aside.
    DeviceBinding binding(service);
    await(binding.bind(12));
    qint64 stored = 0;
    for (const SyncKeyEntry& entry : schema_plan::syncKeys())
        if (!schema_plan::capturedWhileUnbound(entry.key))
            stored += scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(entry.table));
    EXPECT_GT(stored, 1000);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"SyncOutbox\""), stored);
    EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT DISTINCT \"SyncKey\", \"RowID\" FROM "
                     "\"SyncOutbox\")"),
              stored);
    // Bound, the sales are recorded again.
    (void)await(till.checkout(cart, PaymentMode::cash, true));
    EXPECT_GT(scalar("SELECT count(*) FROM \"SyncOutbox\""), stored);
}

}  // namespace
