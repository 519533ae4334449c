#include "core/services/database/database_service_impl.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"

namespace kordavel {
namespace {

using PushAndFeedTest = test::SyncEngineFixture;
using FeedCounts = QMap<QString, qint64>;

TEST_F(PushAndFeedTest, AFeedReadBeforeThePushIsAnsweredAddsNoSecondRow) {
    test::await(engine.followFeed(kCompany));
    test::await(db().execute("DELETE FROM \"SyncOutbox\""));
    addAddresses(3);
    // The server stores the rows and announces them at once, and answers the push late.
    ASSERT_TRUE(peer().addFailure(
        test::SyncEngineFixture::json(R"({"path":"/sync/push","delayMs":400,"afterWork":true})")));
    QCoro::Task<qint64> push = engine.pushOutbox(addressSyncConfig(), kCompany);
    for (int i = 0; i < 2000 && serverRows("address").size() < 3; ++i) {
    }
    ASSERT_EQ(serverRows("address").size(), 3);
    QCoro::Task<FeedCounts> feed = engine.followFeed(kCompany);
    EXPECT_EQ(test::await(std::move(push)), 3);
    test::await(std::move(feed));
    EXPECT_EQ(count(db(), "Address"), 3);
    EXPECT_EQ(
        test::await(db().select("SELECT 1 FROM \"Address\" WHERE \"Remote_ID\" IS NULL")).size(),
        0);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(PushAndFeedTest, RowsWhoseAnswerWasLostAreAdoptedByTheFeed) {
    test::await(engine.followFeed(kCompany));
    test::await(db().execute("DELETE FROM \"SyncOutbox\""));
    const QList<qint64> ids = addAddresses(3);
    // The server stores the rows, then the connection drops before the answer.
    ASSERT_TRUE(peer().addFailure(test::SyncEngineFixture::json(
        R"({"path":"/sync/push","close":true,"afterWork":true,"times":2})")));
    EXPECT_FALSE(test::await(capture(engine.pushOutbox(addressSyncConfig(), kCompany))).ok());
    ASSERT_EQ(serverRows("address").size(), 3);
    // The records come back by the feed: they link the local rows, whose pending push wins.
    EXPECT_TRUE(test::await(engine.followFeed(kCompany)).isEmpty());
    EXPECT_EQ(count(db(), "Address"), 3);
    for (const qint64 id : ids) EXPECT_TRUE(remoteIdOf("Address", id).has_value());
    // Sent again, they update the server's rows instead of adding to them.
    EXPECT_EQ(test::await(engine.pushOutbox(addressSyncConfig(), kCompany)), 3);
    EXPECT_EQ(serverRows("address").size(), 3);
}

// A second device of the same company: its own application folder and database file, its own
// engine over the same back end.
struct SecondDevice {
    test::TempAppSupport support;
    DatabaseServiceImpl service;
    DeviceBinding binding{service};
    TableSyncEngine engine;
    SecondDevice(SyncService& transport) : engine(service, transport) {}
    ~SecondDevice() { test::await(service.close()); }
};

TEST_F(PushAndFeedTest, ADocumentMadeOnOneDeviceAppearsOnTheOtherLinked) {
    test::await(engine.followFeed(kCompany));
    const qint64 tax = test::await(db().select("SELECT \"ID\" FROM \"Tax\" ORDER BY ID LIMIT 1"))
                           .first()["ID"]
                           .toLongLong();
    const qint64 address = addAddress("Rue Didouche Mourad", std::nullopt);
    const qint64 partner =
        test::await(db().insert("INSERT INTO \"Partner\" (\"CompanyName\", "
                                "\"Default_Address_ID\") VALUES ('Cevital', ?)",
                                address));
    const qint64 product = test::await(
        db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\") VALUES ('100', '150')"));
    const qint64 order = test::await(
        db().insert("INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_state\") "
                    "VALUES ('CMD/1/2025', ?, 'confirmed')",
                    partner));
    for (const char* description : {"Huile", "Sucre"})
        test::await(db().insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Tax_ids\", \"Total_amount\", \"Total_tax\", "
            "\"Total_HT\") VALUES (?, ?, ?, '2', '0', ?, '0', '0', '0')",
            order, product, QString(description), QString::number(tax)));
    for (const SyncTableConfig& config : syncTables())
        test::await(engine.pushOutbox(config, kCompany));
    EXPECT_TRUE(outbox().empty());

    SecondDevice b(rest);
    test::await(b.binding.bind(kCompany));
    const FeedCounts counts = test::await(b.engine.followFeed(kCompany));
    EXPECT_EQ(counts.value("order"), 1);
    EXPECT_EQ(counts.value("order_line"), 2);
    EXPECT_EQ(counts.value("partner"), 1);
    AppDatabase& other = b.service.database();
    const SqlRows lines = test::await(other.select(
        "SELECT l.\"Description\", l.\"Tax_ids\", o.\"Order_ref\", p.\"CompanyName\", "
        "a.\"Address1\", pr.\"Remote_ID\" AS product FROM \"Order_line\" l JOIN \"Order\" o ON "
        "o.\"ID\" = l.\"Order_ID\" JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\" JOIN "
        "\"Address\" a ON a.\"ID\" = p.\"Default_Address_ID\" JOIN \"Product\" pr ON pr.\"ID\" = "
        "l.\"Product_ID\" ORDER BY l.\"Description\""));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]["Description"].toString(), "Huile");
    EXPECT_EQ(lines[1]["Description"].toString(), "Sucre");
    EXPECT_EQ(lines[0]["Order_ref"].toString(), "CMD/1/2025");
    EXPECT_EQ(lines[0]["CompanyName"].toString(), "Cevital");
    EXPECT_EQ(lines[0]["Address1"].toString(), "Rue Didouche Mourad");
    EXPECT_EQ(lines[0]["product"].toString(), remoteIdOf("Product", product));
    // The line's tax is B's row of the same server tax.
    const QString taxOnB = lines[0]["Tax_ids"].toString();
    EXPECT_EQ(test::await(other.select("SELECT \"Remote_ID\" FROM \"Tax\" WHERE \"ID\" = ?",
                                       taxOnB.toLongLong()))
                  .value(0)["Remote_ID"]
                  .toString(),
              remoteIdOf("Tax", tax));
    // B adopted the seeded taxes A pushed: none of them is queued again.
    EXPECT_TRUE(outbox(other).empty());
    // Deleted on A, gone from B: the order's delete reaches the feed before its lines' (parents
    // are pushed first), and B deletes them together.
    test::await(db().execute("DELETE FROM \"Order_line\" WHERE \"Order_ID\" = ?", order));
    test::await(db().execute("DELETE FROM \"Order\" WHERE \"ID\" = ?", order));
    for (const SyncTableConfig& config : syncTables())
        test::await(engine.pushOutbox(config, kCompany));
    const FeedCounts deleted = test::await(b.engine.followFeed(kCompany));
    EXPECT_EQ(deleted.value("order"), 1);
    EXPECT_EQ(deleted.value("order_line"), 2);
    EXPECT_EQ(count(other, "Order_line"), 0);
    EXPECT_EQ(count(other, "Order"), 0);
}

// A shop that worked alone before it was bound: nothing of its work waits in the outbox; the
// binding queues every row it holds once, in the registry's order, and the first push sends each
// with its latest content, parents before the rows that name them, so that a second device
// bootstraps the same books.
TEST_F(PushAndFeedTest, ADeviceBoundAfterItsWorkPushesEveryRowOnceParentsFirst) {
    test::await(db().execute("DELETE FROM \"SyncState\""));  // a device never bound
    const qint64 address = addAddress("Rue Larbi Ben M'hidi", std::nullopt);
    const qint64 gone = addAddress("Rue effacée", std::nullopt);
    const qint64 partner =
        test::await(db().insert("INSERT INTO \"Partner\" (\"CompanyName\", "
                                "\"Default_Address_ID\") VALUES ('Cevitel', ?)",
                                address));
    test::await(db().execute("UPDATE \"Partner\" SET \"CompanyName\" = 'Cevital' WHERE \"ID\" = ?",
                             partner));
    test::await(db().execute("DELETE FROM \"Address\" WHERE \"ID\" = ?", gone));
    const qint64 product = test::await(
        db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\") VALUES ('100', '150')"));
    const qint64 order = test::await(
        db().insert("INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_state\") "
                    "VALUES ('CMD/1/2026', ?, 'confirmed')",
                    partner));
    QList<qint64> lineIds;
    for (const char* description : {"Huile", "Sucre"})
        lineIds << test::await(db().insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, ?, ?, '2', '0', '0', '0', '0')",
            order, product, QString(description)));
    EXPECT_TRUE(outbox().empty());
    // Its rows are its own: it is not bound to a company without asking.
    EXPECT_TRUE(test::await(binding.hasUnsyncedData()));
    EXPECT_FALSE(test::await(binding.maySync(kCompany)));

    test::await(binding.bind(kCompany));
    QStringList queued;
    for (const OutboxRow& row : outbox()) {
        EXPECT_EQ(row.operation, "upsert");
        queued << QStringLiteral("%1 %2").arg(row.key).arg(row.rowId);
    }
    EXPECT_EQ(queued, QStringList({QStringLiteral("address %1").arg(address),
                                   QStringLiteral("partner %1").arg(partner),
                                   QStringLiteral("product %1").arg(product),
                                   QStringLiteral("order %1").arg(order),
                                   QStringLiteral("order_line %1").arg(lineIds[0]),
                                   QStringLiteral("order_line %1").arg(lineIds[1])}));
    // Bound again to the same company: nothing is queued twice.
    test::await(binding.bind(kCompany));
    EXPECT_EQ(outbox().size(), 6u);

    test::await(engine.followFeed(kCompany));
    for (const SyncTableConfig& config : syncTables())
        test::await(engine.pushOutbox(config, kCompany));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(serverRows("address").size(), 1);
    EXPECT_EQ(serverRows("partner").size(), 1);
    EXPECT_EQ(serverRows("order").size(), 1);
    EXPECT_EQ(serverRows("order_line").size(), 2);

    SecondDevice b(rest);
    test::await(b.binding.bind(kCompany));
    test::await(b.engine.followFeed(kCompany));
    AppDatabase& other = b.service.database();
    const SqlRows lines = test::await(other.select(
        "SELECT l.\"Description\", o.\"Order_ref\", p.\"CompanyName\", a.\"Address1\" FROM "
        "\"Order_line\" l JOIN \"Order\" o ON o.\"ID\" = l.\"Order_ID\" JOIN \"Partner\" p ON "
        "p.\"ID\" = o.\"Partner_ID\" JOIN \"Address\" a ON a.\"ID\" = p.\"Default_Address_ID\" "
        "ORDER BY l.\"Description\""));
    ASSERT_EQ(lines.size(), 2);
    for (const SqlRow& line : lines) {
        EXPECT_EQ(line["Order_ref"].toString(), "CMD/1/2026");
        EXPECT_EQ(line["CompanyName"].toString(), "Cevital");
        EXPECT_EQ(line["Address1"].toString(), "Rue Larbi Ben M'hidi");
    }
    EXPECT_EQ(count(other, "Address"), 1);
    EXPECT_TRUE(outbox(other).empty());
}

}  // namespace
}  // namespace kordavel
