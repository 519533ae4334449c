/*
 * Checks what PermissionServiceImpl grants after refreshing against a test back end. A refresh
 * looks up the membership of the signed-in user in the selected company, takes the permissions of
 * its role and stores the result; hasPermission and isOwner then answer without waiting. Tests
 * change the account, the company or the back end's data and refresh again to see the answers
 * follow. The failure cases break the membership request, so that the answers have to come from an
 * earlier result or be refused.
 */
#include "core/services/permissions/permission_service_impl.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

class PermissionServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }

    std::unique_ptr<PermissionServiceImpl> service() {
        return std::make_unique<PermissionServiceImpl>(*session.auth, session.company,
                                                       *session.storage, session.bus());
    }

    // Changes the back end's data of role 1 and membership 2 (bob).
    void editState(const std::function<void(QJsonObject& role, QJsonObject& bob)>& edit) {
        // The JSON objects are copies, so the edited role and membership are put back into their
        // arrays, and the arrays into the state, before it is sent. Entries are picked by
        // position: the first role and the second membership. Edits add up within a test, because
        // each one starts from the current state.
        QJsonObject state = session.peer.state();
        QJsonArray roles = state["roles"].toArray();
        QJsonArray memberships = state["memberships"].toArray();
        QJsonObject role = roles.at(0).toObject();
        QJsonObject bob = memberships.at(1).toObject();
        edit(role, bob);
        roles[0] = role;
        memberships[1] = bob;
        state["roles"] = roles;
        state["memberships"] = memberships;
        state.remove("accounts");
        ASSERT_TRUE(session.peer.setState(state));
    }

    AuthSession session;
    std::optional<qint64>& company = session.company.id;
};

TEST_F(PermissionServiceTest, WithoutAccountOrCompanyEverythingIsAllowedFromTheStart) {
    auto permissions = service();
    EXPECT_TRUE(permissions->hasPermission("view_orders"));  // not refreshed yet
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("view_orders"));
    session.signIn(BackendPeer::carol());
    await(permissions->refresh());  // signed in, no company chosen yet
    EXPECT_TRUE(permissions->hasPermission("manage_company_settings"));
    // A company chosen since: what was granted without one no longer answers for it.
    company = 7;
    // No refresh runs after the company is assigned, so the service must compare the company of
    // its answers with the selected one at the moment it is asked.
    EXPECT_FALSE(permissions->hasPermission("manage_company_settings"));
}

// A single service is refreshed after each change, so these checks also show that a new set
// replaces the previous one and is not merged with it.
TEST_F(PermissionServiceTest, AnswersFromTheMembersRole) {
    company = 1;
    session.signIn(BackendPeer::alice());
    auto permissions = service();
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("manage_company_settings"));  // the owner

    // The cookies of the first login are dropped so that the next sign-in is for bob and does not
    // continue alice's session.
    session.browser.clearCookies();
    session.signIn(BackendPeer::bob());
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("view_tickets"));
    EXPECT_FALSE(permissions->hasPermission("view_orders"));

    // The role now lists one known permission and one name that the application does not have. The
    // unknown one stays refused although the back end sent it, and view_tickets is gone because
    // the new list lacks it.
    editState([](QJsonObject& role, QJsonObject&) {
        role["permissions"] = QJsonArray{"view_orders", "launch_rockets"};
    });
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("view_orders"));
    EXPECT_FALSE(permissions->hasPermission("launch_rockets"));
    EXPECT_FALSE(permissions->hasPermission("view_tickets"));

    // Role 1 still grants view_orders from the edit before, so the refusal comes from bob's
    // membership pointing to a role that does not exist.
    editState([](QJsonObject&, QJsonObject& bob) { bob["role_id"] = 99; });  // role deleted
    await(permissions->refresh());
    EXPECT_FALSE(permissions->hasPermission("view_orders"));

    // A membership without any role is refused in the same way, and does not count as
    // unrestricted.
    editState([](QJsonObject&, QJsonObject& bob) { bob["role_id"] = QJsonValue::Null; });
    await(permissions->refresh());
    EXPECT_FALSE(permissions->hasPermission("view_orders"));
}

// The back end does answer here, but carol has no membership in company 1. That must give an empty
// set, unlike having no company, where everything is allowed.
TEST_F(PermissionServiceTest, ASignedInUserWhoIsNotAMemberGetsNothing) {
    company = 1;
    session.signIn(BackendPeer::carol());
    auto permissions = service();
    await(permissions->refresh());
    EXPECT_FALSE(permissions->hasPermission("view_orders"));
}

TEST_F(PermissionServiceTest, FailsClosedFromTheLastSetWhenTheBackEndCannotAnswer) {
    company = 1;
    session.signIn(BackendPeer::bob());
    auto permissions = service();
    await(permissions->refresh());
    // Bob's set has to be known and stored before the connection fails, as the rest of the test
    // lives on it.
    ASSERT_TRUE(permissions->hasPermission("view_tickets"));

    // Offline: the previous answers continue.
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/companies/1/memberships"}, {"close", true}, {"times", -1}}));
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("view_tickets"));
    EXPECT_FALSE(permissions->hasPermission("view_orders"));

    // The next start, still offline: the stored set of this user and company answers.
    auto restarted = service();
    // The new service has no earlier answers in memory, so view_tickets can come from storage
    // alone.
    await(restarted->refresh());
    EXPECT_TRUE(restarted->hasPermission("view_tickets"));
    EXPECT_FALSE(restarted->hasPermission("view_orders"));

    // Signed out on a device bound to that company: still that set, not everything.
    await(session.auth->logout());
    auto signedOut = service();
    // Signing out with a company selected must not be taken for use without an account, which
    // would allow everything.
    await(signedOut->refresh());
    EXPECT_TRUE(signedOut->hasPermission("view_tickets"));
    EXPECT_FALSE(signedOut->hasPermission("view_orders"));

    // Another company, nothing stored for it: nothing is granted.
    company = 2;
    // The same service had bob's set a moment ago; refreshing for company 2 must drop it and not
    // carry it over.
    await(signedOut->refresh());
    EXPECT_FALSE(signedOut->hasPermission("view_tickets"));
}

TEST_F(PermissionServiceTest, AnotherUsersStoredSetIsNotUsed) {
    company = 1;
    session.signIn(BackendPeer::alice());
    // The owner's set allows everything, so if it were used for bob by mistake, the check at the
    // end would see view_tickets granted.
    await(service()->refresh());  // the owner's answer is stored
    session.browser.clearCookies();
    session.signIn(BackendPeer::bob());
    ASSERT_TRUE(session.peer.addFailure(
        {{"path", "/companies/1/memberships"}, {"status", 503}, {"times", -1}}));
    auto permissions = service();
    await(permissions->refresh());
    // Bob's own role does include view_tickets, but with the request failing there is no answer of
    // his own to rely on, so it is refused.
    EXPECT_FALSE(permissions->hasPermission("view_tickets"));
}

}  // namespace

namespace {

// Owner-only pages trust only a membership found with the role "owner": an unrestricted set
// that stands for "no company" or "not answered yet" is not ownership.
TEST_F(PermissionServiceTest, OnlyAMembershipFoundAsOwnersIsTheOwner) {
    auto permissions = service();
    await(permissions->refresh());
    EXPECT_TRUE(permissions->hasPermission("manage_company_settings"));
    EXPECT_FALSE(permissions->isOwner()) << "no company: everything allowed, yet no owner";

    company = 1;
    session.signIn(BackendPeer::alice());
    // Company and account are set before this service is made, yet it must not claim ownership
    // until a refresh has found the membership.
    auto fresh = service();
    EXPECT_FALSE(fresh->isOwner()) << "not refreshed yet";
    await(fresh->refresh());
    EXPECT_TRUE(fresh->isOwner());

    session.browser.clearCookies();
    session.signIn(BackendPeer::bob());
    // The same service was the owner's until now, so this refresh has to take ownership away and
    // not just leave the earlier result standing.
    await(fresh->refresh());
    EXPECT_FALSE(fresh->isOwner());

    session.browser.clearCookies();
    session.signIn(BackendPeer::carol());
    await(fresh->refresh());
    EXPECT_FALSE(fresh->isOwner()) << "not a member";
}

}  // namespace
