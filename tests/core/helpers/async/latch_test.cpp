/*
 * Lets coroutines wait on a Latch, settles it in different ways and compares what each waiter
 * noted in a log. The first finish or fail decides the outcome for those already waiting, who
 * resume from the event loop, and for those who come later, who get it without a turn. Latch::of
 * and Latch::settleWith tie a latch to a task, whose end settles it. The tests also follow who
 * keeps a latch alive and what waiters see when it is destroyed unsettled.
 */
#include "core/helpers/async/latch.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "tests/core/helpers/async/async_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <memory>

namespace kordavel {
namespace {

// Holding the shared_ptr by value keeps the latch alive for as long as this coroutine waits, which
// lets the caller drop its own pointer. The log is only referred to and must outlive the
// coroutine.
QCoro::Task<void> waitAndNote(std::shared_ptr<Latch> latch, QString name, QStringList& log,
                              [[maybe_unused]] test::LiveCount alive) {
    const Outcome<void> outcome =
        co_await capture([](Latch& latch) -> QCoro::Task<void> { co_await latch.wait(); }(*latch));
    const std::exception_ptr failure = outcome.failure();
    // Notes "a" for a success and "a:refused" for a failure with that message, so one string shows
    // both who woke and how.
    log << (failure ? name + QStringLiteral(":") + failureMessage(failure) : name);
}

std::exception_ptr failureOf(const char* message) {
    return std::make_exception_ptr(AppException(QString::fromUtf8(message)));
}

// Where settle makes two calls, the outcome names the first one: "fail twice" expects "one", not
// "two".
struct SettleCase {
    const char* name;
    std::function<void(Latch&)> settle;
    const char* outcome;  // what every waiter ends with; empty: success
};

TEST(LatchTest, EveryWaiterGetsTheFirstOutcome) {
    const SettleCase cases[] = {
        {"finish", [](Latch& l) { l.finish(); }, ""},
        {"fail", [](Latch& l) { l.fail(failureOf("refused")); }, "refused"},
        {"finish then fail",
         [](Latch& l) {
             l.finish();
             l.fail(failureOf("late"));
         },
         ""},
        {"fail then finish",
         [](Latch& l) {
             l.fail(failureOf("first"));
             l.finish();
         },
         "first"},
        {"fail twice",
         [](Latch& l) {
             l.fail(failureOf("one"));
             l.fail(failureOf("two"));
         },
         "one"},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto latch = std::make_shared<Latch>();
        QStringList log;
        int frames = 0;
        for (const char* name : {"a", "b", "c"})
            test::start(waitAndNote(latch, QString::fromUtf8(name), log, test::LiveCount(frames)));
        EXPECT_FALSE(latch->done());
        c.settle(*latch);
        EXPECT_TRUE(latch->done());
        // The first character of the expected text tells the cases apart: an empty text starts
        // with the terminating 0 and means success.
        EXPECT_EQ(latch->failed(), *c.outcome != 0);
        // Settling only schedules the waiters. The log is complete once all three frames are gone.
        ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
        const QString suffix = *c.outcome ? QStringLiteral(":") + c.outcome : QString();
        EXPECT_EQ(log, QStringList({"a" + suffix, "b" + suffix, "c" + suffix}));

        // A waiter that comes after the outcome gets it at once.
        log.clear();
        // No turn of the loop follows, so a wait on a settled latch must not suspend at all.
        test::start(waitAndNote(latch, QStringLiteral("late"), log, test::LiveCount(frames)));
        EXPECT_EQ(log, QStringList({"late" + suffix}));
    }
}

// Runs once with a task that succeeds and once with one that fails, since both endings must
// release the latch.
TEST(LatchTest, ALatchOfATaskOutlivesItsHoldersUntilTheTaskEnds) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        // The gate keeps the task suspended, so the test chooses when it ends and with which
        // outcome.
        auto gate = std::make_shared<Latch>();
        int frames = 0;
        std::shared_ptr<Latch> latch =
            Latch::of([](std::shared_ptr<Latch> gate,
                         [[maybe_unused]] test::LiveCount alive) -> QCoro::Task<void> {
                co_await gate->wait();
            }(gate, test::LiveCount(frames)));
        QStringList log;
        test::start(waitAndNote(latch, QStringLiteral("w"), log, test::LiveCount(frames)));
        // A weak pointer observes the latch without adding an owner, so expired() tells exactly
        // when the last real one let go.
        std::weak_ptr<Latch> watch = latch;
        latch.reset();
        EXPECT_FALSE(watch.expired());  // held by the waiter and by the task
        if (fails)
            gate->fail(failureOf("denied"));
        else
            gate->finish();
        // Both the task and the waiter carry a LiveCount, so 0 means that neither frame is left to
        // hold the latch.
        ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
        EXPECT_EQ(log, QStringList({fails ? QStringLiteral("w:denied") : QStringLiteral("w")}));
        EXPECT_TRUE(watch.expired());
    }
}

TEST(LatchTest, ALatchPublishedBeforeItsTaskStartsIsSeenByThatTask) {
    std::shared_ptr<Latch> published;
    bool sawItOpen = false;
    auto latch = std::make_shared<Latch>();
    published = latch;
    // settleWith takes a latch that already exists, so it can be stored where others look before
    // the task's body runs. With Latch::of the pointer would only be known after the task had
    // started.
    Latch::settleWith(latch,
                      [](std::shared_ptr<Latch>& published, bool& sawItOpen) -> QCoro::Task<void> {
                          sawItOpen = published && !published->done();
                          throw AppException(QStringLiteral("refused"));
                          // Never reached, but without it the lambda would be a plain function:
                          // the exception would leave the call itself instead of ending up in the
                          // task and the latch.
                          co_return;
                      }(published, sawItOpen));
    latch.reset();
    EXPECT_TRUE(sawItOpen);
    // The task throws without ever suspending, so the latch is already failed here, with no turn
    // of the loop.
    ASSERT_TRUE(published->failed());
    EXPECT_EQ(failureMessage(test::await(capture([](Latch& l) -> QCoro::Task<void> {
                                 co_await l.wait();
                             }(*published)))
                                 .failure()),
              "refused");
}

TEST(LatchTest, DestroyingAnUnsettledLatchWakesItsWaiters) {
    QStringList log;
    int frames = 0;
    auto latch = std::make_unique<Latch>();
    // The coroutine gets the latch by reference, unlike waitAndNote, because owning it would keep
    // it from being destroyed under the waiter.
    test::start([](Latch& latch, QStringList& log,
                   [[maybe_unused]] test::LiveCount alive) -> QCoro::Task<void> {
        const Outcome<void> outcome = co_await capture(
            [](Latch& latch) -> QCoro::Task<void> { co_await latch.wait(); }(latch));
        const std::exception_ptr failure = outcome.failure();
        log << failureMessage(failure);
    }(*latch, log, test::LiveCount(frames)));
    // The waiter is suspended inside wait() at this point. It resumes after the latch is gone,
    // with an AbandonedWaitException instead of hanging for good.
    latch.reset();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log, QStringList({AbandonedWaitException().message()}));
}

TEST(LatchTest, AwaitingASettledLatchDirectlyRethrows) {
    Latch latch;
    latch.fail(failureOf("gone"));
    // Without capture in between, the stored exception leaves await with its own type.
    EXPECT_THROW(
        test::await([](Latch& latch) -> QCoro::Task<void> { co_await latch.wait(); }(latch)),
        AppException);
}

}  // namespace
}  // namespace kordavel
