/*
 * Drives the notification service against a scripted backend peer and checks both what it returns
 * and what it sends. The fixture starts a session, picks company 1 and builds the service on the
 * session's backend, company and bus; the tests then sign in, call the service and read the peer's
 * request log. Signing in may put requests of its own in that log, so tests that count or index
 * entries clear it just before the call they examine. The last two tests need no session: they
 * feed JSON straight to the notification parser and to the event that carries a notification over
 * a bus.
 */
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/notification/notification_service_impl.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

class NotificationServiceTest : public ::testing::Test {
  protected:
    // The session has to be running before the service is built from its backend and bus. A failed
    // ASSERT here ends SetUp early, and GoogleTest then skips the test body, so notifications is
    // not dereferenced while null.
    void SetUp() override {
        ASSERT_TRUE(session.start());
        company = 1;
        notifications = std::make_unique<NotificationServiceImpl>(session.backend(),
                                                                  session.company, session.bus());
    }

    AuthSession session;
    // This is a reference into the session and not a copy, so assigning or resetting it in a test
    // changes the company id of the session itself. It must stay declared after session, because
    // members are initialised in declaration order.
    std::optional<qint64>& company = session.company.id;
    // Declared last so that it is destroyed first, while the session it was built from still
    // exists.
    std::unique_ptr<NotificationServiceImpl> notifications;
};

// Walks through two states in turn: signed out with company 1 chosen, then signed in with the
// company reset. Both give an empty page instead of an exception.
TEST_F(NotificationServiceTest, SignedOutOrWithoutCompanyNothingIsAsked) {
    const NotificationPage page = await(notifications->fetch());
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_EQ(page.total, 0);
    await(notifications->markRead());
    session.signIn(BackendPeer::alice());
    session.peer.clearRequests();
    company.reset();
    EXPECT_TRUE(await(notifications->fetch()).items.isEmpty());
    EXPECT_EQ(session.peer.requests().size(), 0);
}

TEST_F(NotificationServiceTest, FetchesAPageCountsUnreadAndMarksRead) {
    session.signIn(BackendPeer::alice());
    session.peer.clearRequests();
    NotificationPage page = await(notifications->fetch());
    ASSERT_EQ(page.items.size(), 3);
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(page.unread, 2);
    // The log was cleared after signing in, so entry 0 is the fetch. Query values travel as
    // strings, and a call without arguments means page 0, 30 per page, read and unread alike.
    const QJsonObject query = session.peer.requests().at(0)["query"].toObject();
    EXPECT_EQ(
        query,
        QJsonObject(
            {{"company_id", "1"}, {"page", "0"}, {"page_size", "30"}, {"unread_only", "false"}}));

    // Indexing by id keeps the checks below independent of the order in which the feed lists its
    // items.
    std::map<qint64, AppNotification> byId;
    for (const AppNotification& n : page.items) byId.emplace(n.id(), n);
    EXPECT_EQ(byId.at(1).orderId(), 42);
    EXPECT_EQ(byId.at(2).sellerPaymentRef(), "PAY-7");
    EXPECT_EQ(byId.at(2).sellerPaymentId(), 7);
    EXPECT_TRUE(byId.at(3).data().isEmpty());
    EXPECT_EQ(byId.at(3).orderId(), std::nullopt);
    ASSERT_TRUE(byId.at(3).readAt());
    // Marking an item that is already read keeps its first read time.
    EXPECT_EQ(byId.at(3).markedRead().readAt(), byId.at(3).readAt());

    // Two items were unread, so marking id 1 alone leaves one.
    await(notifications->markRead(QList<qint64>{1}));
    EXPECT_EQ(await(notifications->fetch()).unread, 1);
    session.peer.clearRequests();
    // Without a list the request carries ids as an explicit null, which the peer takes as every
    // notification: the unread count falls to 0. The company id is a number in this body, though
    // it is a string in the query above.
    await(notifications->markRead());
    const QJsonObject body = session.peer.requests().at(0)["body"].toObject();
    EXPECT_TRUE(body.contains("ids") && body["ids"].isNull());
    EXPECT_EQ(body["company_id"].toInt(), 1);
    EXPECT_EQ(await(notifications->fetch()).unread, 0);
}

TEST_F(NotificationServiceTest, PagesByThirtyAndFailsWithTheStatusAndBody) {
    session.signIn(BackendPeer::alice());
    QJsonArray many;
    // One more than a page holds, so the second page cannot be empty. With the three items that
    // the peer already has, the total is 34 and the second page holds 4.
    for (int i = 0; i < 31; ++i)
        many.append(
            QJsonObject{{"company_id", 1}, {"type", "order"}, {"title", QString::number(i)}});
    for (const QJsonValue& n : many) ASSERT_TRUE(session.peer.addNotification(n.toObject()));
    const NotificationPage first = await(notifications->fetch(0));
    const NotificationPage second = await(notifications->fetch(1));
    EXPECT_EQ(first.items.size(), 30);
    EXPECT_EQ(second.items.size(), first.total - 30);

    // The exception text is made of a label for the operation, the status in parentheses and the
    // response body. ADD_FAILURE covers the call that returns normally, which would otherwise pass
    // unnoticed.
    ASSERT_TRUE(
        session.peer.addFailure({{"path", "/notifications"}, {"status", 404}, {"text", "gone"}}));
    try {
        await(notifications->fetch());
        ADD_FAILURE() << "no failure";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(), "Notifications (404): gone");
    }
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/notifications/read"}, {"status", 500}, {"text", "down"}}));
    try {
        await(notifications->markRead());
        ADD_FAILURE() << "no failure";
    } catch (const AppException& error) {
        EXPECT_EQ(error.message(), "Mark read (500): down");
    }
}

TEST_F(NotificationServiceTest, ASignedOutDeviceTokenIsRemovedOnce) {
    session.signIn(BackendPeer::alice());
    await(notifications->onSignedOut());  // no token: nothing sent
    notifications->setDeviceToken("device-1");
    // Cleared after the token is set, so that the single entry expected below can only come from
    // the sign-out.
    session.peer.clearRequests();
    await(notifications->onSignedOut());
    const QJsonArray log = session.peer.requests();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0)["body"].toObject(),
              QJsonObject({{"token", "device-1"}, {"platform", "windows"}}));
    EXPECT_EQ(notifications->deviceToken(), std::nullopt);
}

// The account's sign-out reaches the notifications over the bus, before the session is gone.
TEST_F(NotificationServiceTest, SigningOutRemovesTheDeviceTokenWithTheSessionsLastToken) {
    session.signIn(BackendPeer::alice());
    notifications->setDeviceToken("device-2");
    // Taken before logout, since the session no longer holds it afterwards; the removal request
    // must still have been sent with it.
    const std::optional<QString> token = session.auth->accessToken();
    ASSERT_TRUE(token);
    session.peer.clearRequests();
    await(session.auth->logout());
    // Looks the request up by its path, because logging out may send others. Until it arrives the
    // lambda gives a null value, for which isObject() is false, and the wait below keeps polling.
    const auto removal = [&] {
        for (const QJsonValue& entry : session.peer.requests())
            if (entry["path"].toString() == "/notifications/devices/remove") return entry;
        return QJsonValue();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return removal().isObject(); }, 5000));
    EXPECT_EQ(removal()["authorization"].toString(), "Bearer " + *token);
    EXPECT_EQ(removal()["body"].toObject(),
              QJsonObject({{"token", "device-2"}, {"platform", "windows"}}));
    EXPECT_EQ(notifications->deviceToken(), std::nullopt);
    EXPECT_FALSE(session.auth->isLoggedIn());
}

TEST(NotificationReceivedEventTest, AReadableMessageTravelsOnTheBusAndOthersAreIgnored) {
    struct Case {
        const char* name;
        QJsonValue payload;
        // Empty when the payload must be refused.
        std::optional<qint64> id;
    };
    // A field of the wrong kind refuses the whole message: with data set to 4 there is no event at
    // all, even though the id and the company are valid.
    const QList<Case> cases = {
        {"a notification", QJsonObject{{"id", 9}, {"company_id", 1}, {"title", "New order"}}, 9},
        {"without its id", QJsonObject{{"company_id", 1}}, std::nullopt},
        {"data not an object", QJsonObject{{"id", 3}, {"company_id", 1}, {"data", 4}},
         std::nullopt},
        {"not an object", QJsonArray{1, 2}, std::nullopt},
        {"text", QJsonValue("notification"), std::nullopt},
    };
    BusServiceImpl bus;
    QList<AppNotification> received;
    // The handler writes to received, which is declared before the subscription and therefore
    // outlives it.
    BusSubscription subscription = bus.on<NotificationReceivedEvent>(
        [&](const NotificationReceivedEvent& event) { received.append(event.notification()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NotificationReceivedEvent> event =
            NotificationReceivedEvent::fromMessage(c.payload);
        ASSERT_EQ(event.has_value(), c.id.has_value());
        if (!event) continue;
        EXPECT_EQ(event->notification().id(), *c.id);
        bus.fireEvent(*event);
    }
    // Delivery may need the event loop, hence the wait. One payload of the five yields an event,
    // so exactly one notification arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 1000));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().title(), "New order");
}

TEST(AppNotificationTest, ReadsTheFeedsJson) {
    // Unusable optional values are tolerated here: a missing type reads as empty text, an order id
    // of "x" as no order, and a numeric read_at as unread.
    const AppNotification n = AppNotification::fromJson({{"id", 5},
                                                         {"company_id", 1},
                                                         {"data", QJsonObject{{"order_id", "x"}}},
                                                         {"created_at", "2026-03-01T10:00:00"},
                                                         {"read_at", 12}});
    EXPECT_EQ(n.type(), "");
    EXPECT_EQ(n.orderId(), std::nullopt);
    EXPECT_EQ(n.readAt(), std::nullopt);
    ASSERT_TRUE(n.createdAt());
    // A time without an offset is taken as UTC. With +01:00, as in the next value, 10:00 becomes
    // 09:00 UTC.
    EXPECT_EQ(n.createdAt()->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
    const auto east = AppNotification::parseDate(QJsonValue("2026-03-01T10:00:00+01:00"));
    ASSERT_TRUE(east);
    EXPECT_EQ(east->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(AppNotification::parseDate(QJsonValue("not a date")), std::nullopt);
    EXPECT_FALSE(n.markedRead().readAt() == std::nullopt);
    // The id is required, and its absence throws instead of giving a default.
    EXPECT_THROW(AppNotification::fromJson({{"company_id", 1}}), AppException);
    EXPECT_TRUE(AppNotification::fromJson(
                    {{"id", 1}, {"company_id", 1}, {"type", "accountant_request_received"}})
                    .isAccountantRequest());
}

}  // namespace
