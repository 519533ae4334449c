/*
 * Exercises the company, role, membership and registration calls of AuthService against a test
 * back end, first where they succeed and then through a table of refusals. The fixture signs in
 * before a test, so the calls have a session to work with, and the peer's request log tells a test
 * which body was sent. A failure is forced by arming a switch for a path before the call; a row
 * that arms none relies on a refusal of the call as it stands. Refusals are compared by the
 * message of the AuthException, a broken connection by its exception type.
 */
#include "core/services/auth/auth_exception.h"
#include "tests/support/auth_session.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace kordavel;
using kordavel::test::AuthSession;
using kordavel::test::await;
using kordavel::test::BackendPeer;

namespace {

// Google Test builds a new fixture object for a test, so roles, members and armed switches do not
// carry over from one test to the next. Within a test they do, which is why the order of calls
// matters there.
class CompanyAdministrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and the test body is skipped, so no test runs
        // on a session that did not start.
        ASSERT_TRUE(session.start());
        session.signIn(BackendPeer::alice());
        // Signing in makes requests of its own; clearing the log afterwards leaves the test with
        // those of its own calls.
        session.peer.clearRequests();
    }

    // The body of the last request to the path.
    QJsonObject lastBody(const QString& path) {
        // Later entries overwrite earlier ones, so the last match wins. The verb is not looked at,
        // and a path that was not requested gives an empty object, which the comparisons then
        // report as missing keys.
        QJsonObject body;
        for (const QJsonValue& entry : session.peer.requests())
            if (entry["path"].toString() == path) body = entry["body"].toObject();
        return body;
    }

    // Takes a function that makes the task, not the task itself, so that the call is both started
    // and awaited inside the try block. Exceptions of other types pass through and fail the test.
    QString failureText(const std::function<QCoro::Task<void>()>& call) {
        try {
            await(call());
        } catch (const AuthException& error) {
            return error.message();
        }
        // Reached when the call succeeds. The text matches no expected message, so a missing
        // failure shows up as an ordinary mismatch.
        return "no AuthException";
    }

    AuthService& auth() { return *session.auth; }
    AuthSession session;
};

// One run through the calls in which later steps use what earlier ones left behind: the role
// created here is renamed, counted and deleted, and the member whose role is taken away is removed
// afterwards.
TEST_F(CompanyAdministrationTest, CallsSendTheirBodiesAndReadTheirAnswers) {
    // A 401 is answered by one retry with a fresh token, unseen by the caller.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 401}}));
    const QList<CompanyModel> companies = await(auth().fetchMyCompanies());
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies.first().companyName(), "Atlas Commerce");

    const CompanyModel regime = await(auth().setCompanyTaxRegime(1, TaxRegime::real, std::nullopt));
    EXPECT_EQ(regime.taxRegime(), TaxRegime::real);
    const QJsonObject regimeBody = lastBody("/companies/1");
    // The activity was passed as nullopt and must travel as an explicit null. A key left out of
    // the body would fail this check.
    EXPECT_TRUE(regimeBody.contains("ifu_activity") && regimeBody["ifu_activity"].isNull());

    const RoleModel role = await(auth().createRole(
        RoleModel({.companyId = 1, .name = "Stock", .permissions = {"view_orders"}})));
    // The id is dereferenced for the delete below, so the test has to stop here if there is none.
    ASSERT_TRUE(role.id());
    EXPECT_EQ(lastBody("/companies/1/roles"),
              QJsonObject({{"name", "Stock"}, {"permissions", QJsonArray{"view_orders"}}}));
    const RoleModel renamed = await(auth().updateRole(
        RoleModel({.id = role.id(), .companyId = 1, .name = "Stock 2", .permissions = {}})));
    EXPECT_EQ(renamed.name(), "Stock 2");
    // Creating added one role and renaming changed it in place; a rename that inserted a row would
    // give three.
    EXPECT_EQ(await(auth().fetchRoles(1)).size(), 2);
    await(auth().deleteRole(1, *role.id()));

    await(auth().assignMembershipRole(1, 2, std::nullopt));
    const QJsonObject assignBody = lastBody("/companies/1/memberships/2/role");
    // Taking a role away is sent as a null role_id, in the same way as the activity above.
    EXPECT_TRUE(assignBody.contains("role_id") && assignBody["role_id"].isNull());
    const QList<MembershipModel> members = await(auth().fetchMemberships(1));
    // The size is asserted first because at(1) needs two entries.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members.at(1).roleId(), std::nullopt);

    await(auth().inviteDelegate(1, {.email = "dina@kordavel.test",
                                    .firstName = "Dina",
                                    .lastName = "Haddad",
                                    .password = "Dina-pass1!",
                                    .username = "dina"}));
    // QJsonObject::keys() returns the keys sorted, so the expected list is alphabetical. Comparing
    // whole lists also catches a key too many.
    EXPECT_EQ(lastBody("/companies/1/memberships").keys(),
              QStringList({"email", "first_name", "last_name", "password", "username"}));
    // Nothing is returned by these two calls to compare; they pass by not throwing.
    await(auth().removeMember(1, 2));
    await(auth().resetCompany(1));

    const TamsiraDeliverySettings delivery = await(auth().fetchTamsiraDelivery(1));
    EXPECT_TRUE(delivery.acceptsCard());
    const TamsiraDeliverySettings saved = await(auth().updateTamsiraDelivery(
        1, TamsiraDeliverySettings({.deliveryFee = Decimal::parse(u"350"),
                                    .acceptsCard = false,
                                    .acceptsCashOnDelivery = true})));
    EXPECT_FALSE(saved.acceptsCard());
    EXPECT_EQ(saved.deliveryFee(), Decimal::parse(u"350"));

    const CompanyModel created = await(
        auth().createCompany(CompanyModel({.companyName = "Second", .activityCategory = "store"})));
    // The next call dereferences this id.
    ASSERT_TRUE(created.id());
    EXPECT_EQ(await(auth().updateCompanyActivity(*created.id(), "service")).activityCategory(),
              "service");

    const CompanyModel registered = await(auth().registerAccount(
        CompanyModel({.companyName = "Nouvelle", .activityCategory = "service"}),
        {.email = "new@kordavel.test",
         .firstName = "Nadia",
         .lastName = "Benali",
         .password = "Nadia-pass1!",
         .username = "nadia"}));
    EXPECT_EQ(registered.companyName(), "Nouvelle");
    // The session is still signed in at this point, so an empty authorization shows that
    // registering leaves the token out even when there is one.
    for (const QJsonValue& entry : session.peer.requests()) {
        if (entry["path"].toString() == "/register") {
            EXPECT_TRUE(entry["authorization"].toString().isEmpty());  // no token
        }
    }
}

// One row of the failure table: what to arm, what to call and the exact message expected.
struct FailureCase {
    const char* name;
    QJsonObject failure;  // armed before the call; empty: the back end's own answer
    // The service is a parameter, so the lambdas capture nothing and the table does not depend on
    // the fixture object.
    std::function<QCoro::Task<void>(AuthService&)> call;
    QString text;
};

// Lets calls that return a value fit the table, whose functions return Task<void>. The task is
// moved into the coroutine's own frame and lives there until it finishes, and an exception it
// holds is rethrown by co_await and so reaches failureText. Calls such as deleteRole already have
// the right type and are returned directly.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

TEST_F(CompanyAdministrationTest, EachFailureShowsItsText) {
    // The first row arms its 401 twice because one would be hidden by the retry: the first attempt
    // and the repeat with a fresh token both have to be refused before the session-expired text
    // appears. In the rows for an HTML body and for a message that is a number, the answer has no
    // usable text, so the call's own text with the status in brackets is expected.
    const QList<FailureCase> cases = {
        {"401 on both attempts",
         {{"path", "/companies/1/roles"},
          {"status", 401},
          {"times", 2},
          {"json", QJsonObject{{"error", "invalid_token"}}}},
         [](AuthService& a) { return discard(a.fetchRoles(1)); },
         "Your session has expired — please sign in again."},
        {"role in use",
         {},
         [](AuthService& a) { return a.deleteRole(1, 1); },
         "This role is still assigned to a member — unassign it first."},
        {"data error without values",
         {{"path", "/companies/1/memberships"},
          {"status", 422},
          {"json", QJsonObject{{"message", "DATA_ERROR"}, {"values", QJsonArray{}}}}},
         [](AuthService& a) { return discard(a.fetchMemberships(1)); },
         "Could not load members"},
        {"data error naming a field",
         {{"path", "/companies"},
          {"method", "POST"},
          {"status", 422},
          {"json", QJsonObject{{"message", "DATA_ERROR"}, {"values", QJsonArray{"company_name"}}}}},
         [](AuthService& a) {
             // The switch is limited to POST, since listing companies uses the same path. The name
             // in values ends up in the message.
             return discard(a.createCompany(CompanyModel({.companyName = "X"})));
         },
         "There's a problem with company_name."},
        {"html body",
         {{"path", "/companies/1/roles"}, {"status", 500}, {"html", "<html>oops</html>"}},
         [](AuthService& a) { return discard(a.fetchRoles(1)); },
         "Could not load roles (500)"},
        {"message not text",
         {{"path", "/companies/1/roles"}, {"status", 400}, {"json", QJsonObject{{"message", 5}}}},
         [](AuthService& a) { return discard(a.fetchRoles(1)); },
         "Could not load roles (400)"},
        {"another message as sent",
         {{"path", "/companies"},
          {"status", 400},
          {"json", QJsonObject{{"message", "Maintenance tonight"}}}},
         [](AuthService& a) { return discard(a.fetchMyCompanies()); },
         "Maintenance tonight"},
        {"200 where 201 is expected",
         {{"path", "/companies"},
          {"method", "POST"},
          {"status", 200},
          {"json", QJsonObject{{"id", 9}}}},
         [](AuthService& a) {
             // The armed answer even carries an id, yet the call must fail: creating accepts 201,
             // and 200 is reported with its number.
             return discard(a.createCompany(CompanyModel({.companyName = "X"})));
         },
         "Could not create company (200)"},
        {"unknown member e-mail",
         {},
         [](AuthService& a) {
             // The fields are given by position and all but the e-mail stay empty, which makes
             // this an invitation of an existing account.
             return a.inviteDelegate(
                 1, AuthService::Invitation{"nobody@kordavel.test", {}, {}, {}, {}});
         },
         "No account with that email yet — fill in the new-user fields to create one."},
        {"invite without answer text",
         {{"path", "/companies/1/memberships"}, {"status", 500}},
         [](AuthService& a) {
             // The armed 500 has neither json nor html, so the message is built from the e-mail
             // and the status.
             return a.inviteDelegate(1, AuthService::Invitation{"x@kordavel.test", {}, {}, {}, {}});
         },
         "Could not invite x@kordavel.test (500)"},
        {"last owner",
         {},
         [](AuthService& a) { return a.removeMember(1, 1); },
         "You can't remove a company's last owner."},
        {"regime locked",
         {{"path", "/companies/1"},
          {"method", "PATCH"},
          {"status", 409},
          {"json", QJsonObject{{"message", "TAX_REGIME_LOCKED"}}}},
         [](AuthService& a) {
             // The code in the 409 answer is replaced by a readable sentence, unlike the code in
             // the last row, which is shown unchanged.
             return discard(a.setCompanyTaxRegime(1, TaxRegime::ifu, IfuActivity::goods));
         },
         "The tax regime is fixed once chosen — changing it requires resetting the account."},
        {"store without payment",
         {},
         [](AuthService& a) {
             return discard(a.updateTamsiraDelivery(
                 1,
                 TamsiraDeliverySettings({.acceptsCard = false, .acceptsCashOnDelivery = false})));
         },
         "The store must accept at least one payment method."},
        {"reset refused",
         {{"path", "/companies/1/reset"}, {"status", 503}},
         [](AuthService& a) { return a.resetCompany(1); },
         "Could not reset the company (an internet connection is required). (503)"},
        {"unknown role",
         {},
         [](AuthService& a) {
             // No role of the company has the id 99.
             return discard(a.updateRole(RoleModel({.id = 99, .companyId = 1, .name = "Ghost"})));
         },
         "That role no longer exists."},
        {"duplicate role name",
         {},
         [](AuthService& a) {
             // The company already has a role of this name when the test starts.
             return discard(a.createRole(RoleModel({.companyId = 1, .name = "Cashier"})));
         },
         "A role with this name already exists."},
        {"weak password",
         {},
         [](AuthService& a) {
             return discard(
                 a.registerAccount(CompanyModel({.companyName = "Y"}), {.email = "y@kordavel.test",
                                                                        .firstName = "Y",
                                                                        .lastName = "Y",
                                                                        .password = "weak",
                                                                        .username = "yy"}));
         },
         "Password must be at least 8 characters and include an uppercase letter, a digit, and a "
         "special character."},
        // Codes outside the identity calls' own table are shown as sent.
        {"a company not joined",
         {},
         [](AuthService& a) { return discard(a.fetchTamsiraDelivery(77)); },
         "NOT_A_COMPANY_MEMBER"},
    };
    // The rows share one session and one back end. They can do so because the calls are refused
    // and so leave roles and members as they were for the next row.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops a switch that an earlier row did not use up, which could otherwise answer this
        // row's call.
        session.peer.clearFailures();
        if (!c.failure.isEmpty()) {
            ASSERT_TRUE(session.peer.addFailure(c.failure));
        }
        // The call is made inside the lambda, so whatever it throws comes up within failureText.
        EXPECT_EQ(failureText([&] { return c.call(auth()); }), c.text);
    }
}

TEST_F(CompanyAdministrationTest,
       ASlowAnswerFailsWithTheCallsOwnTextAndTransportErrorsPassUnchanged) {
    // The client gives up after 200 ms while the answer is held back for 800 ms, so the time limit
    // is certain to be reached first.
    session.auth->http().setTimeoutMs(200);
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"delayMs", 800}}));
    EXPECT_EQ(failureText([&] { return discard(auth().fetchMyCompanies()); }),
              "Could not load companies");

    // Armed for three requests because Qt may repeat a request by itself when a kept-alive
    // connection drops; with one, the repeat could succeed.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"close", true}, {"times", 3}}));
    // The type is checked and not the text: a broken connection must reach the caller as
    // HttpTransportException, without being turned into the call's own message.
    EXPECT_THROW(await(auth().fetchMyCompanies()), HttpTransportException);
}

}  // namespace
