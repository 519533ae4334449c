#include "core/services/notification/notification_service_impl.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>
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
    void SetUp() override {
        ASSERT_TRUE(session.start());
        company = 1;
        notifications = std::make_unique<NotificationServiceImpl>(session.backend(),
                                                                  session.company, session.bus());
    }

    AuthSession session;
    std::optional<qint64>& company = session.company.id;
    std::unique_ptr<NotificationServiceImpl> notifications;
};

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
    const QJsonObject query = session.peer.requests().at(0)["query"].toObject();
    EXPECT_EQ(
        query,
        QJsonObject(
            {{"company_id", "1"}, {"page", "0"}, {"page_size", "30"}, {"unread_only", "false"}}));

    std::map<qint64, AppNotification> byId;
    for (const AppNotification& n : page.items) byId.emplace(n.id(), n);
    EXPECT_EQ(byId.at(1).orderId(), 42);
    EXPECT_EQ(byId.at(2).sellerPaymentRef(), "PAY-7");
    EXPECT_EQ(byId.at(2).sellerPaymentId(), 7);
    EXPECT_TRUE(byId.at(3).data().isEmpty());
    EXPECT_EQ(byId.at(3).orderId(), std::nullopt);
    ASSERT_TRUE(byId.at(3).readAt());
    EXPECT_EQ(byId.at(3).markedRead().readAt(), byId.at(3).readAt());

    await(notifications->markRead(QList<qint64>{1}));
    EXPECT_EQ(await(notifications->fetch()).unread, 1);
    session.peer.clearRequests();
    await(notifications->markRead());
    const QJsonObject body = session.peer.requests().at(0)["body"].toObject();
    EXPECT_TRUE(body.contains("ids") && body["ids"].isNull());
    EXPECT_EQ(body["company_id"].toInt(), 1);
    EXPECT_EQ(await(notifications->fetch()).unread, 0);
}

TEST_F(NotificationServiceTest, PagesByThirtyAndFailsWithTheStatusAndBody) {
    session.signIn(BackendPeer::alice());
    QJsonArray many;
    for (int i = 0; i < 31; ++i)
        many.append(
            QJsonObject{{"company_id", 1}, {"type", "order"}, {"title", QString::number(i)}});
    for (const QJsonValue& n : many) ASSERT_TRUE(session.peer.addNotification(n.toObject()));
    const NotificationPage first = await(notifications->fetch(0));
    const NotificationPage second = await(notifications->fetch(1));
    EXPECT_EQ(first.items.size(), 30);
    EXPECT_EQ(second.items.size(), first.total - 30);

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
    session.peer.clearRequests();
    await(notifications->onSignedOut());
    const QJsonArray log = session.peer.requests();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0)["body"].toObject(),
              QJsonObject({{"token", "device-1"}, {"platform", "windows"}}));
    EXPECT_EQ(notifications->deviceToken(), std::nullopt);
}

TEST(AppNotificationTest, ReadsTheFeedsJson) {
    const AppNotification n = AppNotification::fromJson({{"id", 5},
                                                         {"company_id", 1},
                                                         {"data", QJsonObject{{"order_id", "x"}}},
                                                         {"created_at", "2026-03-01T10:00:00"},
                                                         {"read_at", 12}});
    EXPECT_EQ(n.type(), "");
    EXPECT_EQ(n.orderId(), std::nullopt);
    EXPECT_EQ(n.readAt(), std::nullopt);
    ASSERT_TRUE(n.createdAt());
    EXPECT_EQ(n.createdAt()->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
    const auto east = AppNotification::parseDate(QJsonValue("2026-03-01T10:00:00+01:00"));
    ASSERT_TRUE(east);
    EXPECT_EQ(east->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(AppNotification::parseDate(QJsonValue("not a date")), std::nullopt);
    EXPECT_FALSE(n.markedRead().readAt() == std::nullopt);
    EXPECT_THROW(AppNotification::fromJson({{"company_id", 1}}), AppException);
    EXPECT_TRUE(AppNotification::fromJson(
                    {{"id", 1}, {"company_id", 1}, {"type", "accountant_request_received"}})
                    .isAccountantRequest());
}

}  // namespace
