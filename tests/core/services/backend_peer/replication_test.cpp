/*
 * Checks how the test back end replicates company data over REST and over a Socket.IO connection.
 * Most tests get an account's token, connect one or more devices and push rows; they then read the
 * result back by pull or from the change feed, or wait for the announcement on the socket. Rows
 * are matched by client_ref, changes by a cursor, and the company's epoch separates data before
 * and after a reset. Armed switches lose, delay or refuse answers to show that a repeated request
 * is applied once. The last test restarts the back end.
 */
#include "core/services/sync_service/socket_io/socket_io_client.h"
#include "core/services/sync_service/socket_io/socket_io_exception.h"
#include "tests/support/async.h"
#include "tests/support/backend_peer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kordavel;
using namespace kordavel::socket_io;
using namespace std::chrono_literals;
using kordavel::test::await;
using kordavel::test::BackendPeer;
using kordavel::test::PeerReply;

namespace {

// An upper limit and not a pause: the waits return as soon as their condition holds, so a large
// value costs time only when something fails.
constexpr int kReplicationWaitMs = 5000;

// QJsonDocument holds an array or an object. Any other value is written as an empty object, so
// callers pass one of those two kinds.
QByteArray compactJson(const QJsonValue& value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// One device of the test: a realtime connection to the back end and the events it received.
struct RealtimeDevice {
    std::unique_ptr<SocketIoClient> client;
    // In order of arrival, the event's name with its first argument.
    QList<QPair<QString, QJsonValue>> events;
    // Messages of refused or failed connection attempts; empty after a handshake that went well.
    QStringList errors;

    QList<QJsonValue> eventsNamed(const QString& name) const {
        QList<QJsonValue> found;
        for (const auto& [event, payload] : events)
            if (event == name) found << payload;
        return found;
    }
    // The first argument of the acknowledgement of a replication request.
    QJsonObject request(const QString& event, const QJsonObject& payload,
                        std::chrono::milliseconds timeout = 3s) {
        // An acknowledgement that does not come in time, or a connection that ends, is thrown as
        // SocketIoException. Tests that expect this call emitWithAck themselves.
        return await(client->emitWithAck(event, {payload}, timeout)).at(0).toObject();
    }
};

// Gives a test a running peer and the token of the account used by default. Requests go through
// rest() or a connected device, and both fall back to that token when no other is named.
class ReplicationPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        token = tokenFor("user-alice");
        // Without a token the later requests would fail for a reason that has nothing to do with
        // the test, so it stops here.
        ASSERT_FALSE(token.isEmpty());
    }

    // Obtains a token from the peer's control path, with no login or browser involved. On failure
    // it records the error and returns an empty or unusable text, as a value-returning function
    // cannot assert.
    QString tokenFor(const QString& sub) {
        const PeerReply reply = peer.request("POST", peer.url("/__control/tokens"),
                                             compactJson(QJsonObject{{"sub", sub}}),
                                             {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return reply.json()["access_token"].toString();
    }

    // A null body, the default, is sent as no bytes at all. An empty bearer means the default
    // token, so this helper cannot send a request without one.
    PeerReply rest(const QByteArray& verb, const QString& path, const QJsonValue& body = {},
                   const QString& bearer = {}) {
        return peer.request(
            verb, peer.url(path),
            body.isUndefined() || body.isNull() ? QByteArray() : compactJson(body),
            {{"Content-Type", "application/json"},
             {"Authorization", "Bearer " + (bearer.isEmpty() ? token : bearer).toUtf8()}});
    }

    // Connects one device and waits until the handshake has been accepted or refused. It returns
    // the device in both cases, so the caller has to check isConnected(). As in rest(), an empty
    // bearer stands for the default token.
    std::unique_ptr<RealtimeDevice> device(const QString& bearer = {}) {
        // Kept on the heap because the handlers below hold its address, which must stay the same
        // when the pointer is returned to the caller.
        auto made = std::make_unique<RealtimeDevice>();
        SocketIoClient::Options options;
        options.url = peer.baseUrl();
        const QString used = bearer.isEmpty() ? token : bearer;
        // The token is copied into the lambda, since the client can ask for it after this function
        // has returned.
        options.auth = [used]() -> QCoro::Task<QJsonObject> {
            co_return QJsonObject{{"token", used}};
        };
        made->client = std::make_unique<SocketIoClient>(std::move(options));
        RealtimeDevice* raw = made.get();
        // The handlers are registered before open(), so an event that follows directly on the
        // handshake is not missed.
        for (const QString event : {"sync:changed", "company:reset", "notification:new"}) {
            made->client->on(event,
                             [raw, event](const QJsonArray& args, const SocketIoClient::Ack&) {
                                 raw->events.append({event, args.at(0)});
                             });
        }
        QObject::connect(made->client.get(), &SocketIoClient::connectError,
                         [raw](const QString& message) { raw->errors << message; });
        // Opened last, when both the event handlers and the error handler are in place.
        made->client->open();
        (void)QTest::qWaitFor(
            [raw] { return raw->client->isConnected() || !raw->errors.isEmpty(); },
            kReplicationWaitMs);
        return made;
    }

    bool addSwitch(const QJsonObject& failure) { return peer.addFailure(failure); }

    // The same companies and members with no replicated data.
    void clearReplication() {
        // Reads the peer's state and sets it again without the accounts. Tokens issued earlier go
        // on working, as the test that calls this in a loop shows.
        QJsonObject data = peer.state();
        data.remove("accounts");
        ASSERT_TRUE(peer.setState(data));
    }

    // The body shared by both transports. The default epoch 1 is that of a company not yet reset;
    // QJsonValue() sends a null for a device that does not know the epoch.
    static QJsonObject pushBody(const QJsonArray& rows, const QJsonValue& epoch = 1,
                                const QString& table = "tax") {
        return {{"company_id", 1},
                {"table", table},
                {"rows", rows},
                {"device_id", "device-a"},
                {"epoch", epoch}};
    }

    BackendPeer peer;
    QString token;
};

// The first row leaves its bearer empty and so uses the default token from SetUp.
TEST_F(ReplicationPeerTest, TheRealtimeHandshakeNeedsAValidAccessToken) {
    struct Case {
        const char* name;
        QString bearer;
        bool accepted;
    };
    const QList<Case> cases = {
        {"a token of the provider", {}, true},
        {"a made-up token", "not-a-token", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = device(c.bearer);
        EXPECT_EQ(d->client->isConnected(), c.accepted);
        // Comparing the whole list shows a refused handshake reporting one error and an accepted
        // one reporting none.
        EXPECT_EQ(d->errors, c.accepted ? QStringList{} : QStringList{"invalid_token"});
    }
}

// Follows two rows through push, repeat, pull, feed and delete, changing transport on the way. The
// numbers expected late in the test depend on the pushes made early in it.
TEST_F(ReplicationPeerTest, BothTransportsServeOneStoreWithServerIdsAndClientRefs) {
    const auto a = device();
    ASSERT_TRUE(a->client->isConnected());
    // Accents, a dash and Arabic letters, to show that text keeps its characters on both
    // transports and in storage.
    const QString name = QString::fromUtf8("TVA \u00e0 19 % \u2014 \u0636\u0631\u064a\u0628\u0629");
    // Created over the socket, repeated over REST with the same client_ref: one server row.
    const QJsonObject first = a->request(
        "sync:push", pushBody({QJsonObject{{"name", name}, {"client_ref", "device-a:1"}},
                               QJsonObject{{"name", "TAP"}, {"client_ref", "device-a:2"}}}));
    // The answer is printed on failure, since it contains the error code.
    ASSERT_TRUE(first["ok"].toBool()) << compactJson(first).toStdString();
    // The index is the row's place in the request and the id is the one given by the server. The
    // answers have to be matched by index because a new row has no id to match by.
    EXPECT_EQ(first["data"].toArray(),
              (QJsonArray{QJsonObject{{"index", 0}, {"id", 1}, {"error", QJsonValue()}},
                          QJsonObject{{"index", 1}, {"id", 2}, {"error", QJsonValue()}}}));
    // Four rows with four outcomes: a repeat that finds row 1 by its client_ref, a change of row
    // 2, an id that does not exist and a value that is no object. The last two get an error of
    // their own, while the request as a whole still answers 200.
    const PeerReply again =
        rest("POST", "/sync/push",
             pushBody({QJsonObject{{"name", name}, {"client_ref", "device-a:1"}},
                       QJsonObject{{"id", 2}, {"name", "TAP 2"}, {"client_ref", "device-a:2"}},
                       QJsonObject{{"id", 77}, {"name", "gone"}}, QJsonValue(5)}));
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(
        again.json().toArray(),
        (QJsonArray{QJsonObject{{"index", 0}, {"id", 1}, {"error", QJsonValue()}},
                    QJsonObject{{"index", 1}, {"id", 2}, {"error", QJsonValue()}},
                    QJsonObject{{"index", 2}, {"id", QJsonValue()}, {"error", "NOT_FOUND"}},
                    QJsonObject{{"index", 3}, {"id", QJsonValue()}, {"error", "INVALID_ROW"}}}));

    // Pull by id: the rows above the given id, a page at a time, the same on both transports.
    const QJsonArray rows{QJsonObject{{"name", name}, {"client_ref", "device-a:1"}, {"id", 1}},
                          QJsonObject{{"id", 2}, {"name", "TAP 2"}, {"client_ref", "device-a:2"}}};
    // One page request with the rows it should give.
    struct PullCase {
        int afterId;
        int limit;
        QJsonArray rows;
    };
    // after_id is exclusive. With rows 1 and 2 stored, after 0 gives both, after 1 gives the
    // second, and after 2 gives none; a limit of 1 cuts the first case down to row 1.
    for (const PullCase& c :
         QList<PullCase>{{0, 20, rows}, {1, 20, {rows.at(1)}}, {0, 1, {rows.at(0)}}, {2, 20, {}}}) {
        SCOPED_TRACE(c.afterId);
        const QJsonObject socket = a->request(
            "sync:pull",
            {{"company_id", 1}, {"table", "tax"}, {"after_id", c.afterId}, {"limit", c.limit}});
        EXPECT_EQ(socket["data"].toArray(), c.rows);
        const PeerReply http =
            rest("GET", QStringLiteral("/sync/pull?table=tax&company_id=1&after_id=%1&limit=%2")
                            .arg(c.afterId)
                            .arg(c.limit));
        EXPECT_EQ(http.json().toArray(), c.rows);
    }

    // The feed: the head, then the changes after a cursor; the unchanged repeat wrote nothing.
    const QString head = a->request("sync:head", {{"company_id", 1}})["data"].toString();
    // Over REST the head is a JSON text on its own, so the quotation marks belong to the body.
    EXPECT_EQ(rest("GET", "/sync/changes/head?company_id=1").body, '"' + head.toUtf8() + '"');
    const QStringList parts = head.split(':');
    // A cursor has three parts, epoch, position and a tag, as in 1:3:tag. The parts are used by
    // index below, so their number is asserted.
    ASSERT_EQ(parts.size(), 3) << head.toStdString();
    EXPECT_EQ(parts.at(0), "1");
    // Three changes were recorded: row 1 created, row 2 created, row 2 renamed. The repeated row 1
    // and the two rows with errors added none.
    EXPECT_EQ(parts.at(1), "3");
    // Position 0 lies before the first change. The tag is taken over from the head because a
    // cursor with another tag is not recognised.
    const QJsonObject feed = a->request(
        "sync:changes", {{"company_id", 1}, {"after", "1:0:" + parts.at(2)}, {"limit", 100}});
    const QJsonArray changes = feed["data"]["changes"].toArray();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0)["table"].toString(), "tax");
    EXPECT_EQ(changes.at(2)["id"].toInt(), 2);
    // Creating and changing are both an upsert, and the entry carries the row's new content.
    EXPECT_EQ(changes.at(2)["op"].toString(), "upsert");
    EXPECT_EQ(changes.at(2)["row"]["name"].toString(), "TAP 2");
    EXPECT_EQ(changes.at(2)["origin"].toString(), "device-a");
    // The page reached the end of the feed, so its next cursor equals the head and has_more is
    // false.
    EXPECT_EQ(feed["data"]["next"].toString(), head);
    EXPECT_FALSE(feed["data"]["has_more"].toBool());

    // A delete is a feed change too; its answer is not read by the device.
    EXPECT_TRUE(a->request("sync:delete", {{"company_id", 1},
                                           {"table", "tax"},
                                           {"ids", QJsonArray{1, 99}},
                                           {"device_id", "device-a"},
                                           {"epoch", 1}})["ok"]
                    .toBool());
    // Starting from the earlier head gives just what happened since. The delete named 1 and 99,
    // but only the row that existed left a change, with a null in place of its content.
    const QJsonObject after =
        a->request("sync:changes", {{"company_id", 1}, {"after", head}, {"limit", 100}});
    EXPECT_EQ(after["data"]["changes"].toArray(),
              (QJsonArray{QJsonObject{{"table", "tax"},
                                      {"id", 1},
                                      {"op", "delete"},
                                      {"row", QJsonValue()},
                                      {"origin", "device-a"}}}));
}

// Three devices of three accounts listen while changes are made over REST, which shows that
// announcements follow membership of the company and not the transport of the request.
TEST_F(ReplicationPeerTest, MembersOfTheCompanyHearOfChangesResetsAndNotifications) {
    const auto a = device();
    const auto b = device(tokenFor("user-bob"));    // a member of company 1
    const auto c = device(tokenFor("user-carol"));  // in no company
    // The list is built from raw pointers because a unique_ptr cannot be copied into an
    // initializer list.
    for (const auto* d : {a.get(), b.get(), c.get()}) ASSERT_TRUE(d->client->isConnected());

    // A push over REST is announced on the socket too, with the greatest id and its origin.
    ASSERT_EQ(rest("POST", "/sync/push",
                   pushBody({QJsonObject{{"name", "a"}}, QJsonObject{{"name", "b"}}}, QJsonValue()))
                  .status,
              200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->eventsNamed("sync:changed").isEmpty(); },
                                kReplicationWaitMs));
    const QJsonObject changed{{"table", "tax"}, {"latest_id", 2}, {"origin", "device-a"}};
    // The push had two rows but is announced once, with latest_id 2, the greater of the ids 1 and
    // 2.
    EXPECT_EQ(b->eventsNamed("sync:changed"), QList<QJsonValue>{changed});
    // The account that pushed hears the event as well; its origin is what allows a device to
    // recognise a change of its own. The connections deliver independently, so this one needs its
    // own wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->eventsNamed("sync:changed").size() == 1; },
                                kReplicationWaitMs));

    // Has text outside Latin script and a nested object, both of which must arrive as they were
    // given.
    const QJsonObject notification{{"company_id", 1},
                                   {"type", "info"},
                                   {"title", "Bonjour"},
                                   {"body", QString::fromUtf8("\u0645\u0631\u062d\u0628\u0627")},
                                   {"data", QJsonObject{{"order_id", "42"}}}};
    ASSERT_TRUE(peer.addNotification(notification));
    // The event arrives some time after the control request has been answered, hence the wait
    // before the list is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->eventsNamed("notification:new").isEmpty(); },
                                kReplicationWaitMs));
    const QJsonObject received = b->eventsNamed("notification:new").at(0).toObject();
    EXPECT_EQ(received["id"].toInt(), 4);
    EXPECT_EQ(received["body"], notification["body"]);
    EXPECT_EQ(received["data"], notification["data"]);

    ASSERT_EQ(rest("POST", "/companies/1/reset").status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->eventsNamed("company:reset").isEmpty(); },
                                kReplicationWaitMs));
    // The reset moves the company from epoch 1 to epoch 2, and the event tells the members the new
    // number.
    const QList<QJsonValue> resetEvent{QJsonObject{{"company_id", 1}, {"epoch", 2}}};
    EXPECT_EQ(b->eventsNamed("company:reset"), resetEvent);
    // Carol hears nothing of a company she is not in: the answer to a request of hers comes on
    // her connection after anything sent to her before it.
    (void)c->request("sync:head", {{"company_id", 1}});
    EXPECT_TRUE(c->events.isEmpty());
}

// The epoch lets the back end refuse a device that still holds data from before the reset and
// would otherwise bring it back. Writes are checked on both transports, then cursors.
TEST_F(ReplicationPeerTest, AResetCompanyRefusesWritesOfTheOldEpochAndWipesOldCursors) {
    const auto a = device();
    ASSERT_TRUE(a->request("sync:push", pushBody({QJsonObject{{"name", "kept?"}}}))["ok"].toBool());
    // Taken before the reset, so that it names epoch 1 when it is used further down.
    const QString oldHead = a->request("sync:head", {{"company_id", 1}})["data"].toString();
    ASSERT_EQ(rest("POST", "/companies/1/reset").status, 200);

    struct Case {
        const char* name;
        QJsonValue epoch;
        bool accepted;
    };
    // The company is in epoch 2 now. 1 is refused, 2 is accepted, and so is a null, which is what
    // a device sends before it has learned an epoch.
    for (const Case& c : QList<Case>{{"the old epoch", 1, false},
                                     {"no epoch yet", QJsonValue(), true},
                                     {"the new epoch", 2, true}}) {
        SCOPED_TRACE(c.name);
        const QJsonObject socket =
            a->request("sync:push", pushBody({QJsonObject{{"name", "x"}}}, c.epoch));
        const PeerReply http =
            rest("POST", "/sync/push", pushBody({QJsonObject{{"name", "y"}}}, c.epoch));
        // Deletes obey the same check as pushes.
        const QJsonObject del = a->request(
            "sync:delete",
            {{"company_id", 1}, {"table", "tax"}, {"ids", QJsonArray{1}}, {"epoch", c.epoch}});
        if (c.accepted) {
            EXPECT_TRUE(socket["ok"].toBool());
            EXPECT_EQ(http.status, 200);
            EXPECT_TRUE(del["ok"].toBool());
        } else {
            // The same refusal in two shapes: on the socket the status and the code are fields of
            // the acknowledgement, over REST the status is the HTTP one and the code is in
            // message.
            EXPECT_EQ(socket,
                      (QJsonObject{{"ok", false}, {"status", 409}, {"error", "COMPANY_RESET"}}));
            EXPECT_EQ(http.status, 409);
            EXPECT_EQ(http.json().toObject(), (QJsonObject{{"message", "COMPANY_RESET"}}));
            EXPECT_EQ(del["status"].toInt(), 409);
        }
    }
    // The old rows are gone; a cursor of the old epoch is told the data was wiped, a cursor the
    // feed does not know is told to start again from the head.
    const QJsonObject wiped =
        a->request("sync:changes", {{"company_id", 1}, {"after", oldHead}, {"limit", 100}});
    EXPECT_TRUE(wiped["data"]["wiped"].toBool()) << compactJson(wiped).toStdString();
    // The cursor given in place of the old one starts with the new epoch, so a device can go on
    // from it.
    EXPECT_TRUE(wiped["data"]["next"].toString().startsWith("2:"));
    const QString head = a->request("sync:head", {{"company_id", 1}})["data"].toString();
    // Everything from the third part on, which would keep the tag whole even if it had a colon in
    // it.
    const QString tag = head.section(':', 2);
    // Both cursors name the right epoch. The first has a foreign tag, the second the right tag but
    // a position far beyond the few changes made here.
    for (const QString& cursor : {QStringLiteral("2:0:other"), QStringLiteral("2:999:") + tag}) {
        SCOPED_TRACE(cursor.toStdString());
        const QJsonObject page =
            a->request("sync:changes", {{"company_id", 1}, {"after", cursor}, {"limit", 100}});
        EXPECT_TRUE(page["data"]["reset"].toBool());
        // The device is sent to the current head and does not get the changes it may have missed,
        // so it has to fetch the rows by other means.
        EXPECT_EQ(page["data"]["next"].toString(), head);
    }
    const QJsonArray rows =
        a->request("sync:pull",
                   {{"company_id", 1}, {"table", "tax"}, {"after_id", 0}, {"limit", 20}})["data"]
            .toArray();
    // The accepted pushes of the loop left rows of their own, so the check is for the name of the
    // old row and not for an empty table.
    for (const QJsonValue& row : rows) EXPECT_NE(row["name"].toString(), "kept?");
}

// Reads 250 changes by following the next cursor as a device does, and notes the size of each
// page.
TEST_F(ReplicationPeerTest, TheFeedComesInPagesOfAtMostAHundred) {
    const auto a = device();
    QJsonArray seeded;
    // The rows are put in through the control path in one request, so the test starts from a
    // filled feed without pushing.
    for (int i = 0; i < 250; ++i)
        seeded.append(QJsonObject{{"name", QStringLiteral("product %1").arg(i)}});
    ASSERT_EQ(peer.request("POST", peer.url("/__control/replication/rows"),
                           compactJson(QJsonObject{
                               {"company_id", 1}, {"table", "product"}, {"rows", seeded}}),
                           {{"Content-Type", "application/json"}})
                  .status,
              201);
    const QString head = a->request("sync:head", {{"company_id", 1}})["data"].toString();
    // Position 0 with the current tag, the start of the feed.
    QString cursor = "1:0:" + head.section(':', 2);
    QList<int> sizes;
    QList<bool> more;
    int lastId = 0;
    // 250 rows need three pages. The limit of five ends the loop even if has_more stayed true, and
    // the comparison of sizes then fails.
    for (int page = 0; page < 5; ++page) {
        const QJsonObject answer =
            a->request("sync:changes", {{"company_id", 1}, {"after", cursor}, {"limit", 100}});
        const QJsonArray changes = answer["data"]["changes"].toArray();
        sizes << changes.size();
        more << answer["data"]["has_more"].toBool();
        for (const QJsonValue& change : changes) {
            // lastId runs on across pages, so a row repeated or left out at a page boundary breaks
            // the sequence from 1 to 250.
            EXPECT_EQ(change["id"].toInt(), lastId + 1);
            lastId = change["id"].toInt();
        }
        // The next request starts where this page ended, as told by the server and not computed
        // here.
        cursor = answer["data"]["next"].toString();
        if (!more.last()) break;
    }
    EXPECT_EQ(sizes, (QList<int>{100, 100, 50}));
    EXPECT_EQ(more, (QList<bool>{true, true, false}));
    // Having read everything, the device stands at the head that was asked for before the first
    // page.
    EXPECT_EQ(cursor, head);
    // A page the device asks larger is still a hundred; a member of another company is refused.
    const QJsonObject large =
        a->request("sync:changes",
                   {{"company_id", 1}, {"after", "1:0:" + head.section(':', 2)}, {"limit", 1000}});
    // The limit of 1000 is lowered without an error.
    EXPECT_EQ(large["data"]["changes"].toArray().size(), 100);
    // The account is not a member of company 2, so the pull is refused before any rows are
    // considered.
    EXPECT_EQ(a->request("sync:pull", {{"company_id", 2}, {"table", "product"}, {"after_id", 0}}),
              (QJsonObject{{"ok", false}, {"status", 403}, {"error", "NOT_A_COMPANY_MEMBER"}}));
    EXPECT_EQ(
        a->request("sync:changes", {{"company_id", 1}, {"after", "nonsense"}})["status"].toInt(),
        422);
}

// Lets a push fail in five ways, compares what the device notices and what was stored, and then
// repeats the push over REST. After the repeat there must be one row, whether or not the first
// attempt had stored it.
TEST_F(ReplicationPeerTest, SwitchesMakeTheSocketFailAsTheDeviceMustSurvive) {
    struct Case {
        const char* name;
        QJsonObject failure;
        std::optional<QJsonObject> reply;  // none: no acknowledgement
        // Set when the switch ends the connection; empty when the connection survives the failure.
        std::optional<SocketIoClient::DisconnectReason> ends;
        int storedAfter;  // rows of the table once the switch answered
    };
    // The first two rows are acknowledged with a refusal. The third does the work and stays
    // silent, which the device cannot tell from work not done. The last two end the connection,
    // from the transport and by a disconnect of the server, before anything is stored.
    const QList<Case> cases = {
        {"refused token",
         {{"status", 401}},
         QJsonObject{{"ok", false}, {"status", 401}, {"error", QJsonValue()}},
         {},
         0},
        {"reset company",
         {{"status", 409}, {"error", "COMPANY_RESET"}},
         QJsonObject{{"ok", false}, {"status", 409}, {"error", "COMPANY_RESET"}},
         {},
         0},
        {"stored but never acknowledged", {{"noAck", true}}, std::nullopt, {}, 1},
        {"dropped connection",
         {{"drop", true}},
         std::nullopt,
         SocketIoClient::DisconnectReason::TransportClose,
         0},
        {"server disconnect",
         {{"disconnect", true}},
         std::nullopt,
         SocketIoClient::DisconnectReason::ServerDisconnect,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Connected anew for each row, since some rows end the connection.
        const auto a = device();
        ASSERT_TRUE(a->client->isConnected());
        QList<SocketIoClient::DisconnectReason> ends;
        QObject::connect(a->client.get(), &SocketIoClient::disconnected,
                         [&](SocketIoClient::DisconnectReason reason) { ends << reason; });
        // The table is constant, so the event is added to a copy.
        QJsonObject failure = c.failure;
        failure["event"] = "sync:push";
        ASSERT_TRUE(addSwitch(failure));
        // The same body serves for the push and for its repeat. The null epoch keeps the epoch
        // check out of this test, and the client_ref is what marks the repeat as the same row.
        const QJsonObject body =
            pushBody({QJsonObject{{"name", c.name}, {"client_ref", "device-a:9"}}}, QJsonValue());
        std::optional<QJsonObject> reply;
        std::optional<SocketIoException::Kind> failed;
        try {
            // Not sent through request(), because the exception is part of the result. The limit
            // is short since the silent case waits for all of it.
            reply = await(a->client->emitWithAck("sync:push", {body}, 300ms)).at(0).toObject();
        } catch (const SocketIoException& error) {
            failed = error.kind();
        }
        // Two empty optionals compare equal, so this also checks that no answer came where none is
        // expected.
        EXPECT_EQ(reply, c.reply);
        if (!c.reply) {
            // A lost connection ends the wait at once as Disconnected; with the connection still
            // up, the wait ends in a Timeout.
            EXPECT_EQ(failed, c.ends ? SocketIoException::Kind::Disconnected
                                     : SocketIoException::Kind::Timeout);
        }
        if (c.ends) {
            // The exception and the disconnected signal need not come at the same moment, so the
            // signal is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, kReplicationWaitMs));
            EXPECT_EQ(ends.at(0), *c.ends);
        }
        // Read over REST because the device's socket can be closed by now.
        const auto stored = [&] {
            return rest("GET", "/sync/pull?table=tax&company_id=1&after_id=0&limit=20")
                .json()
                .toArray();
        };
        EXPECT_EQ(stored().size(), c.storedAfter);
        // The same push repeated over REST is applied once.
        const PeerReply http = rest("POST", "/sync/push", body);
        ASSERT_EQ(http.status, 200);
        const QJsonArray rows = stored();
        // In the silent case the row was already there and is found by its client_ref; in the
        // others the repeat creates it. The count is one either way.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(http.json()[0]["id"], rows.at(0)["id"]);
        // The next row of the table uses the same client_ref and expects its own stored count, so
        // this one's data has to go.
        clearReplication();
    }
}

// A device can hear of its own change before it learns the id its push was given. The test
// produces this order on purpose.
TEST_F(ReplicationPeerTest, ADelayedAcknowledgementComesAfterTheChangeIsAnnounced) {
    const auto a = device();
    // With afterWork the change is stored and announced at once, and just the acknowledgement is
    // held back for 200 ms.
    ASSERT_TRUE(addSwitch({{"event", "sync:push"}, {"delayMs", 200}, {"afterWork", true}}));
    ASSERT_TRUE(addSwitch({{"event", "sync:pull"}, {"delayMs", 150}}));  // a slow answer
    QElapsedTimer elapsed;
    elapsed.start();
    // A start value that no count can have.
    int echoesAtAck = -1;
    // The lambda counts the events as soon as the acknowledgement has returned. Counting later
    // would also accept an announcement that came after it.
    const QJsonObject reply = [&] {
        const QJsonObject answer = a->request(
            "sync:push", pushBody({QJsonObject{{"name", "early"}, {"client_ref", "device-a:5"}}}));
        echoesAtAck = a->eventsNamed("sync:changed").size();
        return answer;
    }();
    EXPECT_GE(elapsed.elapsed(), 200);
    EXPECT_EQ(echoesAtAck, 1);  // the echo came first
    // The announced id and the id in the late acknowledgement are the same, so a device can
    // connect the two.
    EXPECT_EQ(a->eventsNamed("sync:changed").at(0)["latest_id"], reply["data"][0]["id"]);
    // Without the restart the 200 ms of the push would already satisfy the check for 150 ms.
    elapsed.restart();
    const QJsonObject pulled =
        a->request("sync:pull", {{"company_id", 1}, {"table", "tax"}, {"after_id", 0}});
    EXPECT_GE(elapsed.elapsed(), 150);
    EXPECT_EQ(pulled["data"][0]["client_ref"].toString(), "device-a:5");
    // The request log shows the socket's requests with the switch that answered them.
    QStringList lines;
    // The log also has the HTTP requests, so the entries are narrowed down to those with the
    // method EMIT.
    for (const QJsonValue& entry : peer.requests())
        if (entry["method"] == "EMIT")
            lines << entry["path"].toString() + " " + QString::number(entry["status"].toInt()) +
                         (entry["failure"].isNull() ? "" : " switched");
    // A switch that merely delays leaves the status at 200 but is still noted in the entry.
    EXPECT_EQ(lines, (QStringList{"sync:push 200 switched", "sync:pull 200 switched"}));
}

// The same loss as on the socket, now over REST: the work is done, but the device does not get the
// answer in good time or at all, and sends the push again.
TEST_F(ReplicationPeerTest, ARestAnswerLostAfterTheWorkLeavesOneRowForARepeatedClientRef) {
    const auto a = device();
    struct Case {
        const char* name;
        QJsonObject failure;
        int status;  // of the first answer; 0: none came
    };
    const QList<Case> cases = {
        {"late answer", {{"delayMs", 200}, {"afterWork", true}}, 200},
        // Qt sends a request once more by itself when a kept-alive connection drops: every
        // attempt is dropped here, and each is applied once.
        {"dropped after the work", {{"close", true}, {"afterWork", true}, {"times", -1}}, 0},
    };
    // Counts the rows of the table so far. Data is kept between the rows, so it is the expected id
    // and the expected number of stored rows as well: 1 after the first, 2 after the second.
    int created = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the list empty, so that the wait below is ended by this row's announcement and
        // not by the one before.
        a->events.clear();
        QJsonObject failure = c.failure;
        failure["path"] = "/sync/push";
        ASSERT_TRUE(addSwitch(failure));
        // A new client_ref for each row, device-a:1 and then device-a:2; a shared one would make
        // the second push a repeat of the first.
        const QString ref = QStringLiteral("device-a:%1").arg(++created);
        const QJsonObject body = pushBody({QJsonObject{{"name", c.name}, {"client_ref", ref}}}, 1);
        const PeerReply first = rest("POST", "/sync/push", body);
        EXPECT_EQ(first.status, c.status);
        // The second switch has no end of its own and would drop the repeat as well, so it has to
        // be cleared before that is sent.
        ASSERT_TRUE(peer.clearFailures());
        // The change was stored and announced whatever became of the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a->eventsNamed("sync:changed").isEmpty(); },
                                    kReplicationWaitMs));
        const PeerReply again = rest("POST", "/sync/push", body);
        ASSERT_EQ(again.status, 200);
        // When the connection was dropped there is no first answer to compare with.
        if (c.status == 200) {
            EXPECT_EQ(first.json(), again.json());
        }
        // The repeat reports the id from the first attempt, which shows that it found the row and
        // did not add another.
        EXPECT_EQ(again.json()[0]["id"].toInt(), created);
        const QJsonArray rows =
            rest("GET", "/sync/pull?table=tax&company_id=1&after_id=0&limit=20").json().toArray();
        EXPECT_EQ(rows.size(), created);
    }
    // A switch that would both answer and wait for the work is refused.
    EXPECT_FALSE(addSwitch({{"path", "/sync/push"}, {"status", 500}, {"afterWork", true}}));
    // On its own afterWork names no delay and no dropped connection, so there is nothing to do
    // after the work.
    EXPECT_FALSE(addSwitch({{"event", "sync:push"}, {"afterWork", true}}));
}

}  // namespace

// Stock deltas move their product's figures exactly, each once however often it is sent, and the
// product's new figures go out on the feed; a product pushed again keeps them.
TEST_F(ReplicationPeerTest, StockDeltasMoveTheirProductsFiguresOnceEach) {
    // The product is pushed without quantities; its figures come from the deltas alone.
    const PeerReply product = rest(
        "POST", "/sync/push",
        pushBody({QJsonObject{{"sell_price", "10"}, {"client_ref", "device-a:1"}}}, 1, "product"));
    ASSERT_EQ(product.status, 200) << product.body.toStdString();
    // Read from the answer, as the deltas have to name the product by its server id.
    const qint64 id = product.json()[0]["id"].toInteger();
    // The head cursor comes as a bare JSON text.
    const QString head = QString::fromUtf8(rest("GET", "/sync/changes/head?company_id=1").body)
                             .remove(QLatin1Char('"'));
    // The first two deltas give 20 - 2.5 = 17.5 in quantity and 0 + 1.25 = 1.25 reserved. Amounts
    // are sent as text to stay exact. The first delta has the same client_ref as the product, so a
    // ref identifies a row within its table and not across tables. The third delta names a product
    // that does not exist.
    const QJsonArray deltas{QJsonObject{{"product_id", id},
                                        {"quantity_delta", "20"},
                                        {"reserved_delta", "0"},
                                        {"preview_delta", "0"},
                                        {"client_ref", "device-a:1"}},
                            QJsonObject{{"product_id", id},
                                        {"quantity_delta", "-2.5"},
                                        {"reserved_delta", "1.25"},
                                        {"preview_delta", "0"},
                                        {"client_ref", "device-b:1"}},
                            QJsonObject{{"product_id", 999},
                                        {"quantity_delta", "1"},
                                        {"reserved_delta", "0"},
                                        {"preview_delta", "0"},
                                        {"client_ref", "device-b:2"}}};
    // If the second round were applied again, the quantity would come to 35.
    for (int i = 0; i < 2; ++i) {  // the second time, a repeat after a lost answer
        const PeerReply sent = rest("POST", "/sync/push", pushBody(deltas, 1, "stock_delta"));
        ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
        // The unknown product is an error of its row alone; the next line shows that the first row
        // was still given an id.
        EXPECT_EQ(sent.json()[2]["error"].toString(), "PRODUCT_NOT_FOUND");
        EXPECT_FALSE(sent.json()[0]["id"].isNull());
    }
    const QJsonArray rows =
        rest("GET", "/sync/pull?table=product&company_id=1&after_id=0").json().toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["quantity"].toString(), "17.5");
    EXPECT_EQ(rows[0]["reserved_quantity"].toString(), "1.25");
    EXPECT_EQ(rows[0]["preview_quantity"].toString(), "0");
    const QJsonArray changes =
        rest("GET", "/sync/changes?company_id=1&after=" + head).json()["changes"].toArray();
    // The head was taken before the deltas. Two deltas in one push, and their repeat, leave a
    // single change with the final figures.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0]["table"].toString(), "product");
    EXPECT_EQ(changes[0]["row"]["quantity"].toString(), "17.5");

    // An edit from a device carries no quantity. It must not reset the figures, which belong to
    // the deltas; the pull below shows the new price next to the old 17.5.
    rest("POST", "/sync/push",
         pushBody({QJsonObject{{"id", id}, {"sell_price", "12"}, {"client_ref", "device-a:1"}}}, 1,
                  "product"));
    const QJsonValue edited =
        rest("GET", "/sync/pull?table=product&company_id=1&after_id=0").json()[0];
    EXPECT_EQ(edited["sell_price"].toString(), "12");
    EXPECT_EQ(edited["quantity"].toString(), "17.5");
}

// The first device bound to a company numbers in the plain series, the next ones each in a
// series of their own; a device asking again keeps its series.
TEST_F(ReplicationPeerTest, DevicesOfACompanyGetSeriesOfTheirOwn) {
    // Asks for the series of one device of company 1 with the default account.
    const auto ask = [this](const char* device) {
        const PeerReply reply =
            rest("POST", "/sync/devices", QJsonObject{{"company_id", 1}, {"device_id", device}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // The default text keeps a missing or null code apart from the empty text, which is a
        // valid answer and means the plain series.
        return reply.json()["series_code"].toString("(none)");
    };
    // The first device gets the empty code and the second gets 2. Asking again returns the old
    // code and uses up no number, so the third device gets 3.
    EXPECT_EQ(ask("device-a"), "");
    EXPECT_EQ(ask("device-b"), "2");
    EXPECT_EQ(ask("device-a"), "");
    EXPECT_EQ(ask("device-c"), "3");
    // An account outside the company cannot bind a device to it.
    EXPECT_EQ(rest("POST", "/sync/devices", QJsonObject{{"company_id", 1}, {"device_id", "x"}},
                   tokenFor("user-carol"))
                  .status,
              403);
}

namespace {

// Takes the peer and the token as arguments because the test below works with two peers and has no
// fixture. An empty body sends no bytes.
PeerReply asAccount(BackendPeer& peer, const QByteArray& verb, const QString& path,
                    const QString& token, const QJsonObject& body = {}) {
    return peer.request(
        verb, peer.url(path), body.isEmpty() ? QByteArray() : compactJson(body),
        {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}});
}

}  // namespace

// A back end started again keeps what it held: with a data file the tokens it gave, the accounts
// registered, the rows, the feed and the series come back on the same address; without one it
// starts afresh.
TEST(RestartedPeerTest, ADataFileKeepsAccountsTokensRowsFeedAndSeries) {
    // Declared before the peer and so destroyed after it: the directory with the data file
    // outlives the process that uses it.
    QTemporaryDir data;
    BackendPeer peer({QStringLiteral("--data-file"), data.filePath(QStringLiteral("peer.json"))});
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    // Kept for comparison, since clients that know the address must find the back end there after
    // the restart.
    const quint16 port = peer.port();
    const PeerReply issued = peer.request("POST", peer.url("/__control/tokens"),
                                          compactJson(QJsonObject{{"sub", "user-alice"}}),
                                          {{"Content-Type", "application/json"}});
    ASSERT_EQ(issued.status, 201);
    const QString token = issued.json()["access_token"].toString();
    ASSERT_EQ(peer.request("POST", peer.url("/register"),
                           compactJson(QJsonObject{
                               {"username", "samia"},
                               {"email", "samia@atlas.dz"},
                               {"password", "Atlas#2026"},
                               {"first_name", "Samia"},
                               {"last_name", "Haddad"},
                               {"company", QJsonObject{{"company_name", "Samia SARL"}}}}),
                           {{"Content-Type", "application/json"}})
                  .status,
              201);
    // Kept as a value because the same push is sent again after the restart.
    const QJsonObject push{
        {"company_id", 1},
        {"table", "partner"},
        {"rows", QJsonArray{QJsonObject{{"name", "Yacine"}, {"client_ref", "a:1"}}}},
        {"device_id", "device-a"},
        {"epoch", 1}};
    // Sent before the restart, this gives the row id 1 and puts a change into the feed.
    ASSERT_EQ(asAccount(peer, "POST", "/sync/push", token, push).status, 200);
    // The first device takes the plain series, so a second one can show later whether this was
    // remembered.
    ASSERT_EQ(asAccount(peer, "POST", "/sync/devices", token,
                        {{"company_id", 1}, {"device_id", "device-a"}})
                  .json()["series_code"]
                  .toString(),
              "");
    const QString head =
        asAccount(peer, "GET", "/sync/changes/head?company_id=1", token).json().toString();

    ASSERT_TRUE(peer.restart()) << peer.errorText().toStdString();
    EXPECT_EQ(peer.port(), port);
    // This request uses the token issued before the restart, so it proves two things: the token is
    // still accepted and the feed has kept its position and its tag.
    EXPECT_EQ(asAccount(peer, "GET", "/sync/changes/head?company_id=1", token).json().toString(),
              head);
    const QJsonArray rows =
        asAccount(peer, "GET", "/sync/pull?table=partner&company_id=1", token).json().toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["name"].toString(), "Yacine");
    // The same client_ref is still the same row; the series go on where they were.
    EXPECT_EQ(asAccount(peer, "POST", "/sync/push", token, push).json()[0]["id"].toInt(), 1);
    // Had the binding been lost, this device would be the first one and get the empty code.
    EXPECT_EQ(asAccount(peer, "POST", "/sync/devices", token,
                        {{"company_id", 1}, {"device_id", "device-b"}})
                  .json()["series_code"]
                  .toString(),
              "2");
    QStringList companies;
    // Registering made both a company and an account, and they are looked for separately in the
    // restored state.
    for (const QJsonValue& c : peer.state()["companies"].toArray())
        companies << c["company_name"].toString();
    EXPECT_TRUE(companies.contains("Samia SARL")) << companies.join(',').toStdString();
    QStringList accounts;
    for (const QJsonValue& a : peer.state()["accounts"].toArray())
        accounts << a["username"].toString();
    EXPECT_TRUE(accounts.contains("samia")) << accounts.join(',').toStdString();

    // Without a data file the next life knows none of it.
    BackendPeer fresh;
    ASSERT_TRUE(fresh.start()) << fresh.errorText().toStdString();
    const PeerReply other = fresh.request("POST", fresh.url("/__control/tokens"),
                                          compactJson(QJsonObject{{"sub", "user-alice"}}),
                                          {{"Content-Type", "application/json"}});
    const QString freshToken = other.json()["access_token"].toString();
    // The token is taken before this restart and used after it.
    ASSERT_TRUE(fresh.restart());
    // With nothing saved, the token is as unknown as a made-up one.
    EXPECT_EQ(asAccount(fresh, "GET", "/companies", freshToken).status, 401);
}
