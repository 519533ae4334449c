/*
 * Runs the notification notifier and its page against a local back end that records each request
 * and can fail or delay an answer. The tests act through the notifier, the event bus, the router
 * or the widgets, then compare the notifier's state, the requests received, the current route and
 * the toasts. The first load is over before a test body starts, so a test that counts requests
 * clears the record first. Work left running must end before the database and the services go,
 * which fixes the order of the tear-down.
 */
#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/notifications/notifications_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/toast/toast_overlay.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/notification/notification_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "tests/core/components/component_support.h"
#include "tests/support/auth_session.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/time_zone.h"
#include "tests/support/widget_lookup.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The notification centre against the local back end, signed in as the owner of company 1 (the
// peer holds three notifications: 1 new order 42 unread, 2 payment "PAY-7" unread, 3 read).
class NotificationsTest : public ::testing::Test {
  protected:
    // The order matters: signing in comes before the permissions and the current context are
    // loaded, and the services and the router are built after that. Toasts go to this window and
    // run on a manual timer, so they expire when a test advances it. The notifier belongs to the
    // router and is deleted with it. The last line waits for the first load, which would otherwise
    // mix with the test's own requests.
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.company.id = 1;
        session.signIn(BackendPeer::alice());
        await(locator<PermissionService>().refresh());
        await(locator<CurrentContextService>().init());
        locator<CurrentContextService>().setInitialized(true);
        services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(router->view());
        window->resize(1280, 800);
        window->show();
        UIHelper::setFeedbackHost(window);
        UIHelper::setTimer(&timer);
        notifier = makeNotificationsNotifier(*services);
        notifier->setParent(router);
        ASSERT_TRUE(loaded());
    }
    // The widgets go first, then the router, and work still running is awaited while the database
    // and the services exist. The helper's window and timer are cleared because it would otherwise
    // keep pointers to objects that end with this test. The guarded pointers turn null if one
    // deletion takes the other object along, so deleting both is harmless.
    void TearDown() override {
        delete window.data();
        delete router.data();
        EXPECT_TRUE(settleDetached());
        UIHelper::setFeedbackHost(nullptr);
        UIHelper::setTimer(nullptr);
        await(services->database.close());
        services.reset();
    }
    bool loaded() {
        return QTest::qWaitFor([this] { return !notifier->state().loading; }, 5000);
    }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const AppNotification& n : notifier->state().items) out << n.id();
        return out;
    }
    // Compares the whole path, so a request to mark something read is not counted among the
    // requests for the list.
    QJsonArray requestsTo(const QString& path) {
        QJsonArray out;
        for (const QJsonValue& r : session.peer.requests())
            if (r["path"].toString() == path) out.append(r);
        return out;
    }
    // Adds to the server alone. The notifier learns of these at its next request.
    void addNotifications(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(session.peer.addNotification(
                {{"company_id", 1}, {"type", "info"}, {"title", QStringLiteral("n%1").arg(i)}}));
    }
    QStringList toasts() const { return ToastOverlay::of(window)->messages(); }

    AuthSession session;
    TestSeams seams;
    ManualUiTimer timer;
    std::unique_ptr<ScreenServices> services;
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
    NotificationsNotifier* notifier = nullptr;
};

// A failed refresh must not empty the screen: the three notifications stay, the busy state ends
// and the error carries a translated text.
TEST_F(NotificationsTest, RefreshLoadsTheFirstPageAndAFailureKeepsTheList) {
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3})) << "newest first";
    EXPECT_EQ(notifier->state().total, 3);
    EXPECT_EQ(notifier->state().unread, 2);
    EXPECT_EQ(notifier->state().error, std::nullopt);

    ASSERT_TRUE(session.peer.addFailure({{"path", "/notifications"}, {"status", 503}}));
    await(notifier->refresh());
    EXPECT_EQ(ids().size(), 3);
    EXPECT_FALSE(notifier->state().loading);
    EXPECT_EQ(notifier->state().error, translate("notif.unavailable"));
}

// The home page behind the centre, in this window, is where the dashboard's figures, built again
// in place (a change of language does it), sent its scroll area into resizes without end.
TEST_F(NotificationsTest, TheDashboardBehindTheCentreBuildsItsFiguresAgainInPlace) {
    // Searched for at each use because a rebuild replaces the figures; a pointer kept from before
    // would refer to a deleted widget.
    const auto figures = [this] {
        return window->findChild<QWidget*>(QStringLiteral("dashboard_figures"));
    };
    ASSERT_TRUE(waitUntil([&] { return figures() != nullptr; }));
    // Each rebuild is followed by a pass over pending events, so the resizes it causes take place
    // before the next one begins.
    for (int again = 0; again < 8; ++again) {
        for (DashboardView* view : window->findChildren<DashboardView*>()) view->rebuild();
        settleWidgets();
    }
    EXPECT_TRUE(waitUntil([&] { return figures() && figures()->isVisible(); }));
}

TEST_F(NotificationsTest, OverlappingRefreshesKeepTheNewestAnswer) {
    // The answer is prepared at once and held back for 600 ms, so it describes the list as it was
    // when the request came in.
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/notifications"}, {"afterWork", true}, {"delayMs", 600}}));
    session.peer.clearRequests();
    startDetached(notifier, notifier->refresh(), QStringLiteral("slow refresh"));
    // The new notification is added once the first request has arrived, so that the held answer
    // has 3 entries and the second has 4. Adding it sooner could put 4 in both, and the test would
    // then prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return requestsTo("/notifications").size() == 1; }, 5000));
    addNotifications(1);
    await(notifier->refresh());
    EXPECT_EQ(ids().size(), 4);
    // Lets the slow answer arrive before the second look; without this wait the list would be
    // checked before the old answer could replace it.
    EXPECT_TRUE(settleDetached());
    EXPECT_EQ(ids().size(), 4) << "the slower, older answer is dropped";
}

TEST_F(NotificationsTest, LoadMoreAsksTheNextPageAndDropsWhatItHolds) {
    addNotifications(77);  // 80 in all
    await(notifier->refresh());
    ASSERT_EQ(ids().size(), 30);
    // Arrives over the bus and is unknown to the server, so the list holds 31 entries while 30
    // came from the first page, and the total grows from 80 to 81.
    services->bus.fireEvent(
        NotificationReceivedEvent(AppNotification({.id = 500, .companyId = 1})));
    ASSERT_TRUE(QTest::qWaitFor([this] { return ids().size() == 31; }, 5000));
    EXPECT_EQ(notifier->state().total, 81);
    session.peer.clearRequests();
    await(notifier->loadMore());
    const QJsonArray asked = requestsTo("/notifications");
    ASSERT_EQ(asked.size(), 1);
    // Pages count from 0, so "1" is the second page. The pushed entry must not shift this number,
    // although it makes the list longer than one page.
    EXPECT_EQ(asked[0]["query"].toObject()["page"].toString(), "1");
    const QList<qint64> held = ids();
    const QSet<qint64> distinct(held.cbegin(), held.cend());
    EXPECT_EQ(distinct.size(), held.size());
    EXPECT_EQ(held.size(), 61) << "two pages and the pushed one";
    EXPECT_EQ(notifier->state().total, 80) << "the server's count again";

    // Nothing more to ask once every notification is held.
    await(notifier->loadMore());
    // The first of these calls brings the last 20 of the server's 80 and makes 81 held. The next
    // ones find nothing left to ask, and the record is cleared before the last so that it shows no
    // request at all.
    await(notifier->loadMore());
    session.peer.clearRequests();
    await(notifier->loadMore());
    EXPECT_EQ(ids().size(), 81) << "the 80 of the server and the pushed one";
    EXPECT_TRUE(requestsTo("/notifications").isEmpty());
}

// Id 2 is already in the list and changes nothing. Ids 20 and 21 are new, so the total goes from 3
// to 5, but 20 comes already read and unread goes from 2 to 3. Each new one goes to the front,
// which puts 21 before 20.
TEST_F(NotificationsTest, PushedNotificationsAreDedupedAndCounted) {
    BusService& bus = services->bus;
    bus.fireEvent(NotificationReceivedEvent(AppNotification({.id = 2, .companyId = 1})));
    bus.fireEvent(NotificationReceivedEvent(
        AppNotification({.id = 20, .companyId = 1, .readAt = QDateTime::currentDateTime()})));
    bus.fireEvent(NotificationReceivedEvent(AppNotification({.id = 21, .companyId = 1})));
    ASSERT_TRUE(QTest::qWaitFor([this] { return ids().size() == 5; }, 5000));
    EXPECT_EQ(ids(), (QList<qint64>{21, 20, 1, 2, 3}));
    EXPECT_EQ(notifier->state().total, 5);
    EXPECT_EQ(notifier->state().unread, 3) << "the one already read does not count";
}

TEST_F(NotificationsTest, MarkingReadChangesTheListAtOnceAndAsksOnlyForUnreadOnes) {
    session.peer.clearRequests();
    // The third entry is the one the server holds as read. Marking it again must send no request.
    const AppNotification read = notifier->state().items.at(2);
    ASSERT_TRUE(read.readAt());
    await(notifier->markRead(read));
    EXPECT_TRUE(requestsTo("/notifications/read").isEmpty());

    const AppNotification order = notifier->state().items.at(0);
    await(notifier->markRead(order));
    EXPECT_TRUE(notifier->state().items.at(0).readAt());
    EXPECT_EQ(notifier->state().unread, 1);
    const QJsonArray marked = requestsTo("/notifications/read");
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0]["body"].toObject()["ids"].toArray(), QJsonArray({1}));

    await(notifier->markAllRead());
    EXPECT_EQ(notifier->state().unread, 0);
    // Loads again from the server, since a count of 0 held here alone would return to its old
    // value.
    await(notifier->refresh());
    EXPECT_EQ(notifier->state().unread, 0) << "the server marked them too";
    // Never below zero.
    await(notifier->markRead(AppNotification({.id = 99})));
    EXPECT_EQ(notifier->state().unread, 0);
}

TEST_F(NotificationsTest, OpeningFollowsWhatTheNotificationPointsTo) {
    QWidget page;
    // Returns the route after opening, so each check compares where the user ends up.
    const auto open = [&](AppNotification n) {
        await(notifier->open(&page, *router, std::move(n)));
        return router->location().toString();
    };
    router->go(QStringLiteral("/dashboard"));
    EXPECT_EQ(open(AppNotification({.id = 30, .data = {{"seller_payment_id", 17}}})),
              "/payments/17");
    // With both an id and a code in the data, the code makes the path.
    EXPECT_EQ(
        open(AppNotification(
            {.id = 31, .data = {{"seller_payment_id", 17}, {"seller_payment_code", "PAY-9"}}})),
        "/payments/PAY-9");
    // The type decides before the data: this one carries an order id and still leads to the
    // accountant settings.
    EXPECT_EQ(open(AppNotification(
                  {.id = 32, .type = "accountant_request_received", .data = {{"order_id", 5}}})),
              "/setting/accountant");
    // A reference from the server that is no reference builds no path.
    router->go(QStringLiteral("/dashboard"));
    EXPECT_EQ(open(AppNotification({.id = 33, .data = {{"seller_payment_code", "../setting"}}})),
              "/dashboard");
    EXPECT_EQ(open(AppNotification({.id = 34})), "/dashboard");
}

TEST_F(NotificationsTest, AnOrderNotHereIsSyncedOnceThenOpenedOrReported) {
    QWidget page;
    router->go(QStringLiteral("/dashboard"));
    // Order 42 is not in the local database, so it is synced once, with a toast before and one
    // after the order is still not found, and the route stays.
    await(notifier->openOrder(&page, *router, 42));
    EXPECT_EQ(toasts(),
              (QStringList{translate("notif.syncing_order"), translate("notif.order_not_here")}));
    EXPECT_EQ(router->location().toString(), "/dashboard");

    // The order has arrived (as a sweep stores it): it opens in the editor.
    await(services->database.database().execute(
        QStringLiteral("INSERT INTO \"Order\" (\"Remote_ID\", \"OrderType\", \"Order_state\") "
                       "VALUES ('42', 'sell', 'draft')")));
    // Moves the manual timer on so that the two earlier toasts expire. The empty list below then
    // shows that opening an order already here announces nothing.
    timer.advance(5000);
    await(notifier->openOrder(&page, *router, 42));
    EXPECT_TRUE(toasts().isEmpty());
    // Only the start of the path is compared, because it ends with the order's local id and not
    // with the 42 it has on the server.
    EXPECT_TRUE(router->location().toString().startsWith("/mydocuments/order_edit/"));
}

TEST_F(NotificationsTest, ThePageListsMarksAndOpensTheLinkedNotification) {
    router->go(QStringLiteral("/notifications?open=2"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return router->location().toString() == "/payments/PAY-7"; }, 5000));
    // "x" is no id, so the page opens no notification and stays on screen, where the tiles can be
    // checked.
    router->go(QStringLiteral("/notifications?open=x"));
    auto* page = qobject_cast<NotificationsPage*>(router->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<QWidget>(window, "notif_tile_1") != nullptr; }, 5000));
    EXPECT_FALSE(page->linkedOpened());
    auto* pill = shown<Pill>(window, "notif_unread_pill");
    ASSERT_NE(pill, nullptr);
    // One of the two unread is left: following the link above has marked notification 2 as read.
    EXPECT_EQ(pill->text(), translate("notif.unread", {{"count", "1"}}));
    QTest::mouseClick(
        shown<QWidget>(window, "notif_tile_1")->findChild<QToolButton*>("notif_mark_read"),
        Qt::LeftButton);
    // The click starts work that ends later, so the count is waited for. At zero the pill goes
    // away and the button for marking all is disabled.
    ASSERT_TRUE(QTest::qWaitFor([this] { return notifier->state().unread == 0; }, 5000));
    EXPECT_FALSE(shown<QToolButton>(window, "notif_mark_all")->isEnabled());
    EXPECT_EQ(shown<QWidget>(window, "notif_unread_pill"), nullptr);
}

// The header's icons are drawn in the theme's colours, and again in the other theme's when the
// theme changes with the page on screen (a dark icon on a dark page reads as nothing).
TEST_F(NotificationsTest, TheHeaderIconsTakeTheColoursOfTheThemeInForce) {
    // The colour of the icon's solid strokes.
    const auto ink = [](const QToolButton* button) {
        const QImage image = button->icon().pixmap(20).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y).rgb();
        // An icon with no solid pixel gives a value with alpha 0, which can never equal a theme
        // colour read with rgb(), whose alpha is 255. A blank icon therefore fails the check.
        return QColor(Qt::transparent).rgba();
    };
    AppThemeData::apply(false);
    router->go(QStringLiteral("/notifications"));
    // The buttons are looked up once and kept through the changes of theme, so it is these same
    // buttons that must take new icons.
    auto* refresh = shown<QToolButton>(window, "notif_refresh");
    auto* markAll = shown<QToolButton>(window, "notif_mark_all");
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(markAll, nullptr);
    // The return to light matters as well: an icon redrawn on the first change alone would keep
    // its dark colours here.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppThemeData::apply(dark);
        EXPECT_EQ(ink(refresh), AppColors::textPrimary().rgb());
        EXPECT_EQ(ink(markAll), AppColors::brand().rgb());
    }
}

// A notification's time is the local one (just after midnight in Algiers for an instant late on
// the day before in UTC), written as the formatter writes a date and time in each language.
TEST_F(NotificationsTest, ATileShowsTheLocalTimeAsTheLanguageWritesIt) {
    // Algiers is one hour ahead of UTC, so 23:30 on 1 March becomes 00:30 on 2 March. A tile that
    // printed the UTC time would show another day as well as another hour.
    const test::ScopedTimeZone algiers("Africa/Algiers");
    const QString language = Localization::instance().language();
    // The fourth notification on the server, hence the tile name looked for below. The list loaded
    // in the set-up does not hold it yet; the refresh in the loop brings it in.
    ASSERT_TRUE(session.peer.addNotification({{"company_id", 1},
                                              {"type", "info"},
                                              {"title", "Late"},
                                              {"created_at", "2026-03-01T23:30:00.000Z"}}));
    router->go(QStringLiteral("/notifications"));
    struct Case {
        const char* language;
        QString time;
    };
    // Both languages write the same digits. The Arabic text is also marked left to right, so that
    // the date and the time keep their order inside a right-to-left line.
    const Case cases[] = {
        {"fr", QStringLiteral("02/03/2026 00:30")},
        {"ar", display::leftToRight(QStringLiteral("02/03/2026 00:30"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        // Refreshes after the language has changed, so the tile is read once the list has been
        // loaded under that language.
        await(notifier->refresh());
        QWidget* tile = nullptr;
        // The tile is searched for at each poll and in each round, because a refresh may replace
        // it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (tile = shown<QWidget>(window, "notif_tile_4")) != nullptr; }, 5000));
        auto* time = tile->findChild<ElidedLabel*>(QStringLiteral("notif_tile_time"));
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->text(), c.time);
    }
    Localization::instance().setLanguage(language);
}

}  // namespace
