/*
 * Drives the real-time connection against a test peer and watches what comes out on the bus.
 * BusLog turns bus events into text lines, the fixture class records retry delays and makes the
 * peer emit events, and settle() closes a batch by waiting for a marker. The tests cover the
 * translation of server events, when a socket is opened, how requests fail, and the growth of the
 * retry delay. They change the shared tokens, configuration and peer failures before the step that
 * reads them, so the order of statements matters.
 */
#include "tests/core/services/sync_service/transport/transport_fixture.h"

#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/bus_service/events/sync_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"

using namespace kordavel;
using namespace kordavel::test;
using namespace std::chrono_literals;

namespace {

// What reached the bus, one line per event.
class BusLog {
  public:
    // Subscribes to the whole bus and keeps the types the tests look at; other events add no line.
    // The handler holds this, so a log must stay at one address while subscribed. A reset without
    // an epoch is written as "none".
    explicit BusLog(BusService& bus)
        : _all(bus.on([this](const BusEvent& event) {
              if (auto* e = dynamic_cast<const SyncChangedEvent*>(&event))
                  lines << "changed " + e->table();
              else if (auto* r = dynamic_cast<const CompanyResetEvent*>(&event))
                  lines << QStringLiteral("reset %1 epoch %2")
                               .arg(r->companyId())
                               .arg(r->epoch() ? QString::number(*r->epoch()) : "none");
              else if (auto* n = dynamic_cast<const NotificationReceivedEvent*>(&event))
                  lines << "notification " + n->notification().title();
              else if (dynamic_cast<const SyncRequestedEvent*>(&event))
                  lines << "sync requested";
          })) {}
    QStringList lines;

  private:
    // Declared after lines, so the list exists before the first event can be handled and is
    // destroyed after the subscription.
    BusSubscription _all;
};

class RealtimeChannelTest : public TransportFixture {
  protected:
    RealtimeTimings timings() override {
        RealtimeTimings t = TransportFixture::timings();
        // Notes the delay in milliseconds when a retry is scheduled, not when it fires.
        t.onRetryScheduled = [this](std::chrono::milliseconds delay) {
            retries << static_cast<int>(delay.count());
        };
        return t;
    }
    void emitToMembers(const QString& event, const QJsonValue& payload) {
        const PeerReply reply = peer->request(
            "POST", peer->url("/__control/realtime/emit"),
            compact(QJsonObject{{"company_id", 1}, {"event", event}, {"payload", payload}}),
            {{"Content-Type", "application/json"}});
        // An ASSERT returns from this helper alone; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(reply.status, 202) << reply.body.toStdString();
    }
    // Waits for a marker event sent after the others, so that nothing else can still come.
    void settle(BusLog& log) {
        // The marker takes the same path as real events. It needs latest_id, because an event
        // without one is dropped and the wait would run out.
        emitToMembers("sync:changed", QJsonObject{{"table", "#marker"}, {"latest_id", 1}});
        ASSERT_TRUE(waitUntil([&] { return log.lines.contains("changed #marker"); }));
        log.lines.removeAll("changed #marker");
    }
    QList<int> retries;
};

TEST_F(RealtimeChannelTest, ServerEventsBecomeBusEventsAndMalformedOnesAreDropped) {
    BusLog log(bus);
    connectSocket();
    // Connecting itself asks for a sync. Waiting for that line and clearing it keeps it out of the
    // first case.
    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("sync requested"); }));
    log.lines.clear();
    struct Case {
        const char* event;
        QJsonValue payload;
        QStringList expected;
    };
    const QJsonObject notification{{"id", 9},
                                   {"company_id", 1},
                                   {"type", "order"},
                                   {"title", "New order"},
                                   {"body", "#42"},
                                   {"data", QJsonValue::Null},
                                   {"read_at", QJsonValue::Null},
                                   {"created_at", "2026-01-05T10:00:00.000Z"}};
    // The company in a reset comes from the payload: 7 is reported although the event goes to the
    // members of company 1. The epoch is optional, but a company_id given as the text "7" is
    // refused, as is a latest_id that is absent or null.
    const Case cases[] = {
        {"sync:changed",
         QJsonObject{{"table", "order"}, {"latest_id", 4}, {"origin", "x"}},
         {"changed order"}},
        {"sync:changed", QJsonObject{{"table", "order"}}, {}},
        {"sync:changed", QJsonObject{{"table", "order"}, {"latest_id", QJsonValue::Null}}, {}},
        {"sync:changed", QJsonObject{{"table", QJsonValue::Null}, {"latest_id", 4}}, {}},
        {"sync:changed", QJsonValue("order"), {}},
        {"company:reset", QJsonObject{{"company_id", 7}}, {"reset 7 epoch none"}},
        {"company:reset", QJsonObject{{"company_id", 1}, {"epoch", 3}}, {"reset 1 epoch 3"}},
        {"company:reset", QJsonObject{{"company_id", "7"}}, {}},
        {"notification:new", notification, {"notification New order"}},
        {"notification:new", QJsonObject{{"title", "no id"}}, {}},
        {"notification:new", QJsonArray{notification}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString(c.event) + " " + compact(QJsonArray{c.payload})).toStdString());
        emitToMembers(c.event, c.payload);
        // A dropped event leaves no trace to wait for, so the marker is what proves that an empty
        // result is final.
        settle(log);
        EXPECT_EQ(log.lines, c.expected);
        log.lines.clear();
    }

    // The back end's own announcements: another device's rows, a reset, a notification.
    peer->request("POST", peer->url("/__control/replication/rows"),
                  compact(QJsonObject{{"company_id", 1},
                                      {"table", "partner"},
                                      {"rows", QJsonArray{QJsonObject{{"name", "Cevital"}}}}}),
                  {{"Content-Type", "application/json"}});
    ASSERT_TRUE(peer->addNotification(QJsonObject{{"company_id", 1}, {"title", "Paid"}}));
    const PeerReply reset = peer->request("POST", peer->url("/companies/1/reset"), {},
                                          {{"Authorization", "Bearer " + tokens->mint().toUtf8()}});
    ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
    settle(log);
    EXPECT_EQ(log.lines, QStringList({"changed partner", "notification Paid", "reset 1 epoch 2"}));
}

TEST_F(RealtimeChannelTest, ConnectOpensOneSocketOnlyForASignedInAccountAndAConfiguredBackEnd) {
    tokens->signedIn = false;
    await(realtime->connect());
    EXPECT_FALSE(realtime->hasSocket());

    tokens->signedIn = true;
    // The loaded text has no backendWeb, so a signed-in account alone does not open a socket.
    DotEnv::loadFromText(QStringLiteral("oidcClientId=kordavel-app\n"));
    Config::forget();
    await(realtime->connect());
    EXPECT_FALSE(realtime->hasSocket());

    DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(peer->baseUrl().toString()));
    Config::forget();
    BusLog log(bus);
    await(realtime->connect());
    // A second connect must leave the first socket in use; a second connection would add another
    // "sync requested".
    await(realtime->connect());
    ASSERT_TRUE(waitUntil([&] { return realtime->isConnected(); }));
    settle(log);
    EXPECT_EQ(log.lines, QStringList({"sync requested"}));
    // Only the marker's socket heard it: one connection.
    emitToMembers("sync:changed", QJsonObject{{"table", "x"}, {"latest_id", 1}});
    settle(log);
    EXPECT_EQ(log.lines.count("changed x"), 1);
}

TEST_F(RealtimeChannelTest, RequestsFailAsUnavailableWhenNotConnectedOrNotAnswered) {
    const auto reasonOf = [&](const QString& event) {
        try {
            await(realtime->request(event, QJsonObject{{"company_id", 1}}));
        } catch (const SocketUnavailable& e) {
            return e.message();
        }
        return QStringLiteral("answered");
    };
    EXPECT_EQ(reasonOf("sync:head"), "socket unavailable: not connected");
    connectSocket();
    EXPECT_EQ(reasonOf("sync:head"), "answered");
    // One armed failure serves one request: this one is used up by the timeout, so the 403 armed
    // next meets its own request.
    ASSERT_TRUE(peer->addFailure(QJsonObject{{"event", "sync:head"}, {"noAck", true}}));
    EXPECT_EQ(reasonOf("sync:head"), "socket unavailable: sync:head timed out");
    ASSERT_TRUE(peer->addFailure(QJsonObject{{"event", "sync:head"}, {"status", 403}}));
    // A refusal is still an answer. It comes back as a value, not as an exception, and the caller
    // has to look at its status.
    const QJsonValue refused =
        await(realtime->request("sync:head", QJsonObject{{"company_id", 1}}));
    EXPECT_EQ(refused["status"].toInt(), 403);
    realtime->disconnect();
    EXPECT_EQ(reasonOf("sync:head"), "socket unavailable: not connected");
}

// Refused connections are retried after 5, 10, 20, 40, 60, 60 units; a connection resets the
// sequence, and so does disconnect, after which a pending retry never fires.
TEST_F(RealtimeChannelTest, RefusedConnectionsBackOffAndASuccessStartsTheSequenceAgain) {
    // The delay doubles from the base up to twelve times it: 5 s after 0 failures, 5 x 8 = 40 s
    // after 3, and 60 s instead of 80 s after 4. The run below shows the same ceiling with a 5 ms
    // base.
    EXPECT_EQ(RealtimeSyncServiceImpl::backoffDelay(0, 5s), 5s);
    EXPECT_EQ(RealtimeSyncServiceImpl::backoffDelay(3, 5s), 40s);
    EXPECT_EQ(RealtimeSyncServiceImpl::backoffDelay(4, 5s), 60s);
    EXPECT_EQ(RealtimeSyncServiceImpl::backoffDelay(9, 5s), 60s);

    BusLog log(bus);
    tokens->token = QStringLiteral("not-a-token");
    await(realtime->connect());
    ASSERT_TRUE(waitUntil([&] { return retries.size() >= 6; }));
    EXPECT_EQ(retries.mid(0, 6), QList<int>({5, 10, 20, 40, 60, 60}));

    // The handshake asks for the token again: a valid one lets the next retry in.
    tokens->token = tokens->mint();
    ASSERT_TRUE(waitUntil([&] { return realtime->isConnected(); }));
    EXPECT_EQ(realtime->failureCount(), 0);
    EXPECT_FALSE(realtime->retryScheduled());
    ASSERT_TRUE(waitUntil([&] { return log.lines.contains("sync requested"); }));

    // A dropped connection is reconnected at once; refused, it starts again at 5.
    retries.clear();
    // The bad token must be in place before the drop, because the reconnection follows at once and
    // asks for it.
    tokens->token = QStringLiteral("not-a-token");
    ASSERT_TRUE(peer->addFailure(QJsonObject{{"event", "sync:head"}, {"drop", true}}));
    EXPECT_THROW(await(realtime->request("sync:head", QJsonObject{{"company_id", 1}})),
                 SocketUnavailable);
    ASSERT_TRUE(waitUntil([&] { return !retries.isEmpty(); }));
    EXPECT_EQ(retries.first(), 5);

    realtime->disconnect();
    EXPECT_FALSE(realtime->hasSocket());
    EXPECT_FALSE(realtime->retryScheduled());
    EXPECT_EQ(realtime->failureCount(), 0);
    const qsizetype before = retries.size();
    // The condition never holds, so this is a plain wait of 80, longer than the largest delay of
    // 60; a retry still pending would have had time to show up.
    waitUntil([] { return false; }, 80);
    EXPECT_EQ(retries.size(), before);

    // The refused token is still set, so this attempt fails too; its first delay shows that
    // disconnect cleared the sequence.
    await(realtime->connect());
    ASSERT_TRUE(waitUntil([&] { return retries.size() > before; }));
    EXPECT_EQ(retries[before], 5);
}

}  // namespace
