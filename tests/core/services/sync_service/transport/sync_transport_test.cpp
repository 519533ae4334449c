/*
 * Exercises the sync operations over two roads, REST requests and the socket, against a peer that
 * stores rows and keeps a change feed. Many tests arm a failure on the peer, make a call, and
 * compare the outcome with the requests the peer received, which show the road taken. The socket
 * road has rules of its own: when it hands a call to REST, when it reports the failure itself, and
 * how long it then avoids the socket. The peer's log, its armed failures, the tokens and the clock
 * are shared state, so they are cleared or set before the call they are meant for.
 */
#include "tests/core/services/sync_service/transport/transport_fixture.h"

#include "core/services/bus_service/events/sync_changed_event.h"

#include <QJsonArray>

using namespace kordavel;
using namespace kordavel::test;

namespace {

constexpr qint64 kCompany = 1;
const QString kProduct = QStringLiteral("product");

// Adds to the transport fixture a view of what the peer stored, a way to arm a failure, and a way
// to turn an exception into text that a case can compare.
class SyncTransportTest : public TransportFixture {
  protected:
    QJsonObject replicated() {
        const PeerReply reply = peer->request("GET", peer->url("/__control/replication"));
        return reply.json()["companies"][QString::number(kCompany)].toObject();
    }
    // Without "times" an armed failure applies to one request; with it, to that many. A failed
    // ASSERT leaves just this helper.
    void arm(const QJsonObject& failure) { ASSERT_TRUE(peer->addFailure(failure)); }

    // The failure of `call`: its text, with "CompanyResetException: " before a reset.
    template <typename F>
    QString failureOf(F&& call) {
        try {
            // The first matching handler wins, so the reset is caught before the wider types;
            // otherwise it could lose its prefix.
            call();
        } catch (const CompanyResetException& e) {
            return QStringLiteral("CompanyResetException: ") + e.message();
        } catch (const SyncException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }
};

// Every operation over each road, against the replicating back end: what the peer stored, what
// the feed tells, and that nothing crossed over to the other road.
TEST_F(SyncTransportTest, EachOperationWorksOverRestAndOverTheSocket) {
    connectSocket();
    struct Road {
        const char* name;
        SyncService* transport;
        QStringList expected;
    };
    const Road roads[] = {
        {"rest",
         rest.get(),
         {"GET /sync/changes/head", "POST /sync/push", "GET /sync/pull", "POST /sync/delete",
          "GET /sync/changes", "GET /sync/changes/head"}},
        {"socket",
         socket.get(),
         {"EMIT sync:head", "EMIT sync:push", "EMIT sync:pull", "EMIT sync:delete",
          "EMIT sync:changes", "EMIT sync:head"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Both roads start from the same stored state and an empty log, so the second sees neither
        // the rows nor the requests of the first.
        ASSERT_TRUE(peer->setState(*seed));
        ASSERT_TRUE(peer->clearRequests());
        SyncService& t = *road.transport;

        // The cursor is taken before the push, so the page read from it later holds the two
        // inserts and the delete, three changes in all.
        const QString start = await(t.changesHead(kCompany));
        QList<QJsonObject> rows{productRow("Tea", "dev-a:1"), productRow("Mint", "dev-a:2")};
        const QList<SyncPushResult> pushed =
            await(t.push(kCompany, "dev-a", std::nullopt, rows, kProduct));
        ASSERT_EQ(pushed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(pushed[i].index, i);
            ASSERT_TRUE(pushed[i].id.has_value());
            EXPECT_FALSE(pushed[i].error.has_value());
        }
        EXPECT_NE(pushed[0].id, pushed[1].id);

        const QList<QJsonObject> pulled = await(t.pull(0, kCompany, 20, kProduct));
        ASSERT_EQ(pulled.size(), 2);
        EXPECT_EQ(pulled[0]["name"].toString(), "Tea");
        EXPECT_EQ(pulled[1]["id"].toInteger(), *pushed[1].id);

        // The epoch 1 given here is accepted, as is the push above without one.
        await(t.deleteRows(kCompany, "dev-a", 1, {*pushed[0].id}, kProduct));
        const SyncChangesPage page = await(t.changes(start, kCompany));
        ASSERT_EQ(page.changes.size(), 3);
        EXPECT_EQ(page.changes[0].table, kProduct);
        EXPECT_FALSE(page.changes[0].isDelete);
        ASSERT_TRUE(page.changes[0].row.has_value());
        EXPECT_EQ(page.changes[0].row->value("name").toString(), "Tea");
        EXPECT_TRUE(page.changes[2].isDelete);
        EXPECT_EQ(page.changes[2].id, *pushed[0].id);
        EXPECT_FALSE(page.hasMore || page.reset || page.wiped);
        // With nothing more to fetch, the page ends at the head, so both cursors must be equal.
        EXPECT_EQ(await(t.changesHead(kCompany)), page.next);
        EXPECT_EQ(received(), road.expected);
    }
    // REST queries carry numbers as text, socket payloads as numbers.
    bool sawPull = false;
    // The log was cleared at the start of the last road, so it holds the socket's requests, whose
    // path is the event name.
    for (const QJsonValue& entry : peer->requests()) {
        if (entry["path"] != "sync:pull") continue;
        sawPull = true;
        EXPECT_TRUE(entry["body"]["company_id"].isDouble());
        EXPECT_TRUE(entry["body"]["after_id"].isDouble());
        EXPECT_EQ(entry["body"]["limit"].toInt(), 20);
    }
    // Without this the loop would also pass if no pull had been logged.
    EXPECT_TRUE(sawPull);
    EXPECT_FALSE(socket->lastSocketFailure().has_value());
}

TEST_F(SyncTransportTest, AnEmptyPushOrDeleteSendsNothingOnEitherRoad) {
    connectSocket();
    for (SyncService* t :
         {static_cast<SyncService*>(rest.get()), static_cast<SyncService*>(socket.get())}) {
        EXPECT_TRUE(await(t->push(kCompany, "dev-a", 1, {}, kProduct)).isEmpty());
        await(t->deleteRows(kCompany, "dev-a", 1, {}, kProduct));
    }
    EXPECT_TRUE(received().isEmpty());
}

// The failure texts of the REST road, and which 409 answers mean a reset company.
TEST_F(SyncTransportTest, RestFailuresCarryTheirStatusAndBodyAndAResetIsRecognised) {
    // Read before a failure is armed, since the feed case needs a cursor to ask from.
    const QString cursor = await(rest->changesHead(kCompany));
    SyncService& t = *rest;
    const QJsonObject reset{{"message", "COMPANY_RESET"}};
    const QJsonObject other{{"message", "ROW_LOCKED"}};
    struct Case {
        const char* name;
        QJsonObject failure;
        std::function<void()> call;
        QString expected;
    };
    const std::function<void()> changes = [&] { await(t.changes(cursor, kCompany)); };
    const std::function<void()> head = [&] { await(t.changesHead(kCompany)); };
    const std::function<void()> pull = [&] { await(t.pull(0, kCompany, 20, kProduct)); };
    const std::function<void()> push = [&] {
        await(t.push(kCompany, "dev-a", 1, {productRow("Tea", "dev-a:9")}, kProduct));
    };
    const std::function<void()> remove = [&] {
        await(t.deleteRows(kCompany, "dev-a", 1, {5}, kProduct));
    };
    // A reset needs three things at once: a push or a delete, status 409, and a JSON message of
    // COMPANY_RESET. The pull, the other code and the plain text each lack one and fail with
    // status and body. The last case needs "times" 2, because the first 401 is answered with a
    // repeat and the second becomes the failure.
    const Case cases[] = {
        {"feed",
         {{"path", "/sync/changes"}, {"status", 500}, {"text", "feed down"}},
         changes,
         "Change feed failed (500): feed down"},
        {"head",
         {{"path", "/sync/changes/head"}, {"status", 503}, {"text", "later"}},
         head,
         "Change feed head failed (503): later"},
        {"pull",
         {{"path", "/sync/pull"}, {"status", 500}, {"text", "boom"}},
         pull,
         "Pull failed for product (500): boom"},
        {"push",
         {{"path", "/sync/push"}, {"status", 422}, {"text", "nope"}},
         push,
         "Push failed for product (422): nope"},
        {"delete",
         {{"path", "/sync/delete"}, {"status", 500}, {"text", "gone"}},
         remove,
         "Delete failed for product (500): gone"},
        {"push reset",
         {{"path", "/sync/push"}, {"status", 409}, {"json", reset}},
         push,
         "CompanyResetException: company reset"},
        {"delete reset",
         {{"path", "/sync/delete"}, {"status", 409}, {"json", reset}},
         remove,
         "CompanyResetException: company reset"},
        {"pull 409 is no reset",
         {{"path", "/sync/pull"}, {"status", 409}, {"json", reset}},
         pull,
         "Pull failed for product (409): {\"message\":\"COMPANY_RESET\"}"},
        {"push 409 of another code",
         {{"path", "/sync/push"}, {"status", 409}, {"json", other}},
         push,
         "Push failed for product (409): {\"message\":\"ROW_LOCKED\"}"},
        {"push 409 not JSON",
         {{"path", "/sync/push"}, {"status", 409}, {"text", "COMPANY_RESET"}},
         push,
         "Push failed for product (409): COMPANY_RESET"},
        {"401 after the refresh",
         {{"path", "/sync/pull"}, {"status", 401}, {"times", 2}, {"text", "expired"}},
         pull,
         "Pull failed for product (401): expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure that an earlier case did not use up must not reach this one.
        ASSERT_TRUE(peer->clearFailures());
        arm(c.failure);
        EXPECT_EQ(failureOf(c.call), c.expected);
    }
    // The real back end refuses a push of another data epoch as a reset, on both roads.
    connectSocket();
    ASSERT_TRUE(peer->clearFailures());
    for (SyncService* road :
         {static_cast<SyncService*>(rest.get()), static_cast<SyncService*>(socket.get())}) {
        EXPECT_EQ(
            failureOf([&] {
                // With no failure armed, the peer itself compares epochs: 1 is accepted elsewhere
                // in these tests, 99 is refused.
                await(road->push(kCompany, "dev-a", 99, {productRow("Tea", "dev-a:1")}, kProduct));
            }),
            "CompanyResetException: company reset");
    }
}

TEST_F(SyncTransportTest, WithoutAnAccountNothingIsSent) {
    tokens->signedIn = false;
    // Signed out, connect opens no socket, so both roads have to refuse by themselves and with the
    // same text.
    await(realtime->connect());
    EXPECT_FALSE(realtime->hasSocket());
    const QString text = "Not logged in \u2014 sync requires an account (see Settings > Account).";
    for (SyncService* t :
         {static_cast<SyncService*>(rest.get()), static_cast<SyncService*>(socket.get())}) {
        EXPECT_EQ(failureOf([&] { await(t->changesHead(kCompany)); }), text);
        EXPECT_EQ(failureOf([&] { await(t->pull(0, kCompany, 20, kProduct)); }), text);
        EXPECT_EQ(failureOf([&] {
                      await(t->push(kCompany, "d", 1, {productRow("Tea", "d:1")}, kProduct));
                  }),
                  text);
    }
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(SyncTransportTest, TokensGoOnlyToASecureBackEnd) {
    DotEnv::loadFromText(QStringLiteral("backendWeb=http://backend.example.invalid\n"));
    Config::forget();
    EXPECT_THROW(await(rest->changesHead(kCompany)), InsecureTransportException);
    // The refusal comes before a token is asked for, so there is none to send over plain http.
    EXPECT_EQ(tokens->asked, 0);
}

// A 401 is asked again once with a refreshed token, which goes with the second request.
TEST_F(SyncTransportTest, A401IsRepeatedOnceWithARefreshedToken) {
    // Armed for the pull path, so the push below passes and leaves the failure for the pull.
    arm({{"path", "/sync/pull"}, {"status", 401}, {"text", "expired"}});
    await(rest->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    ASSERT_TRUE(peer->clearRequests());
    const QList<QJsonObject> rows = await(rest->pull(0, kCompany, 20, kProduct));
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(tokens->forced, 1);
    const QJsonArray log = peer->requests();
    ASSERT_EQ(log.size(), 2);
    // The two entries are the refused pull and its repeat; the second carries the new token and
    // still has its query.
    EXPECT_NE(log[0]["authorization"], log[1]["authorization"]);
    EXPECT_EQ(log[1]["authorization"].toString(), "Bearer " + tokens->token);
    EXPECT_EQ(log[1]["query"]["after_id"].toString(), "0");
}

// What the socket's acknowledgement says decides: REST, a reset, or a failure with its text.
TEST_F(SyncTransportTest, TheSocketReplyDecidesBetweenRestAResetAndAFailure) {
    connectSocket();
    await(rest->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    struct Case {
        const char* name;
        QJsonObject failure;
        std::function<QString()> call;
        QString expected;
        QStringList requests;
    };
    SyncService& t = *socket;
    const std::function<QString()> pull = [&] {
        return QString::number(await(t.pull(0, kCompany, 20, kProduct)).size()) + " rows";
    };
    // A cursor has parts divided by colons. The first two are compared, "1:1" after the one push
    // above; the rest is left out.
    const std::function<QString()> head = [&] {
        return await(t.changesHead(kCompany)).section(':', 0, 1);
    };
    const std::function<QString()> push = [&] {
        return QString::number(
                   await(t.push(kCompany, "dev-a", 1, {productRow("Tea", "dev-a:1")}, kProduct))
                       .size()) +
               " results";
    };
    const std::function<QString()> remove = [&] {
        await(t.deleteRows(kCompany, "dev-a", 1, {42}, kProduct));
        return QStringLiteral("deleted");
    };
    // A 401 and a reply that is no object go on to REST. An object with another status, or without
    // one, ends the call, so its expected list holds no second request. A status or error that is
    // absent is written as null.
    const Case cases[] = {
        {"401 goes over REST",
         {{"event", "sync:pull"}, {"status", 401}, {"error", "invalid_token"}},
         pull,
         "1 rows",
         {"EMIT sync:pull", "GET /sync/pull"}},
        {"a bare text goes over REST",
         {{"event", "sync:head"}, {"ack", "not an object"}},
         head,
         "1:1",
         {"EMIT sync:head", "GET /sync/changes/head"}},
        {"reset",
         {{"event", "sync:push"}, {"status", 409}, {"error", "COMPANY_RESET"}},
         push,
         "CompanyResetException: company reset",
         {"EMIT sync:push"}},
        {"409 of another code",
         {{"event", "sync:push"}, {"status", 409}, {"error", "ROW_LOCKED"}},
         push,
         "sync:push failed (409): ROW_LOCKED",
         {"EMIT sync:push"}},
        {"no error",
         {{"event", "sync:delete"}, {"status", 500}},
         remove,
         "sync:delete failed (500): null",
         {"EMIT sync:delete"}},
        {"neither status nor error",
         {{"event", "sync:pull"}, {"ack", QJsonObject{{"ok", false}}}},
         pull,
         "sync:pull failed (null): null",
         {"EMIT sync:pull"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(peer->clearFailures());
        arm(c.failure);
        ASSERT_TRUE(peer->clearRequests());
        // Results and failures are brought to one text. A call that returns "1 rows" is thrown as
        // an AppException, comes back as "other: 1 rows", and loses its 7-character prefix below;
        // a call that throws never gets to this throw and keeps its own message.
        const QString outcome = failureOf([&] { throw AppException(c.call()); });
        EXPECT_EQ(outcome.startsWith("other: ") ? outcome.mid(7) : outcome, c.expected);
        EXPECT_EQ(received(), c.requests);
        // A reply, even a bad one, is no socket failure. If one were noted, the next case would go
        // straight to REST.
        EXPECT_FALSE(socket->lastSocketFailure().has_value());
    }
}

// A socket 401 goes to REST, whose own 401 is asked again once with a refreshed token.
TEST_F(SyncTransportTest, ASocket401IsRepeatedOverRestWhichRefreshesTheToken) {
    connectSocket();
    await(rest->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    arm({{"event", "sync:pull"}, {"status", 401}, {"error", "invalid_token"}});
    arm({{"path", "/sync/pull"}, {"status", 401}, {"text", "expired"}});
    ASSERT_TRUE(peer->clearRequests());
    // Counted as a difference, because the steps before may have refreshed a token too. The
    // socket's 401 must not add a refresh of its own: REST's accounts for the one expected.
    const int forcedBefore = tokens->forced;
    EXPECT_EQ(await(socket->pull(0, kCompany, 20, kProduct)).size(), 1);
    EXPECT_EQ(received(), QStringList({"EMIT sync:pull", "GET /sync/pull", "GET /sync/pull"}));
    EXPECT_EQ(tokens->forced, forcedBefore + 1);
}

// A socket that takes requests and never answers: the call completes over REST after the
// acknowledgement time, the next minute goes to REST directly (a failure exactly 60 s old
// included), and the first answered socket request after it clears the failure.
TEST_F(SyncTransportTest, AnUnansweredSocketMovesTheNextMinuteToRest) {
    connectSocket();
    await(rest->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    arm({{"event", "sync:pull"}, {"noAck", true}});
    ASSERT_TRUE(peer->clearRequests());
    // The test clock stands still during the real wait, so the failure is stamped with exactly
    // this time.
    const QDateTime failedAt = clock.now();
    EXPECT_EQ(await(socket->pull(0, kCompany, 20, kProduct)).size(), 1);
    EXPECT_EQ(received(), QStringList({"EMIT sync:pull", "GET /sync/pull"}));
    EXPECT_EQ(socket->lastSocketFailure(), failedAt);

    struct Step {
        qint64 secondsAfter;
        QStringList requests;
    };
    // The limit is inclusive: 60 s after the failure still goes to REST, 61 s tries the socket.
    // The REST successes at 30 s and 60 s must neither clear the failure nor move its time, or a
    // later step would take the other road.
    const Step steps[] = {
        {30, {"GET /sync/pull"}},
        {60, {"GET /sync/pull"}},
        {61, {"EMIT sync:pull"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.secondsAfter);
        clock.set(failedAt.addSecs(step.secondsAfter));
        ASSERT_TRUE(peer->clearRequests());
        EXPECT_EQ(await(socket->pull(0, kCompany, 20, kProduct)).size(), 1);
        EXPECT_EQ(received(), step.requests);
    }
    // The answered request at 61 s removed the note, so the REST period is over.
    EXPECT_FALSE(socket->lastSocketFailure().has_value());
}

// No socket is connected here. That is not noted as a socket failure, so it starts no minute of
// REST alone.
TEST_F(SyncTransportTest, WithoutAConnectedSocketEveryOperationGoesOverRest) {
    const QString head = await(socket->changesHead(kCompany));
    await(socket->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    EXPECT_EQ(await(socket->changes(head, kCompany)).changes.size(), 1);
    EXPECT_EQ(received(),
              QStringList({"GET /sync/changes/head", "POST /sync/push", "GET /sync/changes"}));
    EXPECT_FALSE(socket->lastSocketFailure().has_value());
}

// A socket push whose acknowledgement was lost is sent again over REST with the same
// "client_ref": the back end keeps one row per reference and the results name it.
TEST_F(SyncTransportTest, APushRepeatedAfterALostAcknowledgementIsAppliedOnce) {
    connectSocket();
    arm({{"event", "sync:push"}, {"noAck", true}});
    const QList<QJsonObject> rows{productRow("Tea", "dev-a:1"), productRow("Mint", "dev-a:2")};
    const QList<SyncPushResult> results =
        await(socket->push(kCompany, "dev-a", std::nullopt, rows, kProduct));
    // Both roads carried the push: the rows were sent twice, and the checks below show that the
    // peer kept them once.
    EXPECT_EQ(received(), QStringList({"EMIT sync:push", "POST /sync/push"}));
    const QJsonObject company = replicated();
    const QJsonArray stored = company["tables"][kProduct].toArray();
    ASSERT_EQ(stored.size(), 2);
    // The repeat must not add to the feed either, or readers of the feed would be told of the same
    // rows again.
    EXPECT_EQ(company["feed"].toArray().size(), 2);
    ASSERT_EQ(results.size(), 2);
    // The ids come from the REST reply and must name the rows stored, so the sender can tie its
    // own rows to them.
    EXPECT_EQ(results[0].id, stored[0]["id"].toInteger());
    EXPECT_EQ(results[1].id, stored[1]["id"].toInteger());
}

// With a late acknowledgement the back end's change announcement reaches the bus first.
TEST_F(SyncTransportTest, ALateAcknowledgementComesAfterTheChangeAnnouncement) {
    connectSocket();
    QStringList order;
    // The list order is declared before the subscription, so it is destroyed after it and outlives
    // the handler that writes to it.
    BusSubscription changed = bus.on<SyncChangedEvent>(
        [&](const SyncChangedEvent& e) { order << "changed " + e.table(); });
    // The peer does the work first and holds back the reply for 150 ms, which leaves time for the
    // announcement to arrive.
    arm({{"event", "sync:push"}, {"delayMs", 150}, {"afterWork", true}});
    const QList<SyncPushResult> results = await(
        socket->push(kCompany, "dev-a", std::nullopt, {productRow("Tea", "dev-a:1")}, kProduct));
    // Added once the push has returned, so its place in the list shows which came first.
    order << "acknowledged";
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].id.has_value());
    EXPECT_EQ(order, QStringList({"changed product", "acknowledged"}));
}

}  // namespace
