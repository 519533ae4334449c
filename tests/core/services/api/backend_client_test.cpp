/*
 * Sends requests against servers on this machine and checks how they are refused, repeated, timed
 * out or cut short. The fixture runs a signed-in session against a local peer: a test queues
 * failures on the peer, awaits a request, then reads the peer's log to see what went over the
 * wire. The plain HTTP client is tried against two small TCP servers, one that stays silent and
 * one that streams a body of chosen length. Those two share the test's event loop, so they make
 * progress only while a test awaits or processes events.
 */
#include "core/services/api/backend_client.h"
#include "core/services/api/token_source.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

QStringList requestLines(const QJsonArray& log) {
    QStringList lines;
    for (const QJsonValue& entry : log)
        lines << entry["method"].toString() + " " + entry["path"].toString() + " " +
                     QString::number(entry["status"].toInt());
    return lines;
}

class BackendClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.signIn(BackendPeer::alice());
        // Signing in leaves its own requests in the peer's log; they are dropped so that the first
        // and last entries belong to the test.
        session.peer.clearRequests();
    }
    AuthSession session;
};

// Who gives the token decides whether a 401 is tried again with a fresh one.
TEST_F(BackendClientTest, OnlyTheSessionsOwnTokenIsRefreshedAndSentOnceMoreAfterA401) {
    struct Case {
        const char* name;
        bool withToken;
        // Empty: the client takes the token from the session. Set: this very text is sent, and a
        // 401 is handed back without a refresh.
        std::optional<QString> bearer;
        QStringList lines;
        bool authorized;  // whether the last request carried "Authorization"
    };
    const QList<Case> cases = {
        {"the session's token",
         true,
         std::nullopt,
         {"GET /companies 401", "POST /realms/kordavel/token 200", "GET /companies 200"},
         true},
        {"no token", false, std::nullopt, {"GET /companies 401"}, false},
        {"the caller's own token", true, QString("kept-token"), {"GET /companies 401"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.peer.clearRequests();
        session.peer.clearFailures();
        // Used up by one request. A client that wrongly tried again would get past it and add a
        // line to the log, which the comparison with c.lines would show.
        ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 401}}));
        const HttpResponse response = await(session.backend().send(
            {.method = "GET", .path = "/companies", .withToken = c.withToken, .bearer = c.bearer}));
        const QJsonArray log = session.peer.requests();
        EXPECT_EQ(requestLines(log), c.lines);
        EXPECT_EQ(response.status, c.lines.last().endsWith("200") ? 200 : 401);
        EXPECT_EQ(log.first()["contentType"].toString(), "application/json");
        const QString authorization = log.last()["authorization"].toString();
        EXPECT_EQ(!authorization.isEmpty(), c.authorized) << authorization.toStdString();
        if (c.bearer) {
            EXPECT_EQ(authorization, "Bearer " + *c.bearer);
        }
        if (c.withToken && !c.bearer) {
            // accessToken() is read after the answer, so in the first case this is the refreshed
            // token, and the repeat must have carried it rather than the refused one.
            EXPECT_EQ(authorization, "Bearer " + *session.auth->accessToken());
        }
    }
}

TEST_F(BackendClientTest, ASlowAnswerFailsWithTheCallersTextOrTheTransportFailure) {
    session.backend().http().setTimeoutMs(150);
    // Two failures, one for each request below. The 600 ms delay is four times the limit, so the
    // time-out comes first.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"delayMs", 600}, {"times", 2}}));
    BackendRequest own{.method = "GET", .path = "/companies"};
    // The handler throws, and its exception takes the place of the transport's. The second request
    // sets no handler and gets the HttpTransportException itself.
    own.onTimeout = [](const HttpTransportException& error) {
        throw AppException("Companies: " + error.message());
    };
    try {
        await(session.backend().send(std::move(own)));
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTransportException&) {
        ADD_FAILURE() << "the caller's failure was not used";
    } catch (const AppException& error) {
        EXPECT_TRUE(error.message().startsWith("Companies: No answer from")) << error.what();
    }
    try {
        await(session.backend().send({.method = "GET", .path = "/companies"}));
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTransportException& error) {
        EXPECT_TRUE(error.timedOut());
    }
}

TEST_F(BackendClientTest, ABackEndAddressThatWouldCarryTokensInTheClearIsRefusedBeforeSending) {
    DotEnv::loadFromText("backendWeb=http://backend.example.invalid\n");
    // Drops the settings already read, so the request sees the address loaded just above.
    Config::forget();
    EXPECT_THROW(await(session.backend().send({.method = "GET", .path = "/companies"})),
                 InsecureTransportException);
    EXPECT_TRUE(session.peer.requests().isEmpty());
}

// A server that takes the connection and never answers.
class SilentServer {
  public:
    SilentServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) _held.append(socket);
        });
    }
    QUrl url() const {
        return QUrl(QString("http://127.0.0.1:%1/never").arg(_server.serverPort()));
    }
    bool connected() const { return !_held.isEmpty(); }

  private:
    QTcpServer _server;
    // Not owning: each socket is a child of _server and goes with it. The list only tells that a
    // client has connected.
    QList<QTcpSocket*> _held;
};

// A server that answers every request with `size` bytes, written 64 KiB at a time as the
// connection drains, with a declared length or in chunks; it notes how much it wrote.
class StreamingServer {
  public:
    StreamingServer(qint64 size, bool declared) : _size(size), _declared(declared) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) serve(socket);
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/big").arg(_server.serverPort())); }
    qint64 written() const { return _written; }

  private:
    void serve(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        head += _declared ? "Content-Length: " + QByteArray::number(_size) + "\r\n"
                          : QByteArray("Transfer-Encoding: chunked\r\n");
        socket->write(head + "\r\n");
        _written = 0;
        // Tops up the socket while its buffer holds less than 64 KiB and runs again on each
        // bytesWritten, so _written stays close to what the connection has taken. A body of 1 MiB
        // goes out in 16 pieces. In chunked form a full piece is preceded by its size in hex,
        // "10000" for 65536.
        auto more = [this, socket] {
            while (_written < _size && socket->bytesToWrite() < 64 * 1024) {
                const qint64 chunk = qMin<qint64>(64 * 1024, _size - _written);
                const QByteArray bytes(int(chunk), ' ');
                socket->write(_declared ? bytes
                                        : QByteArray::number(chunk, 16) + "\r\n" + bytes + "\r\n");
                _written += chunk;
                // The zero-length chunk ends a chunked body. It is written once, in the pass that
                // reaches _size; after that the loop is not entered again.
                if (!_declared && _written >= _size) socket->write("0\r\n\r\n");
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        more();
    }

    QTcpServer _server;
    qint64 _size;
    bool _declared;
    qint64 _written = 0;
};

// An answer longer than the client's bound fails the request as soon as its declared length or
// what came in tells, long before it was sent whole; a shorter one is read whole.
TEST(HttpClientBoundTest, AnAnswerLongerThanTheBoundIsRefusedUnread) {
    constexpr qint64 kBound = 1024 * 1024;
    constexpr qint64 kLong = 64 * kBound;
    EXPECT_EQ(HttpClient::kDefaultMaxAnswerBytes, 16 * kBound);
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "chunked");
        StreamingServer server(kLong, declared);
        HttpClient http(20000);
        http.setMaxAnswerBytes(kBound);
        try {
            await(http.send("GET", server.url()));
            ADD_FAILURE() << "read whole";
        } catch (const HttpTransportException& error) {
            EXPECT_FALSE(error.timedOut());
            EXPECT_TRUE(error.message().contains("is longer than 1048576 bytes")) << error.what();
        }
        // Of the 64 MiB, less than 32 may have been written: the client has to stop the transfer,
        // not just discard what it reads.
        EXPECT_LT(server.written(), kLong / 2);

        // Exactly the bound, 1048576 bytes, is still accepted, and the chunk framing around the
        // body does not count towards it.
        StreamingServer small(kBound, declared);
        EXPECT_EQ(await(http.send("GET", small.url())).body.size(), kBound);
    }
}

// Counts the frames of the waiting coroutine that have ended.
struct FrameEnd {
    explicit FrameEnd(int& ended) : ended(ended) {}
    ~FrameEnd() { ++ended; }
    int& ended;
};

// The URL is taken by value because the caller passes a temporary. The client is a reference that
// the test destroys while this coroutine waits, so nothing may touch it after the co_await. An
// empty result means that an answer came.
QCoro::Task<QString> waitForAnswer(HttpClient& http, QUrl url, int& ended) {
    FrameEnd end(ended);
    try {
        co_await http.send("GET", url);
    } catch (const HttpTransportException& error) {
        co_return error.message();
    }
    co_return QString();
}

TEST(HttpClientLifetimeTest, ARequestInFlightWhenTheClientGoesEndsWithAFailureNotALeak) {
    SilentServer server;
    int ended = 0;
    auto http = std::make_unique<HttpClient>(60000);
    QCoro::Task<QString> waiting = waitForAnswer(*http, server.url(), ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connected(); }, 5000));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.isReady());
    EXPECT_EQ(ended, 0);

    http.reset();
    // No events are processed after reset(), so destroying the client must itself have resumed the
    // coroutine and let it run to its end.
    EXPECT_TRUE(waiting.isReady());
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(await(std::move(waiting)).contains("the client closed"));
}

}  // namespace
