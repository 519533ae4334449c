/*
 * Exercises a Socket.IO client against real servers: a Node peer in a child process for most
 * tests, and local TCP or WebSocket servers where a peer has to misbehave or record raw frames.
 * makeClient() builds a client whose signals are written into a shared record; a test then calls
 * open(), lets the Qt event loop run until a condition holds, and compares the record, the
 * client's state and the answers with what it expects. The fixture's tests share one peer, while
 * the heartbeat test starts its own with shorter times.
 */
#include "core/services/sync_service/socket_io/socket_io_client.h"
#include "core/helpers/async/wait_list.h"
#include "core/services/api/http_client.h"
#include "core/services/network/network_library.h"
#include "core/services/sync_service/socket_io/socket_io_exception.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/sync_service/socket_io/realtime_echo_peer.h"
#include "tests/support/async.h"

#include <QJsonDocument>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kordavel;
using namespace kordavel::socket_io;
using namespace std::chrono_literals;
using kordavel::test::await;
using kordavel::test::RealtimeEchoPeer;
using Reason = SocketIoClient::DisconnectReason;

namespace {

// An upper bound, not a delay: qWaitFor() returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

// What a client went through, recorded from its signals.
struct ClientRecord {
    int connects = 0;
    QStringList errors;
    // Filled together with errors, so the same index in both lists belongs to the same signal.
    QList<QJsonValue> errorData;
    QList<Reason> disconnects;
};

// The signal handlers hold their own reference to the record, so it stays valid when this struct
// is moved, and also while the client is being destroyed, although the member after it goes first.
struct ClientUnderTest {
    std::unique_ptr<SocketIoClient> client;
    std::shared_ptr<ClientRecord> record = std::make_shared<ClientRecord>();

    bool waitConnected() {
        return QTest::qWaitFor([&] { return client->isConnected(); }, kWaitMs);
    }
    // The record is not cleared between attempts, so after a first error this returns true at
    // once; waitDisconnect() behaves the same way.
    bool waitError() {
        return QTest::qWaitFor([&] { return !record->errors.isEmpty(); }, kWaitMs);
    }
    bool waitDisconnect() {
        return QTest::qWaitFor([&] { return !record->disconnects.isEmpty(); }, kWaitMs);
    }
};

// The coroutine reads the token out of the closure, so the returned function object has to stay
// alive until the body has run.
std::function<QCoro::Task<QJsonObject>()> tokenAuth(QString token) {
    return [token]() -> QCoro::Task<QJsonObject> { co_return QJsonObject{{"token", token}}; };
}

// Returns a client that is not opened yet, so a test can add its own listeners before open(). The
// connect timeout of 3 seconds is shorter than kWaitMs, so even a handshake that times out is
// reported while waitError() is still waiting. A null auth stands for a handshake without a
// payload.
ClientUnderTest makeClient(const QUrl& url, std::function<QCoro::Task<QJsonObject>()> auth,
                           QString nsp = QStringLiteral("/")) {
    ClientUnderTest made;
    SocketIoClient::Options options;
    options.url = url;
    options.nsp = std::move(nsp);
    options.auth = std::move(auth);
    options.connectTimeout = 3s;
    made.client = std::make_unique<SocketIoClient>(std::move(options));
    auto record = made.record;
    QObject::connect(made.client.get(), &SocketIoClient::connected,
                     [record] { ++record->connects; });
    QObject::connect(made.client.get(), &SocketIoClient::connectError,
                     [record](const QString& message, const QJsonValue& data) {
                         record->errors << message;
                         record->errorData << data;
                     });
    QObject::connect(made.client.get(), &SocketIoClient::disconnected,
                     [record](Reason reason) { record->disconnects << reason; });
    return made;
}

// The payload every round trip carries: text in several scripts, numbers, nesting, null.
QJsonArray unicodeArgs() {
    // 9007199254740991 is 2^53 - 1, the largest integer JavaScript counts as safe; a detour
    // through a narrower number type would change it.
    return QJsonArray{
        QJsonObject{{"name", QString::fromUtf8("Soci\u00e9t\u00e9 \u00ab Atlas \u00bb \u2014 "
                                               "\u0634\u0631\u0643\u0629 \U0001F600")},
                    {"qty", 2.5},
                    {"ids", QJsonArray{1, 9007199254740991LL}},
                    {"none", QJsonValue()},
                    {"ok", true}},
        QString::fromUtf8("\u0627\u0644\u062c\u0632\u0627\u0626\u0631"),
        42,
    };
}

class SocketIoClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A quick heartbeat, so that a test lives through several pings; a generous pong deadline,
        // so that a slow build that stalls its event loop for a moment is not dropped.
        peer = new RealtimeEchoPeer({"--ping-interval", "150", "--ping-timeout", "5000"});
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
    }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }

    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. After a failed connect the test therefore carries on with a
    // client that is not connected.
    ClientUnderTest connected(QString nsp = QStringLiteral("/")) {
        ClientUnderTest made =
            makeClient(peer->baseUrl(), tokenAuth(RealtimeEchoPeer::acceptedToken()), nsp);
        made.client->open();
        EXPECT_TRUE(made.waitConnected());
        return made;
    }

    // Static because the suite's set-up runs before a fixture object exists, and because the tests
    // share the one process.
    static RealtimeEchoPeer* peer;
};

RealtimeEchoPeer* SocketIoClientTest::peer = nullptr;

TEST_F(SocketIoClientTest, TheHandshakeCarriesTheAuthPayloadAndTheNamespaceDecides) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<QJsonObject>()> auth;
        QString nsp;
        bool accepted;
        QString error;
        QString reason;  // "data.reason" of the server's refusal
    };
    const QList<Case> cases = {
        {"the accepted token", tokenAuth(RealtimeEchoPeer::acceptedToken()), "/", true, {}, {}},
        {"another token", tokenAuth("stolen"), "/", false, "invalid_token", "refused token"},
        {"no payload", nullptr, "/", false, "invalid_token", "no token"},
        {"credentials that cannot be had",
         []() -> QCoro::Task<QJsonObject> {
             throw AppException("no account");
             // Not reached, but its co_return is what makes the lambda a coroutine: the exception
             // then travels in the task and does not leave the call itself.
             co_return QJsonObject{};
         },
         "/",
         false,
         "the handshake credentials failed: no account",
         {}},
        {"a namespace without credentials", nullptr, "/open", true, {}, {}},
        {"a namespace the server does not have",
         nullptr,
         "/nowhere",
         false,
         "Invalid namespace",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientUnderTest t = makeClient(peer->baseUrl(), c.auth, c.nsp);
        EXPECT_EQ(t.client->state(), SocketIoClient::State::Disconnected);
        t.client->open();
        // open() changes the state before it returns; the event loop has not run since the call.
        EXPECT_EQ(t.client->state(), SocketIoClient::State::Connecting);
        if (c.accepted) {
            ASSERT_TRUE(t.waitConnected());
            EXPECT_EQ(t.record->connects, 1);
            EXPECT_FALSE(t.client->sessionId().isEmpty());
            EXPECT_EQ(t.client->pingInterval(), 150ms);
            EXPECT_EQ(t.client->pingTimeout(), 5000ms);
        } else {
            ASSERT_TRUE(t.waitError());
            // Compares the whole list, so a refusal that is reported twice fails as well.
            EXPECT_EQ(t.record->errors, QStringList{c.error});
            // Where the error carries no data the lookup yields an empty string, which matches the
            // empty reason of those cases.
            EXPECT_EQ(t.record->errorData.at(0)["reason"].toString(), c.reason);
            EXPECT_EQ(t.client->state(), SocketIoClient::State::Disconnected);
            EXPECT_EQ(t.record->connects, 0);
            // A refused handshake is a connect error only; a disconnect is reported for
            // connections that were once established.
            EXPECT_TRUE(t.record->disconnects.isEmpty());
        }
    }
    // The server saw the payload as sent, over the WebSocket transport.
    ClientUnderTest t = connected();
    // The peer answers "seen" with one object that describes this session, hence the index 0.
    const QJsonArray seen = await(t.client->emitWithAck("seen", {}, 2s));
    EXPECT_EQ(seen.at(0)["auth"].toObject(), (QJsonObject{{"token", "good-token"}}));
    EXPECT_EQ(seen.at(0)["transport"].toString(), "websocket");
    // A namespace keeps to itself: the open namespace answers with its own name.
    ClientUnderTest open = makeClient(peer->baseUrl(), nullptr, "/open");
    open.client->open();
    ASSERT_TRUE(open.waitConnected());
    EXPECT_EQ(await(open.client->emitWithAck("whereami", {}, 2s)), QJsonArray{"/open"});
}

TEST_F(SocketIoClientTest, AConnectionThatNeverOpensEndsInAConnectError) {
    // Nothing listens on the first port; the second accepts TCP and never speaks WebSocket.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Binding and closing again yields a port number that was free a moment ago, so a connection
    // to it is refused.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* name;
        QUrl url;
        std::chrono::milliseconds timeout;
        QString errorStart;
    };
    // The refused connection fails by itself long before its 3 seconds. The silent server makes
    // the client wait out its timeout in full, so that one is kept at 200 ms.
    const QList<Case> cases = {
        {"refused", QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), 3s,
         "the connection failed"},
        {"silent", QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mute.serverPort())), 200ms,
         "the handshake timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketIoClient::Options options;
        options.url = c.url;
        options.connectTimeout = c.timeout;
        SocketIoClient client(options);
        QStringList errors;
        QObject::connect(&client, &SocketIoClient::connectError,
                         [&](const QString& message) { errors << message; });
        client.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kWaitMs));
        EXPECT_TRUE(errors.at(0).startsWith(c.errorStart)) << errors.at(0).toStdString();
        EXPECT_EQ(client.state(), SocketIoClient::State::Disconnected);
    }
}

TEST_F(SocketIoClientTest, EventsAndAcknowledgementsGoBothWaysWithUnicodeIntact) {
    ClientUnderTest t = connected();
    QList<QJsonArray> echoes;
    t.client->on("echo", [&](const QJsonArray& args, const SocketIoClient::Ack& ack) {
        // The peer sends the echo event without asking for an acknowledgement, so the handler gets
        // an empty Ack.
        EXPECT_FALSE(ack);
        echoes << args;
    });
    // Client to server and back as an event.
    t.client->emitEvent("echo", unicodeArgs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !echoes.isEmpty(); }, kWaitMs));
    EXPECT_EQ(echoes.at(0), unicodeArgs());
    // Client to server, answered by an acknowledgement (and the echo event).
    EXPECT_EQ(await(t.client->emitWithAck("echo", unicodeArgs(), 2s)), unicodeArgs());
    // No arguments have to come back as an empty array, not as an array with a null in it.
    EXPECT_EQ(await(t.client->emitWithAck("echo", {}, 2s)), QJsonArray{});

    // Server to client with an acknowledgement asked: the handler's reply goes back once.
    QList<QJsonArray> answers;
    t.client->on("answered",
                 [&](const QJsonArray& args, const SocketIoClient::Ack&) { answers << args; });
    struct Case {
        const char* name;
        bool reply;
        QJsonArray answer;
    };
    // The expected arrays are nested because the peer passes the whole reply on as one argument of
    // "answered", and the handler had put the received arguments as one element into that reply.
    // Without a reply the peer reports its own time-out, 300 in the request below, as an error
    // object.
    const QList<Case> cases = {
        {"answered", true, QJsonArray{QJsonArray{"got", unicodeArgs()}}},
        {"left unanswered", false, QJsonArray{QJsonObject{{"error", "operation has timed out"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the first case's answer at index 0.
        answers.clear();
        // The second round counts on on() replacing the earlier handler. If that one stayed in
        // place it would still see its own case and reply, and "left unanswered" would get an
        // answer.
        t.client->on("question", [&](const QJsonArray& args, const SocketIoClient::Ack& ack) {
            ASSERT_TRUE(ack);
            if (!c.reply) return;
            ack(QJsonArray{"got", args});
            ack(QJsonArray{"twice"});  // a second reply is not sent
        });
        await(t.client->emitWithAck(
            "ask", {QJsonObject{{"event", "question"}, {"args", unicodeArgs()}, {"timeout", 300}}},
            2s));
        // The acknowledgement of "ask" is not looked at; the result arrives in the separate
        // "answered" event, which may come later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, kWaitMs));
        EXPECT_EQ(answers.at(0), c.answer);
    }
    // Events the client does not listen to are dropped; the connection carries on.
    t.client->off("echo");
    t.client->emitEvent("say", {"nobody-listens", 1});
    // The acknowledgement still arrives although the "echo" listener is gone: answers are matched
    // to their call, not to a listener.
    EXPECT_EQ(await(t.client->emitWithAck("echo", {"still"}, 2s)), QJsonArray{"still"});
    EXPECT_TRUE(t.client->isConnected());
    // A binary event (even one the client listens to) is passed over, not a parse error.
    int binaries = 0;
    t.client->on("blob", [&](const QJsonArray&, const SocketIoClient::Ack&) { ++binaries; });
    await(t.client->emitWithAck("say-binary", {"blob"}, 2s));
    EXPECT_EQ(await(t.client->emitWithAck("echo", {"after"}, 2s)), QJsonArray{"after"});
    EXPECT_TRUE(t.client->isConnected());
    // Read after another round trip on the same connection, which gives a wrongly delivered event
    // the time to reach the handler.
    EXPECT_EQ(binaries, 0);
}

TEST_F(SocketIoClientTest, AnAcknowledgementThatDoesNotComeInTimeFailsAndALateOneIsIgnored) {
    ClientUnderTest t = connected();
    bool lateSent = false;
    // Registered before the calls, so the event cannot slip by while the loop below is still
    // waiting for its time-outs.
    t.client->on("slow-answered",
                 [&lateSent](const QJsonArray&, const SocketIoClient::Ack&) { lateSent = true; });
    struct Case {
        const char* event;
        QJsonArray args;
    };
    // "silent" gets no answer at all. "slow" is answered after 300 ms, about 200 ms later than the
    // call's limit of 100 ms.
    const QList<Case> cases = {{"silent", {}}, {"slow", {300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        try {
            await(t.client->emitWithAck(c.event, c.args, 100ms));
            ADD_FAILURE() << "no time-out";
        } catch (const SocketIoException& error) {
            // Both cases must look the same to the caller: a time-out is known by its kind, and
            // its message names the event, as in "slow timed out".
            EXPECT_EQ(error.kind(), SocketIoException::Kind::Timeout);
            EXPECT_EQ(error.message(), QString(c.event) + " timed out");
        }
    }
    // The late acknowledgement of "slow" arrives (the server says so right after it) and
    // answers nobody; later calls get their own answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lateSent; }, kWaitMs));
    // The values 0, 1 and 2 differ, so an answer handed to the wrong call would show.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(t.client->emitWithAck("echo", {i}, 2s)), QJsonArray{i});
    EXPECT_TRUE(t.client->isConnected());
}

TEST_F(SocketIoClientTest, NothingIsSentWhileNotConnectedOrWhenTooLarge) {
    ClientUnderTest t = makeClient(peer->baseUrl(), tokenAuth(RealtimeEchoPeer::acceptedToken()));
    // Turns the exception of a call into a value that can be compared. A call that does not throw
    // gives nullopt, which equals no kind and fails the check; exceptions of other types pass
    // through.
    const auto kindOf = [](auto&& call) -> std::optional<SocketIoException::Kind> {
        try {
            call();
        } catch (const SocketIoException& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // The call with an acknowledgement fails through its task, so it has to be awaited for the
    // exception to surface; emitEvent() throws directly.
    EXPECT_EQ(kindOf([&] { await(t.client->emitWithAck("echo", {}, 1s)); }),
              SocketIoException::Kind::NotConnected);
    EXPECT_EQ(kindOf([&] { t.client->emitEvent("echo"); }), SocketIoException::Kind::NotConnected);
    // Closed while still connecting: back to Disconnected without a signal, and it opens again.
    t.client->open();
    // Connecting does not count as connected: an event is refused, not queued until the handshake
    // is done.
    EXPECT_EQ(kindOf([&] { t.client->emitEvent("echo"); }), SocketIoException::Kind::NotConnected);
    t.client->close();
    EXPECT_EQ(t.client->state(), SocketIoClient::State::Disconnected);
    t.client->open();
    ASSERT_TRUE(t.waitConnected());
    // The abandoned first attempt must leave no trace: no error, no disconnect, and a single
    // connect, which belongs to the second open().
    EXPECT_TRUE(t.record->errors.isEmpty());
    EXPECT_TRUE(t.record->disconnects.isEmpty());
    EXPECT_EQ(t.record->connects, 1);
    // The server's largest payload is 1,000,000 bytes by default.
    const QString huge(600000, QChar(0x00e9));
    // The limit counts bytes, not characters. U+00E9 takes two bytes in UTF-8, so these 600,000
    // characters make 1,200,000 bytes and exceed the 1,000,000, although the character count alone
    // would fit.
    EXPECT_EQ(kindOf([&] { await(t.client->emitWithAck("echo", {huge}, 1s)); }),
              SocketIoException::Kind::TooLarge);
    EXPECT_EQ(kindOf([&] { t.client->emitEvent("echo", {huge}); }),
              SocketIoException::Kind::TooLarge);
    // The refusal concerns the one call; the connection stays up and a smaller message still gets
    // through.
    EXPECT_TRUE(t.client->isConnected());
    EXPECT_EQ(await(t.client->emitWithAck("echo", {"fits"}, 2s)), QJsonArray{"fits"});
}

TEST_F(SocketIoClientTest, AMessageOverTheRestBoundClosesTheConnectionWithALoggedReason) {
    QStringList logged;
    ConsoleLogger::setSink([&](const QString& line) { logged << line; });
    // The sink refers to a local list, so it has to be removed on every way out, including the
    // early return of a failed ASSERT. Declared after the list, the guard runs before the list is
    // destroyed.
    const auto restoreSink = qScopeGuard([] { ConsoleLogger::setSink(nullptr); });
    // The packet's own framing ("42[...]") comes on top of the text argument.
    const qint64 bound = network::kMaxWebSocketMessageBytes;
    // Keeps the WebSocket bound and the HTTP answer bound equal; changing one of them alone fails
    // here.
    EXPECT_EQ(bound, HttpClient::kDefaultMaxAnswerBytes);
    struct Case {
        const char* name;
        qint64 length;
        bool arrives;
    };
    // With the text as sole argument the framing 42["long","..."] adds 13 characters, so 64 below
    // the bound leaves the whole packet 51 below it. One above the bound is too long even before
    // the framing is counted.
    const Case cases[] = {
        {"just within the bound", bound - 64, true},
        {"just over the bound", bound + 1, false},
        {"fifty megabytes", qint64(50) * 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        ClientUnderTest t = connected();
        // Tells "nothing arrived" apart from an empty text, whose size would be 0.
        qint64 received = -1;
        t.client->on("long", [&](const QJsonArray& args, const SocketIoClient::Ack&) {
            received = args.at(0).toString().size();
        });
        t.client->emitEvent("say-long", {"long", c.length});
        if (c.arrives) {
            // Four times the usual wait, since some 16 MB have to be produced by the peer, sent
            // and parsed.
            ASSERT_TRUE(QTest::qWaitFor([&] { return received >= 0; }, 4 * kWaitMs));
            EXPECT_EQ(received, c.length);
            EXPECT_TRUE(t.client->isConnected());
            EXPECT_EQ(await(t.client->emitWithAck("echo", {"after"}, 2s)), QJsonArray{"after"});
        } else {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !t.record->disconnects.isEmpty(); }, 4 * kWaitMs));
            // Going over the bound ends the connection as a transport error, which sets it apart
            // from the transport close of a dropped connection.
            EXPECT_EQ(t.record->disconnects, QList<Reason>{Reason::TransportError});
            EXPECT_EQ(received, -1);
            // The number is written out: 16 * 1024 * 1024 = 16777216. Whoever changes the bound
            // has to change this text too.
            EXPECT_TRUE(logged.join('\n').contains("longer than 16777216 bytes was refused"))
                << logged.join('\n').toStdString();
            // The client connects again when its owner asks, as after any end.
            t.client->open();
            ASSERT_TRUE(t.waitConnected());
        }
        t.client->close();
    }
}

TEST_F(SocketIoClientTest, EveryEndOfAConnectionIsReportedWithItsReasonAndFailsWhatWaits) {
    struct Case {
        const char* name;
        std::function<void(SocketIoClient&)> end;
        Reason reason;
        QString serverSaw;  // the reason the server gave for it
    };
    // Each case pairs the reason the client reports with the one the server notes for the same
    // end; the two sides use their own wording.
    const QList<Case> cases = {
        {"the client closes", [](SocketIoClient& c) { c.close(); }, Reason::ClientDisconnect,
         "client namespace disconnect"},
        {"the server disconnects", [](SocketIoClient& c) { c.emitEvent("disconnect-me"); },
         Reason::ServerDisconnect, "server namespace disconnect"},
        {"the connection drops", [](SocketIoClient& c) { c.emitEvent("drop-me"); },
         Reason::TransportClose, "transport close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The credentials are asked again at every handshake.
        auto asked = std::make_shared<int>(0);
        ClientUnderTest t = makeClient(peer->baseUrl(), [asked]() -> QCoro::Task<QJsonObject> {
            ++*asked;
            co_return QJsonObject{{"token", RealtimeEchoPeer::acceptedToken()}};
        });
        t.client->open();
        ASSERT_TRUE(t.waitConnected());
        std::optional<SocketIoException::Kind> waiting;
        bool settled = false;
        // The client and the two results are passed as parameters, not captured: the closure is a
        // temporary that is gone after this statement, while the coroutine's frame keeps its
        // parameters. The references point to locals declared before it.
        auto pending = [](SocketIoClient& client, std::optional<SocketIoException::Kind>& kind,
                          bool& done) -> QCoro::Task<void> {
            try {
                // The peer does not answer "silent", and 10 seconds is longer than the waits of 5
                // seconds below, so the end of the connection has to be what wakes this call.
                co_await client.emitWithAck("silent", {}, 10s);
            } catch (const SocketIoException& error) {
                kind = error.kind();
            }
            done = true;
        }(*t.client, waiting, settled);
        c.end(*t.client);
        ASSERT_TRUE(t.waitDisconnect());
        EXPECT_EQ(t.record->disconnects, QList<Reason>{c.reason});
        EXPECT_EQ(t.client->state(), SocketIoClient::State::Disconnected);
        // The waiting call may resume after the disconnected signal, so it gets a wait of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, kWaitMs));
        EXPECT_EQ(waiting, SocketIoException::Kind::Disconnected);

        // The same client connects again when its owner asks, and the server saw the reason.
        t.client->open();
        ASSERT_TRUE(t.waitConnected());
        EXPECT_EQ(t.record->connects, 2);
        // One request per handshake: the first open() and this one make two. Credentials kept from
        // the first time would leave the count at 1.
        EXPECT_EQ(*asked, 2);
        // The end of the old session may reach the server's list after the new session has opened,
        // so the list is fetched again until its last entry is the expected reason.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QJsonArray reasons =
                    await(t.client->emitWithAck("seen", {}, 2s)).at(0)["disconnects"].toArray();
                return !reasons.isEmpty() && reasons.last().toString() == c.serverSaw;
            },
            kWaitMs));
        t.client->close();
    }
}

TEST_F(SocketIoClientTest, ADestroyedClientWakesWhatWaitsForItsAcknowledgement) {
    ClientUnderTest t = connected();
    bool abandoned = false;
    // Catches only the exception for an abandoned wait: a destroyed client has to be told apart
    // from a lost connection, which surfaces as a SocketIoException.
    auto pending = [](SocketIoClient& client, bool& flag) -> QCoro::Task<void> {
        try {
            co_await client.emitWithAck("silent", {}, 10s);
        } catch (const AbandonedWaitException&) {
            flag = true;
        }
    }(*t.client, abandoned);
    // From here on the coroutine's reference to the client dangles; its catch block touches
    // nothing but the flag, which is still alive.
    t.client.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return abandoned; }, kWaitMs));
}

// A heartbeat of its own: pings every 100 ms and a short deadline, so a stall shows quickly.
TEST(SocketIoHeartbeatTest, PingsKeepTheConnectionAndTheirAbsenceEndsIt) {
    // The client may go without a ping for 100 + 200 = 300 ms before it has to give up.
    RealtimeEchoPeer peer({"--ping-interval", "100", "--ping-timeout", "200"});
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    ClientUnderTest t = makeClient(peer.baseUrl(), tokenAuth(RealtimeEchoPeer::acceptedToken()));
    int pongs = 0;
    // Listens before open(), so the reports on the first pongs are not missed. The peer sends its
    // running count, which is why the value is assigned and not added.
    t.client->on("pong-seen", [&pongs](const QJsonArray& args, const SocketIoClient::Ack&) {
        pongs = args.at(0).toInt();
    });
    t.client->open();
    ASSERT_TRUE(t.waitConnected());
    // Several heartbeats pass (the server tells each answer it gets): the client answers every
    // ping, so the server keeps it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pongs >= 4; }, kWaitMs));
    // Four answers at a ping every 100 ms take about 400 ms, longer than the 300 ms allowed
    // without a ping, so a client that did not restart its deadline at each ping would have
    // dropped by now.
    EXPECT_TRUE(t.client->isConnected());
    EXPECT_TRUE(t.record->disconnects.isEmpty());
    // The server goes quiet: no ping within interval + timeout ends the connection.
    const QJsonArray stopped = await(t.client->emitWithAck("stop-pings", {}, 2s));
    // Were the pings still running, the wait below would fail for a reason that has nothing to do
    // with the client.
    ASSERT_TRUE(stopped.at(0)["ok"].toBool()) << QJsonDocument(stopped).toJson().toStdString();
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(t.waitDisconnect());
    EXPECT_EQ(t.record->disconnects, QList<Reason>{Reason::PingTimeout});
    // About 300 ms is expected; the margin up to 1500 ms is for a loaded machine.
    EXPECT_LT(elapsed.elapsed(), 1500);
}

// Credentials stay home on plain connections to another machine: a server on this machine's own
// network address opens the session and records every frame it receives.
TEST(SocketIoCredentialsTest, ThePayloadIsSentOnlyOverTlsOrToThisMachine) {
    // Takes the first IPv4 address that is not a loopback one. A connection to it stays on this
    // machine, yet its URL does not name the loopback host, so the client has to treat it as a
    // remote one.
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            outside = address;
            break;
        }
    }
    if (outside.isNull()) GTEST_SKIP() << "no network address besides the loopback";
    struct Case {
        const char* name;
        QHostAddress listen;
        bool sent;
    };
    const QList<Case> cases = {
        {"another machine over plain ws", outside, false},
        {"this machine", QHostAddress(QHostAddress::LocalHost), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server and therefore destroyed after it, so the accepted sockets,
        // which are its children, outlive the server.
        QObject accepted;  // the server's sockets belong to whoever takes them
        QWebSocketServer server(QStringLiteral("engine"), QWebSocketServer::NonSecureMode);
        ASSERT_TRUE(server.listen(c.listen));
        QStringList received;
        bool closed = false;
        QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
            QWebSocket* socket = server.nextPendingConnection();
            socket->setParent(&accepted);
            QObject::connect(socket, &QWebSocket::textMessageReceived,
                             [&](const QString& text) { received << text; });
            QObject::connect(socket, &QWebSocket::disconnected, [&closed] { closed = true; });
            // The leading 0 marks the Engine.IO open packet, which brings the session id and the
            // heartbeat times. It is the server's first message, and the client's answer to it is
            // the connect packet that would carry the credentials.
            socket->sendTextMessage(QStringLiteral(
                "0{\"sid\":\"s1\",\"upgrades\":[],\"pingInterval\":5000,\"pingTimeout\":5000,"
                "\"maxPayload\":1000000}"));
        });
        const QUrl url(
            QStringLiteral("http://%1:%2").arg(c.listen.toString()).arg(server.serverPort()));
        ClientUnderTest t = makeClient(url, tokenAuth("secret-token"));
        t.client->open();
        if (c.sent) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, kWaitMs));
            // In "40" the 4 is an Engine.IO message and the 0 a Socket.IO connect; the payload
            // follows directly. This server does not answer it, so the test waits for the frame
            // and not for a connected client.
            EXPECT_EQ(received, QStringList{"40{\"token\":\"secret-token\"}"});
        } else {
            // Withheld credentials have to surface as a connect error that names the cause, not as
            // a handshake without a payload.
            ASSERT_TRUE(t.waitError());
            EXPECT_EQ(t.record->errors,
                      QStringList{"credentials are sent only over an encrypted connection or to "
                                  "this machine"});
            // Whatever the client sent came before it closed the connection.
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, kWaitMs));
            EXPECT_TRUE(received.isEmpty());
        }
    }
}

}  // namespace
