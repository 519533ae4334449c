/*
 * Plays scripted reports, resumes and sign-ins to the connectivity watcher and checks which events
 * reach the bus and when listening begins. The scripted source keeps the two callbacks handed to
 * it, so a test can call them only once the watcher has started listening. Events are awaited
 * through the event loop: each script ends with a resume, whose "sync" line shows that the log can
 * be compared.
 */
#include "core/services/api/token_source.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/signed_in_event.h"
#include "core/services/sync_service/triggers/connectivity_source.h"
#include "core/services/sync_service/triggers/connectivity_watcher_impl.h"
#include "tests/core/services/sync_service/triggers/bus_event_log.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

// The platform as a test plays it.
class ScriptedConnectivity : public ConnectivitySource {
  public:
    // Keeps the callbacks for the test to call and counts the calls, which is how a repeated
    // registration is noticed.
    void listen(Report onReport, Resume onResume) override {
        ++listened;
        report = std::move(onReport);
        resume = std::move(onResume);
    }
    Report report;
    Resume resume;
    int listened = 0;
};

// Whether someone is signed in, as the test says.
class ScriptedAccount : public TokenSource {
  public:
    explicit ScriptedAccount(bool signedIn) : signedIn(signedIn) {}
    bool isLoggedIn() const override { return signedIn; }
    // Gives no token even when signed in: the account's state is told by isLoggedIn alone.
    QCoro::Task<std::optional<QString>> freshAccessToken(bool) override { co_return std::nullopt; }
    bool signedIn;
};

// The reports are played in order, each being the list of connection kinds present at that moment;
// restored is how many "restored" lines the whole sequence must give.
struct ConnectivityCase {
    const char* name;
    QList<QStringList> reports;
    int restored;
};

TEST(ConnectivityWatcherTest, FiresOnlyWhenAnOfflineReportIsFollowedByAnOnlineOne) {
    const QStringList none{QStringLiteral("none")};
    const QStringList wifi{QStringLiteral("wifi")};
    const QStringList ethernet{QStringLiteral("ethernet")};
    const ConnectivityCase cases[] = {
        {"the first report only sets the state", {wifi}, 0},
        {"offline at start, then online", {none, wifi}, 1},
        {"from wifi to ethernet without a gap", {wifi, ethernet, wifi}, 0},
        {"online, offline, online", {wifi, none, ethernet}, 1},
        {"offline twice, then online", {none, none, wifi}, 1},
        {"a list holding something besides none is online",
         {none, {QStringLiteral("none"), QStringLiteral("mobile")}},
         1},
        {"an empty report is offline", {wifi, {}, wifi}, 1},
        {"each return counts", {wifi, none, wifi, none, ethernet}, 2},
        {"going offline fires nothing", {wifi, none}, 0},
    };
    for (const ConnectivityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything is built anew for each case, so the last state of one sequence cannot become
        // the starting state of the next.
        BusServiceImpl bus;
        test::SyncEventLog events(bus);
        ScriptedConnectivity source;
        ScriptedAccount account(true);
        ConnectivityWatcherImpl watcher(source, bus, account);
        // The account is signed in, so this call hands over the callbacks used below.
        watcher.start();
        for (const QStringList& kinds : c.reports) source.report(kinds);
        // A resume is the last event: once it arrives, every earlier one has.
        source.resume();
        ASSERT_TRUE(test::spinUntil([&] { return events.lines.contains("sync"); }));
        // The whole log is compared, so a surplus event fails as much as a lacking one: wifi,
        // none, wifi, none, ethernet holds two returns and must give restored, restored, sync.
        QStringList expected;
        for (int i = 0; i < c.restored; ++i) expected << "restored";
        expected << "sync";
        EXPECT_EQ(events.lines, expected);
    }
}

TEST(ConnectivityWatcherTest, StartsListeningOnceAndEveryResumeAsksForASweep) {
    BusServiceImpl bus;
    test::SyncEventLog events(bus);
    ScriptedConnectivity source;
    ScriptedAccount account(true);
    ConnectivityWatcherImpl watcher(source, bus, account);
    watcher.start();
    watcher.start();
    EXPECT_EQ(source.listened, 1);
    source.resume();
    source.resume();
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.size() == 2; }));
    EXPECT_EQ(events.lines, QStringList({"sync", "sync"}));
}

// Its events only ask for a sweep, which has nothing to do signed out: the system's reports (and
// the network library that reads them) wait for an account.
TEST(ConnectivityWatcherTest, SignedOutItListensFromTheFirstSignIn) {
    BusServiceImpl bus;
    test::SyncEventLog events(bus);
    ScriptedConnectivity source;
    ScriptedAccount account(false);
    ConnectivityWatcherImpl watcher(source, bus, account);
    watcher.start();
    // Every event fired before this one has been delivered once it is.
    bus.fireEvent(SyncRequestedEvent());
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.contains("sync"); }));
    EXPECT_EQ(source.listened, 0);

    // Set before the events are fired, so that the account already answers signed in when they are
    // delivered.
    account.signedIn = true;
    bus.fireEvent(SignedInEvent(QStringLiteral("user-1")));
    bus.fireEvent(SignedInEvent(QStringLiteral("user-1")));
    ASSERT_TRUE(test::spinUntil([&] { return source.listened == 1; }));
    // Drops the earlier "sync" line, which would otherwise end the next wait at once and spoil the
    // comparison.
    events.take();
    source.report({QStringLiteral("none")});
    source.report({QStringLiteral("wifi")});
    source.resume();
    ASSERT_TRUE(test::spinUntil([&] { return events.lines.contains("sync"); }));
    EXPECT_EQ(events.lines, QStringList({"restored", "sync"}));
    // Checked again after the later events have arrived: the wait above could end on the first
    // sign-in, before the second had its chance to register again.
    EXPECT_EQ(source.listened, 1);
}

}  // namespace
}  // namespace kordavel
