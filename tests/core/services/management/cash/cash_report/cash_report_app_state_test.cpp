#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/platform/platform_app.h"
#include "core/services/management/cash/cash_app_state_impl.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/till_window.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/management/cash/cash_report/cash_report_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <stdexcept>

using namespace kordavel;
using kordavel::test::await;

namespace cash_app_state_tests {

// The register service of this device whose start-up recovery fails.
class FailingRecovery : public CashRegisterServiceImpl {
  public:
    using CashRegisterServiceImpl::CashRegisterServiceImpl;
    QCoro::Task<void> recover() override {
        ++calls;
        throw std::runtime_error("disk on fire");
        co_return;
    }
    int calls = 0;
};

// The main window as the follower drives it: what it was asked, and failures on demand.
class RecordingWindow : public WindowControl {
  public:
    QCoro::Task<void> ensureInitialized() override {
        calls << "init";
        if (failInit) throw std::runtime_error("no window manager");
        co_return;
    }
    QCoro::Task<void> setFullScreen(bool fullScreen) override {
        calls << (fullScreen ? "full" : "windowed");
        if (failNext) {
            failNext = false;
            throw std::runtime_error("refused");
        }
        co_return;
    }
    QStringList calls;
    bool failInit = false;
    bool failNext = false;
};

class CashAppStateTest : public kordavel::test::CashReportFixture {
  protected:
    void SetUp() override {
        CashReportFixture::SetUp();
        ConsoleLogger::setSink([this](const QString& text) { logged << text; });
    }
    void TearDown() override {
        if (state) state->dispose();
        EXPECT_TRUE(kordavel::test::settleDetached());
        state.reset();
        ConsoleLogger::setSink(nullptr);
        CashReportFixture::TearDown();
    }

    CashAppStateImpl& makeState(CashRegisterService& registers,
                                CashAppStateImpl::IdleLimits limits = {}) {
        state = std::make_unique<CashAppStateImpl>(
            std::make_unique<CashServices>(store, auth, stations, registers), clock,
            [this] { return symbol; }, limits);
        state->addListener([this] { ++notified; });
        return *state;
    }
    CashAppStateImpl& makeState() { return makeState(registersImpl); }

    // Runs the event loop until `done` holds, for at most two seconds.
    bool eventually(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }
    // Lets the watches answer a change: their runs are detached tasks.
    void settle() { EXPECT_TRUE(kordavel::test::settleDetached()); }

    std::unique_ptr<CashAppStateImpl> state;
    QString symbol;
    int notified = 0;
    QStringList logged;
};

TEST_F(CashAppStateTest, IdleActorsAreSignedOutBySharedActivityClock) {
    CashAppStateImpl& cash = makeState();
    const CashActor till = actorOf(cashier);
    struct Step {
        const char* what;
        double at;  // seconds since the start
        std::function<void()> act;
        bool tillSet;
        bool adminSet;
        int notifications;  // since the previous step
    };
    const auto both = [&] {
        cash.setTill(till);
        cash.setAdmin(*adminActor);
    };
    const auto check = [&] { cash.checkIdle(); };
    const QList<QList<Step>> stories = {
        {{"both set", 0, both, true, true, 2},
         {"300 s: the cashier stays", 300, check, true, true, 0},
         {"301 s: the cashier goes", 301, check, false, true, 1},
         {"600 s: the administrator stays", 600, check, false, true, 0},
         {"601 s: the administrator goes", 601, check, false, false, 1},
         {"nobody left: nothing to tell", 700, check, false, false, 0}},
        {{"cashier", 0, [&] { cash.setTill(till); }, true, false, 1},
         {"administrator at 250 s", 250, [&] { cash.setAdmin(*adminActor); }, true, true, 1},
         {"550 s: 300 s after the administrator", 550, check, true, true, 0},
         {"551 s", 551, check, false, true, 1}},
        {{"cashier", 0, [&] { cash.setTill(till); }, true, false, 1},
         {"touch at 200 s says nothing", 200, [&] { cash.touch(); }, true, false, 0},
         {"500 s", 500, check, true, false, 0},
         {"501 s", 501, check, false, false, 1}},
        {{"both", 0, both, true, true, 2},
         {"forget at 200 s", 200, [&] { cash.forgetEveryone(); }, false, false, 1},
         {"cashier cleared by hand", 250, [&] { cash.setTill(std::nullopt); }, false, false, 1}},
        // More than 300 s is more than 300 s, fractions included.
        {{"cashier", 0, [&] { cash.setTill(till); }, true, false, 1},
         {"300.5 s: the cashier goes", 300.5, check, false, false, 1}},
    };
    for (const QList<Step>& story : stories) {
        const QDateTime start = clock.now();
        cash.forgetEveryone();
        notified = 0;
        for (const Step& step : story) {
            clock.set(start.addMSecs(qint64(step.at * 1000)));
            const int before = notified;
            step.act();
            EXPECT_EQ(cash.till().has_value(), step.tillSet) << step.what;
            EXPECT_EQ(cash.admin().has_value(), step.adminSet) << step.what;
            EXPECT_EQ(notified - before, step.notifications) << step.what;
        }
        clock.set(start.addSecs(1000));
    }
    // forgetEveryone leaves the activity clock alone; setting an actor restarts it.
    clock.set(at(13, 0));
    cash.setTill(till);
    clock.set(at(13, 4));
    cash.forgetEveryone();
    EXPECT_EQ(cash.lastActivity(), at(13, 0));
    EXPECT_EQ(cash.till(), std::nullopt);
}

TEST_F(CashAppStateTest, InitReadsTheStationRecoversAndStartsTheIdleTimerOnce) {
    CashAppStateImpl& cash = makeState(registersImpl, {.admin = std::chrono::seconds(600),
                                                       .till = std::chrono::seconds(300),
                                                       .check = std::chrono::milliseconds(1)});
    EXPECT_FALSE(cash.station());
    // A register of this device left open without a session: recovery flags it.
    const CashStation station = await(store.station());
    const CashRegister stale =
        addRegister("C01", "Front", RegisterStatus::open, {.deviceId = station.deviceId});

    await(cash.init());
    EXPECT_GE(notified, 1);
    ASSERT_TRUE(cash.station());
    EXPECT_EQ(cash.station()->deviceId, station.deviceId);
    EXPECT_TRUE(cash.adminExists());
    EXPECT_EQ(await(store.cashRegister(stale.uuid)).status, RegisterStatus::anomaly);
    EXPECT_TRUE(cash.idleTimerRunning());

    // The timer runs the check: a cashier idle for more than 300 s is signed out.
    cash.setTill(actorOf(cashier));
    clock.set(clock.now().addSecs(301));
    EXPECT_TRUE(eventually([&] { return !cash.till(); }));

    // A second start renews the watches and keeps the one timer.
    settle();
    notified = 0;
    await(cash.init());
    settle();
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(cash.idleTimerRunning());
    notified = 0;
    await(db().execute("UPDATE cash_station SET till_register_id = NULL"));
    settle();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cash.currency(), "DA");
    symbol = "€";
    EXPECT_EQ(cash.currency(), "€");
}

TEST_F(CashAppStateTest, AFailedRecoveryStillStartsTheWatchesAndTheTimer) {
    FailingRecovery failing{store, auth, accounting};
    CashAppStateImpl& cash = makeState(failing);
    await(cash.init());
    EXPECT_EQ(failing.calls, 1);
    EXPECT_GE(notified, 1);
    ASSERT_TRUE(cash.station());
    EXPECT_EQ(cash.station()->mode, StationMode::admin);
    EXPECT_TRUE(cash.idleTimerRunning());
    EXPECT_TRUE(logged.join("\n").contains("disk on fire")) << logged.join("\n").toStdString();

    // The station watch runs all the same.
    const CashRegister front = addRegister("C01", "Front");
    await(stations.switchToTill(*adminActor, front.uuid));
    EXPECT_TRUE(eventually([&] { return cash.station()->mode == StationMode::till; }));
}

// A database that another program holds locked past the busy time-out at start: the start is
// tried again until the database answers, its recovery, watches and idle check included.
TEST_F(CashAppStateTest, AStartThatALockedDatabaseRefusedIsTriedAgainOnceItAnswers) {
    const CashStation station = await(store.station());
    const CashRegister stale =
        addRegister("C01", "Front", RegisterStatus::open, {.deviceId = station.deviceId});
    struct BusyTimeout {
        BusyTimeout() { BackgroundConnection::setBusyTimeout(std::chrono::milliseconds(20)); }
        ~BusyTimeout() {
            BackgroundConnection::setBusyTimeout(
                std::chrono::milliseconds(BackgroundConnection::kDefaultBusyTimeoutMs));
        }
    } shortWait;
    await(service.close());  // the next connection waits 20 ms for a locked file
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PlatformInterface::databasePath().toUtf8().constData(), &other),
              SQLITE_OK);
    // In the write-ahead log's mode an exclusive transaction still lets others read: the file
    // is held whole, as a program that keeps it in exclusive locking mode does.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    CashAppStateImpl& cash = makeState(registersImpl, {.startRetry = std::chrono::milliseconds(5)});
    await(cash.init());
    EXPECT_GE(notified, 1);
    EXPECT_FALSE(cash.station());
    EXPECT_FALSE(cash.idleTimerRunning());
    EXPECT_TRUE(cash.startPending());
    // Still locked: tried again, and still waiting for the file.
    const auto failures = [this] { return logged.filter("Cash state start").size(); };
    EXPECT_TRUE(eventually([&] { return failures() >= 3; }));
    EXPECT_TRUE(cash.startPending());

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    notified = 0;
    EXPECT_TRUE(eventually([&] { return cash.station() && cash.idleTimerRunning(); }));
    EXPECT_FALSE(cash.startPending());
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(cash.adminExists());
    EXPECT_EQ(await(store.cashRegister(stale.uuid)).status, RegisterStatus::anomaly);
    // The watches follow the station from now on.
    await(stations.switchToTill(*adminActor, addRegister("C02", "Back").uuid));
    EXPECT_TRUE(eventually([&] { return cash.station()->mode == StationMode::till; }));
}

// A start that fails for another reason than a locked file is not tried again.
TEST_F(CashAppStateTest, AStartThatFailsOtherwiseIsNotTriedAgain) {
    FailingRecovery failing{store, auth, accounting};
    CashAppStateImpl& cash = makeState(failing, {.startRetry = std::chrono::milliseconds(1)});
    await(cash.init());
    EXPECT_FALSE(cash.startPending());
    settle();
    EXPECT_EQ(failing.calls, 1);
}

TEST_F(CashAppStateTest, WatchesFollowTheStationAndTheFirstAdministrator) {
    // A company without any administrator yet.
    await(db().execute("DELETE FROM cash_users"));
    CashAppStateImpl& cash = makeState();
    await(cash.init());
    settle();
    EXPECT_FALSE(cash.adminExists());

    notified = 0;
    const CashUser first = addUser("Samir", CashRole::admin, "8642");
    settle();
    EXPECT_TRUE(cash.adminExists());
    EXPECT_EQ(notified, 1);
    addUser("Lina", CashRole::admin, "9753");
    addUser("Omar", CashRole::cashier, "7531");
    settle();
    EXPECT_EQ(notified, 1);

    const CashRegister front = addRegister("C01", "Front");
    await(stations.switchToTill(actorOf(first), front.uuid));
    settle();
    EXPECT_EQ(cash.station()->mode, StationMode::till);
    EXPECT_EQ(cash.station()->tillRegisterId, front.uuid);
    EXPECT_EQ(notified, 2);

    // Once disposed, nothing is told any more.
    cash.dispose();
    EXPECT_FALSE(cash.idleTimerRunning());
    await(db().execute("UPDATE cash_station SET mode = 'admin'"));
    settle();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(cash.station()->mode, StationMode::till);
}

TEST_F(CashAppStateTest, TheWindowIsFullScreenExactlyWhileTheStationIsATill) {
    CashAppStateImpl& cash = makeState();
    await(cash.init());
    RecordingWindow window;
    TillWindow follower(window);
    await(follower.follow(cash));
    // Administration at start: the first application asks for a window.
    EXPECT_EQ(window.calls, QStringList({"init", "windowed"}));

    const CashRegister front = addRegister("C01", "Front");
    await(stations.switchToTill(*adminActor, front.uuid));
    settle();
    EXPECT_EQ(window.calls, QStringList({"init", "windowed", "full"}));
    // A notification that changes nothing asks nothing.
    cash.setTill(actorOf(cashier));
    settle();
    EXPECT_EQ(window.calls, QStringList({"init", "windowed", "full"}));

    // A refused change is logged and tried again on the next notification.
    window.failNext = true;
    await(db().execute("UPDATE cash_station SET mode = 'admin'"));
    settle();
    EXPECT_EQ(window.calls, QStringList({"init", "windowed", "full", "windowed"}));
    EXPECT_TRUE(logged.join("\n").contains("refused"));
    cash.forgetEveryone();
    settle();
    EXPECT_EQ(window.calls, QStringList({"init", "windowed", "full", "windowed", "windowed"}));
    EXPECT_EQ(follower.applied(), false);

    // A window manager that cannot start: logged, and the window is never touched.
    RecordingWindow broken;
    broken.failInit = true;
    TillWindow idle(broken);
    await(idle.follow(cash));
    await(db().execute("UPDATE cash_station SET mode = 'till'"));
    settle();
    EXPECT_EQ(broken.calls, QStringList({"init"}));
    EXPECT_TRUE(logged.join("\n").contains("no window manager"));
}

}  // namespace cash_app_state_tests
