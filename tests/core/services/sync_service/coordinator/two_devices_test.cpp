#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "tests/core/services/sync_service/coordinator/coordinator_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// A second device of the same account: its own application folder and database file, its own
// bus, the realtime socket to the local back end carrying its replication requests, and its own
// coordinator. It has never been bound: its first sweep binds it.
struct OtherDevice {
    explicit OtherDevice(TokenSource& tokens, HttpClient& http, Clock& clock)
        : realtime(tokens, bus,
                   RealtimeTimings{.ackTimeout = std::chrono::milliseconds(2000),
                                   .backoffUnit = std::chrono::milliseconds(20)}),
          transport(realtime, std::make_unique<SyncServiceImpl>(tokens, http), clock),
          backend(http, tokens),
          coordinator(SyncCoordinatorImpl::Collaborators{.bus = bus,
                                                         .account = tokens,
                                                         .selection = selection,
                                                         .database = service,
                                                         .transport = transport,
                                                         .company = company,
                                                         .clock = clock},
                      SyncCoordinatorTimings{.sweepInterval = std::chrono::hours(1),
                                             .pushDelay = std::chrono::milliseconds(100),
                                             .feedDelay = std::chrono::milliseconds(50)}) {}
    ~OtherDevice() {
        // No more notices; the reads they scheduled start and end before the file closes.
        realtime.disconnect();
        const QDeadlineTimer quiet(std::chrono::milliseconds(300));
        while (!quiet.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        test::settleDetached();
        await(service.close());
    }
    AppDatabase& db() { return service.database(); }

    TempAppSupport support;
    DatabaseServiceImpl service;
    BusServiceImpl bus;
    ChosenCompany selection;
    RealtimeSyncServiceImpl realtime;
    SocketSyncService transport;
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    CompanyServiceImpl companies{files, service, resources};
    BackendClient backend;
    CompanySync company{service, CompanySync::Collaborators{
                                     .backend = [this]() -> BackendClient& { return backend; },
                                     .companies = [this]() -> CompanyService& { return companies; },
                                     .bus = [this]() -> BusService& { return bus; }}};
    SyncCoordinatorImpl coordinator;
};

class TwoDevicesTest : public CoordinatorFixture {};

TEST_F(TwoDevicesTest, WhatOneDeviceSweepsReachesTheOtherByTheFeed) {
    ASSERT_FALSE(sweep().error);  // A's seeded taxes reach the server

    await(db().select("SELECT 1"));  // A's folder is taken before B's replaces the setting
    OtherDevice b(tokens, http, clock);
    await(b.coordinator.start());
    const SyncSummary first = await(b.coordinator.syncNow());
    ASSERT_FALSE(first.error) << first.error->toStdString();
    EXPECT_EQ(await(DeviceBinding(b.service).boundCompanyId()), kCompany);
    EXPECT_EQ(first.pending, 0);  // B took A's taxes instead of sending its own copies
    const qint64 taxesOnB = count(b.db(), "Tax");

    await(b.realtime.connect());
    ASSERT_TRUE(eventually([&b] { return b.realtime.isConnected(); }));
    // Connected, B asks for a sweep of its own; let it end before A writes.
    ASSERT_TRUE(eventually([&b] { return !b.coordinator.progress().value().running; }));

    addAddress("Rue Didouche Mourad", std::nullopt);
    addTax("TVA 19", std::nullopt);
    const SyncSummary sent = sweep();
    ASSERT_FALSE(sent.error) << sent.error->toStdString();
    EXPECT_EQ(sent.sent, 2);

    // The back end's notices reach B over its socket; B reads the feed.
    ASSERT_TRUE(eventually([&] { return count(b.db(), "Address") == 1; }));
    ASSERT_TRUE(eventually([&] { return count(b.db(), "Tax") == taxesOnB + 1; }));
    const SqlRows rows =
        await(b.db().select("SELECT \"Address1\", \"Remote_ID\" FROM \"Address\""));
    EXPECT_EQ(rows.first()["Address1"].toString(), "Rue Didouche Mourad");
    EXPECT_EQ(rows.first()["Remote_ID"].toString(), remoteIdOf("Address", 1).value_or(QString()));
    EXPECT_TRUE(outbox(b.db()).empty());
}

}  // namespace
