/*
 * Checks which company a sign-in selects and which events it fires, using a real session and
 * database against a local back end. The table of cases sets up the peer, the device's binding and
 * the context, runs the step, then reads the selection, the count of company-list requests and the
 * event log. The second test covers the two paths that ask for no list. The last one reaches the
 * step through the registered hooks instead of calling it.
 */
#include "core/services/sync_service/triggers/sign_in_sync.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "tests/core/services/sync_service/triggers/bus_event_log.h"
#include "tests/support/auth_session.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

// Alice, signed in against the local back end, owns company 1 (the peer's seed) and may be given
// a second one.
class SignInSyncTest : public ::testing::Test {
  protected:
    // The peer's state is captured after the sign-in and before a test changes it, so each case
    // can return to it.
    void SetUp() override {
        ASSERT_TRUE(session.start());
        session.signIn(test::BackendPeer::alice());
        seed = session.peer.state();
        test::await(context().init());
    }
    void TearDown() override { test::settleDetached(); }

    CurrentContextService& context() { return locator<CurrentContextService>(); }
    DatabaseService& database() { return locator<DatabaseService>(); }

    // How many times the company list was asked for since the last clear.
    int companyLists() {
        // Method and path must both match exactly, so a POST to the same path, or a GET of a path
        // below it, is not counted.
        int n = 0;
        for (const QJsonValue& entry : session.peer.requests())
            if (entry["method"].toString() == "GET" && entry["path"].toString() == "/companies")
                ++n;
        return n;
    }

    test::AuthSession session;
    QJsonObject seed;
};

TEST_F(SignInSyncTest, ChoosesTheBoundCompanyOrTheOnlyOneAndAlwaysAsksForASweep) {
    // bound is the binding written before the call and chosen the selection expected after it; an
    // empty value means none.
    struct Case {
        const char* name;
        bool secondCompany;
        std::optional<qint64> bound;
        bool listFails;
        std::optional<qint64> chosen;
    };
    // A binding outranks the rule of the only company: bound to 5 while the account has just
    // company 1, the device must select nothing rather than fall back to 1.
    const Case cases[] = {
        {"an unbound device and one company", false, std::nullopt, false, 1},
        {"an unbound device and two companies", true, std::nullopt, false, std::nullopt},
        {"bound to a company the account has", true, 1, false, 1},
        {"bound to a company the account lacks", false, 5, false, std::nullopt},
        {"the company list fails", false, std::nullopt, true, std::nullopt},
    };
    // One object serves all the cases, so a result that depended on an earlier call would show up.
    SignInSync sync(context(), *session.auth, database(), locator<PermissionService>(),
                    session.bus());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State and failures are put back first, or the second company or failing list of an
        // earlier case would decide this one.
        ASSERT_TRUE(session.peer.setState(seed));
        ASSERT_TRUE(session.peer.clearFailures());
        if (c.secondCompany)
            test::await(session.auth->createCompany(
                CompanyModel({.companyName = "Second", .activityCategory = "store"})));
        if (c.listFails) {
            ASSERT_TRUE(session.peer.addFailure({{"path", "/companies"}, {"status", 500}}));
        }
        // Removes the binding left by the case before; the unbound cases depend on it.
        test::await(database().database().execute("DELETE FROM \"SyncState\""));
        if (c.bound) test::await(DeviceBinding(database()).bind(*c.bound));
        // A company already selected would be kept without asking for the list, so the choice has
        // to start empty.
        context().setSelectedCompanyId(std::nullopt);
        context().setInitialized(true);
        // Cleared after all the preparation, so that the count below holds just the requests of
        // the step itself.
        ASSERT_TRUE(session.peer.clearRequests());

        test::SyncEventLog events(session.bus());
        test::await(sync.syncOnSignIn());
        EXPECT_EQ(context().selectedCompanyId(), c.chosen);
        // One request in every case, the failing one included: the failure is not retried.
        EXPECT_EQ(companyLists(), 1);
        ASSERT_TRUE(test::spinUntil([&] { return !events.lines.isEmpty(); }));
        // The sweep is asked for even when no company was selected or the list failed.
        EXPECT_EQ(events.lines, QStringList({"sync"}));
        // Choosing never binds: binding is the sweep's, on an empty outbox.
        EXPECT_EQ(test::await(DeviceBinding(database()).boundCompanyId()), c.bound);
    }
}

TEST_F(SignInSyncTest, KeepsAChosenCompanyAndDoesNothingBeforeTheContextIsSetUp) {
    SignInSync sync(context(), *session.auth, database(), locator<PermissionService>(),
                    session.bus());
    test::SyncEventLog events(session.bus());

    // Company 7 is not in the seed, yet it stays: with no list request, an existing choice is not
    // compared with the account's companies.
    context().setSelectedCompanyId(7);
    context().setInitialized(true);
    ASSERT_TRUE(session.peer.clearRequests());
    test::await(sync.syncOnSignIn());
    EXPECT_EQ(context().selectedCompanyId(), 7);
    EXPECT_EQ(companyLists(), 0);
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.size() == 1; }));

    // With the context not set up, the call must leave the selection empty, send no list request
    // and fire nothing.
    context().setSelectedCompanyId(std::nullopt);
    context().setInitialized(false);
    test::await(sync.syncOnSignIn());
    EXPECT_EQ(context().selectedCompanyId(), std::nullopt);
    EXPECT_EQ(companyLists(), 0);
    // A sweep asked now is the only other event.
    session.bus().fireEvent(SyncRequestedEvent());
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.size() == 2; }));
    EXPECT_EQ(events.lines, QStringList({"sync", "sync"}));
}

TEST_F(SignInSyncTest, TheDeviceHooksRunItAfterASignIn) {
    // The registered hooks of the device, as start-up wires them.
    session.deviceAccountHooks = true;
    session.registerAuth();
    test::await(locator<CurrentContextService>().init());
    locator<CurrentContextService>().setInitialized(true);
    // The fixture has signed in once already, so the selection is emptied to let the wait below
    // see a fresh choice of company 1.
    locator<CurrentContextService>().setSelectedCompanyId(std::nullopt);
    test::SyncEventLog events(session.bus());
    session.signIn(test::BackendPeer::alice());
    // The realtime channel asks for sweeps too: the choice is what shows the sign-in's own.
    EXPECT_TRUE(
        test::spinUntil([] { return locator<CurrentContextService>().selectedCompanyId() == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return events.lines.contains("sync"); }));
}

}  // namespace
}  // namespace kordavel
