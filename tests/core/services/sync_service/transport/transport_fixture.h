#pragma once

#include "core/services/api/http_client.h"
#include "core/services/api/token_source.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"
#include "core/services/sync_service/transport/socket_sync_service.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"
#include "tests/support/test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kordavel::test {

inline QByteArray compact(const QJsonValue& value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Runs the event loop until the condition holds, for at most `ms`; whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The signed-in account as the local back end sees it: real access tokens of the peer, a new
// one at every forced refresh; `token` may be replaced by a test (an invalid one, say).
class PeerTokens : public TokenSource {
  public:
    PeerTokens(BackendPeer& peer, QString subject) : _peer(peer), _subject(std::move(subject)) {}

    bool isLoggedIn() const override { return signedIn; }
    QCoro::Task<std::optional<QString>> freshAccessToken(bool forceRefresh) override {
        ++asked;
        if (forceRefresh) ++forced;
        if (!signedIn) co_return std::nullopt;
        if (forceRefresh || token.isEmpty()) token = mint();
        // A copy: g++ 12 moves a member named in co_return.
        const QString current = token;
        co_return current;
    }

    QString mint() {
        const PeerReply reply =
            _peer.request("POST", _peer.url(QStringLiteral("/__control/tokens")),
                          compact(QJsonObject{{QStringLiteral("sub"), _subject}}),
                          {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return reply.json()[QStringLiteral("access_token")].toString();
    }

    bool signedIn = true;
    QString token;
    int asked = 0;
    int forced = 0;

  private:
    BackendPeer& _peer;
    QString _subject;
};

// One local back end for the suite, its data put back before each test; one device's transport
// over it: the REST transport, the realtime channel (short intervals) and the socket-first
// transport with a clock the test moves.
class TransportFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        peer = new BackendPeer();
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
        seed = new QJsonObject(peer->state());
    }
    static void TearDownTestSuite() {
        delete seed;
        seed = nullptr;
        delete peer;
        peer = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(peer->setState(*seed));
        ASSERT_TRUE(peer->clearFailures());
        DotEnv::loadFromText(QStringLiteral("backendWeb=%1\n").arg(peer->baseUrl().toString()));
        Config::forget();
        tokens = std::make_unique<PeerTokens>(*peer, QStringLiteral("user-alice"));
        realtime = std::make_unique<RealtimeSyncServiceImpl>(*tokens, bus, timings());
        socket = std::make_unique<SocketSyncService>(
            *realtime, std::make_unique<SyncServiceImpl>(*tokens, http), clock);
        rest = std::make_unique<SyncServiceImpl>(*tokens, http);
        ASSERT_TRUE(peer->clearRequests());
    }

    void TearDown() override {
        socket.reset();
        realtime.reset();
        QCoreApplication::processEvents();
        DotEnv::clear();
        Config::forget();
    }

    virtual RealtimeTimings timings() {
        return RealtimeTimings{.ackTimeout = std::chrono::milliseconds(250),
                               .backoffUnit = std::chrono::milliseconds(5)};
    }

    void connectSocket() {
        await(realtime->connect());
        ASSERT_TRUE(waitUntil([&] { return realtime->isConnected(); }));
    }

    // The requests the peer received since the last clear, as "METHOD path".
    QStringList received() {
        QStringList lines;
        for (const QJsonValue& entry : peer->requests())
            lines << entry[QStringLiteral("method")].toString() + u' ' +
                         entry[QStringLiteral("path")].toString();
        return lines;
    }

    static QJsonObject productRow(const QString& name, const QString& clientRef) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("client_ref"), clientRef}};
    }

    static inline BackendPeer* peer = nullptr;
    static inline QJsonObject* seed = nullptr;

    BusServiceImpl bus;
    HttpClient http{3000};
    ManualClock clock;
    std::unique_ptr<PeerTokens> tokens;
    std::unique_ptr<RealtimeSyncServiceImpl> realtime;
    std::unique_ptr<SocketSyncService> socket;
    std::unique_ptr<SyncServiceImpl> rest;
};

}  // namespace kordavel::test
