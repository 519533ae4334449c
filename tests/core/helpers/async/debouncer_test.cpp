/*
 * Tests Debouncer, which delays an action until its triggers have been quiet for an interval and
 * then runs it once for all of them. Plain actions count the runs under trigger, flush and cancel.
 * Coroutine actions are held open on a Latch, to show what happens when a run falls due during
 * another or outlives its Debouncer. The event loop has to turn for the delayed runs to start.
 */
#include "core/helpers/async/debouncer.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/latch.h"
#include "tests/core/helpers/async/async_test_support.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kordavel {
namespace {

using namespace std::chrono_literals;

TEST(DebouncerTest, TriggersWithinTheIntervalCoalesceIntoOneRunAfterTheLastOne) {
    int runs = 0;
    Debouncer debouncer(
        60ms, [&runs] { ++runs; }, QStringLiteral("Outbox push"));
    QElapsedTimer clock;
    qint64 lastTrigger = 0;
    qint64 ranAt = -1;
    QObject::connect(&debouncer, &Debouncer::ran, [&] { ranAt = clock.elapsed(); });
    clock.start();
    for (int i = 0; i < 5; ++i) {
        debouncer.trigger();
        EXPECT_TRUE(debouncer.isPending());
        test::turnEventLoop();
    }
    // Half an interval later, one more: the quiet interval starts again from it.
    QTimer::singleShot(30ms, [&] {
        lastTrigger = clock.elapsed();
        debouncer.trigger();
    });
    ASSERT_TRUE(test::turnUntil([&] { return runs == 1; }));
    EXPECT_GE(lastTrigger, 30);
    // The 5 ms below the interval allow for a timer firing slightly early. A run timed from the
    // first triggers would give about 30 here and fail.
    EXPECT_GE(ranAt - lastTrigger, 55);  // measured from the last trigger, not the first
    EXPECT_FALSE(debouncer.isPending());
    // Nothing is left to run: what a flush would run now, a later timer would have run.
    debouncer.flush();
    test::turnEventLoop();
    EXPECT_EQ(runs, 1);
}

struct ControlCase {
    const char* name;
    std::function<void(Debouncer&)> control;
    int runsAtOnce;  // right after the control, without a turn of the loop
    // The total so far, including runsAtOnce: 1 and 1 mean a single run, not two.
    int runsLater;
};

TEST(DebouncerTest, FlushRunsAPendingActionNowAndCancelForgetsIt) {
    const ControlCase cases[] = {
        {"flush pending",
         [](Debouncer& d) {
             d.trigger();
             d.flush();
         },
         1, 1},
        {"flush idle", [](Debouncer& d) { d.flush(); }, 0, 0},
        {"cancel pending",
         [](Debouncer& d) {
             d.trigger();
             d.cancel();
         },
         0, 0},
        {"trigger after cancel",
         [](Debouncer& d) {
             // Cancel drops only the trigger before it; the next one starts a new wait, hence no
             // run at once and one later.
             d.trigger();
             d.cancel();
             d.trigger();
         },
         0, 1},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        Debouncer debouncer(
            5ms, [&runs] { ++runs; }, QStringLiteral("Save"));
        c.control(debouncer);
        EXPECT_EQ(runs, c.runsAtOnce);
        // Only a row that expects a further run waits for it. In the others the flush below would
        // bring out a run wrongly left pending.
        if (c.runsLater > c.runsAtOnce) {
            EXPECT_TRUE(test::turnUntil([&] { return runs == c.runsLater; }));
        }
        // Nothing more is left to run: a flush runs what a later timer would.
        debouncer.flush();
        test::turnEventLoop();
        EXPECT_EQ(runs, c.runsLater);
    }
}

TEST(DebouncerTest, ACoroutineActionNeverOverlapsItselfAndItsFailureIsLogged) {
    test::LogCapture log;
    int started = 0;
    int running = 0;
    int mostAtOnce = 0;
    std::shared_ptr<Latch> gate = std::make_shared<Latch>();
    Debouncer debouncer(
        2ms,
        [&]() -> QCoro::Task<void> {
            ++started;
            // Keeps the highest number of simultaneous runs, which stays 1 as long as none
            // overlap.
            mostAtOnce = std::max(mostAtOnce, ++running);
            // The run keeps its own reference, so replacing gate for the next run does not free
            // the latch this one waits on.
            const std::shared_ptr<Latch> held = gate;
            co_await held->wait();
            --running;
            throw AppException(QStringLiteral("back end away"));
        },
        QStringLiteral("Outbox push"));
    debouncer.trigger();
    ASSERT_TRUE(test::turnUntil([&] { return started == 1; }));
    debouncer.trigger();
    debouncer.flush();  // falls due during the run
    test::turnEventLoop();
    // Even a flush does not start a second run beside the first; the request stays pending until
    // that run ends.
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(debouncer.isRunning());
    EXPECT_TRUE(debouncer.isPending());

    gate->finish();
    gate = std::make_shared<Latch>();
    ASSERT_TRUE(test::turnUntil([&] { return started == 2; }));
    EXPECT_EQ(log.count("Outbox push: back end away"), 1);
    gate->finish();
    ASSERT_TRUE(test::turnUntil([&] { return !debouncer.isRunning(); }));
    // Each run throws once its latch opens, so two runs leave two lines. The first failure did not
    // stop the pending run from starting.
    EXPECT_EQ(log.count("Outbox push: back end away"), 2);
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_FALSE(debouncer.isPending());
}

TEST(DebouncerTest, ARunOutlivingItsDebouncerEndsQuietly) {
    test::LogCapture log;
    int frames = 0;
    auto gate = std::make_shared<Latch>();
    auto debouncer = std::make_unique<Debouncer>(
        1ms,
        [gate, &frames]() -> QCoro::Task<void> {
            test::LiveCount alive(frames);
            // Once resumed, the body needs only locals of its frame and not the lambda's captures,
            // as the Debouncer that was given the lambda is gone by then.
            const std::shared_ptr<Latch> held = gate;
            co_await held->wait();
        },
        QStringLiteral("Late"));
    bool ran = false;
    QObject::connect(debouncer.get(), &Debouncer::ran, [&] { ran = true; });
    debouncer->trigger();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 1; }));
    debouncer.reset();
    // The latch's failure comes out of co_await, so the run ends by throwing after its owner's
    // death: it is still logged, but ran is not emitted.
    gate->fail(std::make_exception_ptr(AppException(QStringLiteral("closed"))));
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.count("Late: closed"), 1);
}

}  // namespace
}  // namespace kordavel
