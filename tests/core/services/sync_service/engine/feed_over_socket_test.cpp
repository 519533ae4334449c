#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/network/network_library.h"
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/sync_service/engine/sync_engine_fixture.h"
#include "tests/support/test_clock.h"
#include "tests/support/widget_lookup.h"

#include <QScopeGuard>

namespace kordavel {
namespace {

using namespace std::chrono_literals;

// Device A follows the feed as the application does, socket first over its realtime channel;
// device B, bound to the same company, over REST alone.
class FeedOverSocketTest : public test::SyncEngineFixture {
  protected:
    void SetUp() override {
        SyncEngineFixture::SetUp();
        if (HasFatalFailure()) return;
        ConsoleLogger::setSink([this](const QString& line) { logged << line; });
        test::await(DeviceBinding(deviceBService()).bind(kCompany));
        restOnly = std::make_unique<TableSyncEngine>(deviceBService(), rest);
    }
    void TearDown() override {
        realtime.disconnect();
        ConsoleLogger::setSink(nullptr);
        SyncEngineFixture::TearDown();
    }
    void connectSocket() {
        test::await(realtime.connect());
        ASSERT_TRUE(test::waitUntil([&] { return realtime.isConnected(); }));
    }
    // The synchronised rows a page can bring, as both devices store them.
    static QStringList books(AppDatabase& database) {
        QStringList rows;
        for (const SqlRow& r : test::await(database.select(
                 "SELECT \"Remote_ID\", \"Address1\" FROM \"Address\" ORDER BY \"Remote_ID\"")))
            rows << r["Remote_ID"].toString() + u' ' + r["Address1"].toString();
        for (const SqlRow& r : test::await(database.select(
                 "SELECT \"Remote_ID\", \"Name\" FROM \"Tax\" WHERE \"Remote_ID\" IS NOT NULL "
                 "ORDER BY \"Remote_ID\"")))
            rows << r["Remote_ID"].toString() + u' ' + r["Name"].toString();
        return rows;
    }
    static QJsonArray addresses(int n, const QString& prefix) {
        QJsonArray rows;
        for (int i = 0; i < n; ++i)
            rows.append(QJsonObject{{"address1", prefix + QString::number(i)}});
        return rows;
    }

    QStringList logged;
    BusServiceImpl bus;
    test::ManualClock clock;
    RealtimeSyncServiceImpl realtime{tokens, bus, {.ackTimeout = 5000ms, .backoffUnit = 5ms}};
    SocketSyncService socket{realtime, std::make_unique<SyncServiceImpl>(tokens, http), clock};
    TableSyncEngine overSocket{service, socket};
    std::unique_ptr<TableSyncEngine> restOnly;
};

// A feed page whose socket acknowledgement passes the bound closes the socket unread; the page
// comes again by REST from the same cursor and both devices end with the same rows.
TEST_F(FeedOverSocketTest, APageTooLargeForTheSocketComesByRestAndTheBooksEndTheSame) {
    seed("address", addresses(3, "Rue "));
    connectSocket();
    // Both devices hold the company as it is, with a cursor.
    (void)test::await(overSocket.followFeed(kCompany));
    (void)test::await(restOnly->followFeed(kCompany));
    ASSERT_EQ(books(db()), books(deviceB()));
    const std::optional<QString> cursor = test::await(binding.changeCursor());
    ASSERT_TRUE(cursor.has_value());

    seed("address", addresses(45, "Rue neuve "));
    seed("tax", {QJsonObject{{"name", "Taxe serveur"}, {"tax_type", "selling"}}});
    ASSERT_TRUE(peer().addFailure(QJsonObject{
        {"event", "sync:changes"}, {"padBytes", qint64(network::kMaxWebSocketMessageBytes) + 1}}));
    ASSERT_TRUE(peer().clearRequests());
    logged.clear();
    const QMap<QString, qint64> written = test::await(overSocket.followFeed(kCompany));
    EXPECT_EQ(written, (QMap<QString, qint64>{{"address", 45}, {"tax", 1}}));

    // The socket asked first and was closed on the answer; REST read the same page.
    QList<QJsonObject> asked;
    for (const QJsonValue& r : peer().requests())
        if (r["path"].toString().contains("changes")) asked << r.toObject();
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[0].value("method").toString(), "EMIT");
    EXPECT_EQ(asked[0].value("path").toString(), "sync:changes");
    EXPECT_EQ(asked[0].value("body")["after"].toString(), *cursor);
    EXPECT_EQ(asked[1].value("method").toString(), "GET");
    EXPECT_EQ(asked[1].value("path").toString(), "/sync/changes");
    EXPECT_EQ(asked[1].value("query")["after"].toString(), *cursor);
    EXPECT_TRUE(logged.join('\n').contains("longer than 16777216 bytes was refused"))
        << logged.join('\n').toStdString();

    (void)test::await(restOnly->followFeed(kCompany));
    EXPECT_EQ(books(db()).size(), 3 + 45 + 1);
    EXPECT_EQ(books(db()), books(deviceB()));
    EXPECT_EQ(test::await(binding.changeCursor()),
              test::await(DeviceBinding(deviceBService()).changeCursor()));
    // The channel is back and the next read goes over it again.
    ASSERT_TRUE(test::waitUntil([&] { return realtime.isConnected(); }));
    ASSERT_TRUE(peer().clearRequests());
    EXPECT_TRUE(test::await(overSocket.followFeed(kCompany)).isEmpty());
    EXPECT_EQ(requestedPaths().value(0), "sync:changes");
}

}  // namespace
}  // namespace kordavel
