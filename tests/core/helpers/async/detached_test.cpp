/*
 * Tests startDetached, which runs a coroutine nobody awaits and logs its failure under a context
 * text. It is tried with a task alone, with an owner and a continuation, and with a starter, a
 * callable that returns the task. Latches let the test decide when a task ends, while LiveCount
 * and shared_ptr counts show that frames and captures are freed.
 */
#include "core/helpers/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/latch.h"
#include "tests/core/helpers/async/async_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kordavel {
namespace {

// Waits for the gate, then answers 7 or throws what the gate failed with.
QCoro::Task<int> gated(Latch& gate, [[maybe_unused]] test::LiveCount alive) {
    co_await gate.wait();
    co_return 7;
}

TEST(DetachedTest, AFailureWithoutOwnerIsLoggedUnderItsContext) {
    test::LogCapture log;
    int frames = 0;
    Latch gate;
    // The gate is passed as a parameter, which the coroutine frame keeps. The lambda object is a
    // temporary that dies with this statement, so captures read after the suspension would dangle.
    startDetached(
        [](Latch& gate, [[maybe_unused]] test::LiveCount alive) -> QCoro::Task<void> {
            co_await gate.wait();
        }(gate, test::LiveCount(frames)),
        QStringLiteral("Stamp duty start"));
    // The one instance left is the parameter inside the suspended frame; the count reaches 0 when
    // that frame is destroyed.
    EXPECT_EQ(frames, 1);
    gate.fail(std::make_exception_ptr(AppException(QStringLiteral("no rates"))));
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log.count("Stamp duty start: no rates"), 1);
}

struct OwnedCase {
    const char* name;
    bool fails;
    bool destroyOwner;
};

TEST(DetachedTest, TheContinuationRunsOnlyWhileTheOwnerLivesAndTheFailureIsAlwaysLogged) {
    const OwnedCase cases[] = {
        {"succeeds, owner alive", false, false},
        {"fails, owner alive", true, false},
        {"succeeds, owner gone", false, true},
        {"fails, owner gone", true, true},
    };
    for (const OwnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        int frames = 0;
        Latch gate;
        auto owner = std::make_unique<QObject>();
        auto captured = std::make_shared<int>(0);  // the continuation's captures must be freed
        // Stays empty unless the continuation runs, which separates "not called" from "called with
        // a failure".
        std::optional<Outcome<int>> seen;
        startDetached(
            owner.get(), gated(gate, test::LiveCount(frames)), QStringLiteral("Rates refresh"),
            [&seen, captured](Outcome<int> outcome) { seen.emplace(std::move(outcome)); });
        // One reference is the test's, the other belongs to the stored continuation.
        EXPECT_EQ(captured.use_count(), 2);
        // Done before the gate opens, so that the task ends with its owner already gone.
        if (c.destroyOwner) owner.reset();
        if (c.fails)
            gate.fail(std::make_exception_ptr(AppException(QStringLiteral("offline"))));
        else
            gate.finish();
        // Waits for the frame and not for seen, which remains empty in the rows without an owner.
        ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
        EXPECT_EQ(seen.has_value(), !c.destroyOwner);
        if (seen) {
            EXPECT_EQ(seen->ok(), !c.fails);
            if (seen->ok()) {
                EXPECT_EQ(seen->value(), 7);
            }
        }
        // The log line does not depend on the owner, and appears even when the continuation has
        // received the same failure.
        EXPECT_EQ(log.count("Rates refresh: offline"), c.fails ? 1 : 0);
        EXPECT_EQ(captured.use_count(), 1);
    }
}

TEST(DetachedTest, AContinuationWithoutArgumentsRunsAfterSuccessAndFailure) {
    for (const bool fails : {false, true}) {
        test::LogCapture log;
        QObject owner;
        int runs = 0;
        startDetached(
            &owner,
            [](bool fails) -> QCoro::Task<void> {
                if (fails) throw AppException(QStringLiteral("bad"));
                co_return;
            }(fails),
            QStringLiteral("Cash state"), [&runs] { ++runs; });
        // The continuation takes no Outcome, so it counts one run either way and only the log
        // tells the two cases apart.
        EXPECT_EQ(runs, 1) << fails;  // a task that never suspends ends at once
        EXPECT_EQ(log.count("Cash state: bad"), fails ? 1 : 0);
    }
}

TEST(DetachedTest, AStarterIsCalledInsideAndKeptUntilItsTaskEnds) {
    test::LogCapture log;
    auto gate = std::make_shared<Latch>();
    QStringList seen;
    // A lookup that fails before any task exists is logged like a failed task.
    startDetached(
        []() -> QCoro::Task<void> { throw AppException(QStringLiteral("not registered")); },
        QStringLiteral("Sync start"));
    // Without co_await or co_return the lambda is an ordinary function, so it throws while
    // startDetached is calling it.
    EXPECT_EQ(log.count("Sync start: not registered"), 1);

    // The lambda's captures are read after the suspension, when the caller's copy is gone.
    QObject owner;
    {
        // Goes out of scope before the gate opens; the coroutine must read the copy in the kept
        // lambda.
        const QString name = QStringLiteral("captured text");
        startDetached(
            &owner,
            [gate, name, &seen]() -> QCoro::Task<int> {
                co_await gate->wait();
                seen << name;
                co_return 3;
            },
            QStringLiteral("Kept"),
            [&seen](Outcome<int> outcome) { seen << QString::number(outcome.value()); });
    }
    gate->finish();
    ASSERT_TRUE(test::turnUntil([&] { return seen.size() == 2; }));
    // The order is fixed: the coroutine adds the name before it returns 3, and the continuation
    // needs that value.
    EXPECT_EQ(seen, QStringList({"captured text", "3"}));
    // Only the test's reference remains, so the kept lambda was freed along with its task.
    EXPECT_EQ(gate.use_count(), 1);
}

}  // namespace
}  // namespace kordavel
