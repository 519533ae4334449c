/*
 * Checks what PermissionServiceImpl answers before it has refreshed, and when it announces a
 * change. Each call of service() makes an object with no answers of its own, like a fresh start of
 * the application, while the session keeps account, selected company and stored set between them.
 * A set is stored by refreshing one service; a second one then has to decide whether that set fits
 * the present user and company.
 */
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/permissions/permission_service_impl.h"
#include "tests/support/auth_session.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

// What a service answers before its first refresh, and the event screens learn changes from.
class PermissionAnswersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
        // The handler captures the fixture and counts in `changed`, so TearDown cancels the
        // subscription while the fixture still exists.
        changes = locator<BusService>().on<PermissionsChangedEvent>(
            [this](const PermissionsChangedEvent&) { ++changed; });
    }
    void TearDown() override { changes.cancel(); }

    std::unique_ptr<PermissionServiceImpl> service() {
        return std::make_unique<PermissionServiceImpl>(*session.auth, session.company,
                                                       *session.storage, session.bus());
    }

    // A refresh of a first service stores the set of `account` in company 1.
    void storeSetOf(const test::PeerAccount& account) {
        // Company and account must both be in place before the refresh, since the stored set
        // belongs to that pair.
        company = 1;
        session.signIn(account);
        await(service()->refresh());
        ASSERT_TRUE(await(session.storage->read(PermissionServiceImpl::kStoredKey)).has_value());
    }

    // Bus events arrive in a later turn of the event loop.
    int eventsAfter(const std::function<void()>& action) {
        // The counter restarts for each action, and the two turns of the event loop let the
        // announcement arrive before it is read.
        changed = 0;
        action();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return changed;
    }

    AuthSession session;
    // An alias into the session, so it has to be declared after it. Assigning it changes the
    // company that the services see.
    std::optional<qint64>& company = session.company.id;
    BusSubscription changes;
    int changed = 0;
};

TEST_F(PermissionAnswersTest, BeforeTheFirstRefreshTheStoredSetOrSoloUseAnswers) {
    struct Case {
        const char* what;
        const char* storedFor;  // "bob", "alice" (the owner) or nothing stored
        std::optional<qint64> selected;
        bool signedOut;
        bool viewTickets, viewOrders;
    };
    // With nothing stored, everything is allowed as long as no company is selected, and nothing
    // once there is one. A stored set answers for its own company, also when signed out or while
    // the company is still unknown, but not for company 2.
    const Case cases[] = {
        {"alone: nothing stored, no company", nullptr, std::nullopt, true, true, true},
        {"a company selected, nothing stored", nullptr, 1, true, false, false},
        {"bob's set, his company", "bob", 1, false, true, false},
        {"bob's set, company not read yet", "bob", std::nullopt, false, true, false},
        {"bob's set, signed out", "bob", 1, true, true, false},
        {"bob's set, another company", "bob", 2, false, false, false},
        {"the owner's set", "alice", 1, false, true, true},
        {"the owner's set, another company", "alice", 2, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored set, cookies and login are cleared for each case, so that none of them reaches
        // the next one.
        await(session.storage->remove(PermissionServiceImpl::kStoredKey));
        session.browser.clearCookies();
        await(session.auth->logout());
        if (c.storedFor) {
            // Wrapped in QByteArray to compare the characters; == on two plain pointers would
            // compare addresses.
            storeSetOf(QByteArray(c.storedFor) == "bob" ? BackendPeer::bob()
                                                        : BackendPeer::alice());
            if (c.signedOut) await(session.auth->logout());
        }
        // Assigned after storeSetOf, which selects company 1 for its refresh. Selecting 2 here is
        // what turns the stored set into that of another company.
        company = c.selected;
        auto permissions = service();
        EXPECT_EQ(permissions->hasPermission("view_tickets"), c.viewTickets);
        EXPECT_EQ(permissions->hasPermission("view_orders"), c.viewOrders);
    }
}

TEST_F(PermissionAnswersTest, AnotherSignedInUserDoesNotGetTheStoredSet) {
    storeSetOf(BackendPeer::alice());
    session.browser.clearCookies();
    session.signIn(BackendPeer::bob());
    // The owner's set must still be in storage, or the refusal below would prove nothing: it has
    // to come from the change of user.
    ASSERT_TRUE(await(session.storage->read(PermissionServiceImpl::kStoredKey)).has_value());
    EXPECT_FALSE(service()->hasPermission("view_tickets"));
}

// One service goes through the whole sequence, and an event is expected just when a refresh alters
// the set. From everything to bob's role is one, the same role again is none, and from bob to the
// owner is one more. Asking for a permission announces nothing.
TEST_F(PermissionAnswersTest, AChangeOfTheAnswersIsAnnouncedOnce) {
    auto permissions = service();
    EXPECT_EQ(eventsAfter([&] { EXPECT_TRUE(permissions->hasPermission("view_orders")); }), 0);
    // Still alone: the same answers.
    EXPECT_EQ(eventsAfter([&] { await(permissions->refresh()); }), 0);

    company = 1;
    session.signIn(BackendPeer::bob());
    EXPECT_EQ(eventsAfter([&] { await(permissions->refresh()); }), 1);
    EXPECT_FALSE(permissions->hasPermission("view_orders"));
    EXPECT_EQ(eventsAfter([&] { await(permissions->refresh()); }), 0);

    session.browser.clearCookies();
    session.signIn(BackendPeer::alice());
    EXPECT_EQ(eventsAfter([&] { await(permissions->refresh()); }), 1);
    EXPECT_TRUE(permissions->hasPermission("view_orders"));
}

}  // namespace
