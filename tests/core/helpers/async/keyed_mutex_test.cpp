/*
 * Runs coroutines that take a key of a KeyedMutex and hold it until the test settles their Latch,
 * with a shared log recording who held the key and when. Unlocking passes the key to the first
 * waiter at once, but that waiter resumes only from the event loop, so the tests check the state
 * both before and after turning it. Each LiveCount sits in a coroutine's frame, and waiting for
 * frames to reach 0 proves the coroutines ended before the locals they refer to go away.
 */
#include "core/helpers/async/keyed_mutex.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/async/latch.h"
#include "tests/core/helpers/async/async_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kordavel {
namespace {

using test::start;

// Takes `key`, notes "<name>+" when it has it, holds it until `release` is settled, then notes
// "<name>-" and lets it go.
QCoro::Task<void> holdUntil(KeyedMutex& mutex, QString key, QString name, Latch& release,
                            QStringList& log, [[maybe_unused]] test::LiveCount alive) {
    // The guard is a local of the coroutine, so the key is freed only after the "-" note. That is
    // why "b-" must come before "c+" in the log.
    KeyedMutex::Guard guard = co_await mutex.lock(key);
    log << name + QStringLiteral("+");
    co_await release.wait();
    log << name + QStringLiteral("-");
}

// Takes `key` without waiting for it; the key must be free.
KeyedMutex::Guard lockFree(KeyedMutex& mutex, const QString& key) {
    std::optional<KeyedMutex::Guard> guard;
    // The lambda takes what it needs as parameters, which are copied or bound into the coroutine
    // frame; captures would live in the temporary closure and die with this statement. The
    // reference to the local guard holds only because a free key is given without suspending, so
    // the coroutine ends before lockFree returns.
    start([](KeyedMutex& mutex, QString key,
             std::optional<KeyedMutex::Guard>& guard) -> QCoro::Task<void> {
        guard.emplace(co_await mutex.lock(key));
    }(mutex, key, guard));
    EXPECT_TRUE(guard.has_value());
    return std::move(*guard);
}

TEST(KeyedMutexTest, WaitersOfOneKeyTakeItInArrivalOrderAndNobodyOvertakes) {
    KeyedMutex mutex;
    QStringList log;
    int frames = 0;
    Latch rb, rc, rd;
    // With the key already taken, b and c can only queue, in the order they are started.
    std::optional<KeyedMutex::Guard> first(lockFree(mutex, "stock"));
    start(holdUntil(mutex, "stock", "b", rb, log, test::LiveCount(frames)));
    start(holdUntil(mutex, "stock", "c", rc, log, test::LiveCount(frames)));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(mutex.waiterCount("stock"), 2u);

    // Released while nobody has resumed yet: the key is b's, and d, arriving now, is last.
    first.reset();
    // No one has resumed, yet the key still counts as locked because it already belongs to b. If
    // it were free here, d would take it ahead of b and c.
    EXPECT_TRUE(mutex.isLocked("stock"));
    start(holdUntil(mutex, "stock", "d", rd, log, test::LiveCount(frames)));
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(test::turnUntil([&] { return log.size() == 1; }));
    // The latches of d and c are settled before b's, so only the mutex can still hold those two
    // back. After a turn of the loop the log must still be just "b+".
    rd.finish();
    rc.finish();
    test::turnEventLoop();
    EXPECT_EQ(log, QStringList({"b+"}));
    rb.finish();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log, QStringList({"b+", "b-", "c+", "c-", "d+", "d-"}));
    // A key without holder or waiters is dropped from the mutex, so keys used once do not pile up.
    EXPECT_EQ(mutex.keyCount(), 0u);
    EXPECT_FALSE(mutex.isLocked("stock"));
}

TEST(KeyedMutexTest, KeysDoNotBlockEachOtherAndUnusedKeysTakeNoRoom) {
    KeyedMutex mutex;
    QStringList log;
    int frames = 0;
    Latch stock, partners;
    start(holdUntil(mutex, "stock", "s", stock, log, test::LiveCount(frames)));
    start(holdUntil(mutex, "partners", "p", partners, log, test::LiveCount(frames)));
    EXPECT_EQ(log, QStringList({"s+", "p+"}));  // both at once, without a turn of the loop
    EXPECT_EQ(mutex.keyCount(), 2u);
    partners.finish();
    // One frame left means that the holder of "partners" has ended and freed its key while the
    // holder of "stock" still waits.
    ASSERT_TRUE(test::turnUntil([&] { return frames == 1; }));
    EXPECT_EQ(mutex.keyCount(), 1u);
    EXPECT_TRUE(mutex.isLocked("stock"));
    stock.finish();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(mutex.keyCount(), 0u);
}

TEST(KeyedMutexTest, AGuardUnlocksOnceWhetherMovedOrUnlockedEarly) {
    KeyedMutex mutex;
    QStringList log;
    int frames = 0;
    Latch never;
    std::optional<KeyedMutex::Guard> kept;
    start([](KeyedMutex& mutex, std::optional<KeyedMutex::Guard>& kept) -> QCoro::Task<void> {
        KeyedMutex::Guard guard = co_await mutex.lock("k");
        kept.emplace(std::move(guard));
        // Reading the guard after the move is deliberate: it must have given up the key, or its
        // destructor would unlock what kept now holds.
        EXPECT_FALSE(guard.holds());
    }(mutex, kept));
    ASSERT_TRUE(kept && kept->holds());
    start(holdUntil(mutex, "k", "next", never, log, test::LiveCount(frames)));
    kept->unlock();
    // After the first unlock the key belongs to "next". A second one must do nothing, or it would
    // take the key away from its new holder.
    kept->unlock();
    test::turnEventLoop();
    EXPECT_EQ(log, QStringList({"next+"}));
    EXPECT_TRUE(mutex.isLocked("k"));
    // The holder is not counted as a waiter.
    EXPECT_EQ(mutex.waiterCount("k"), 0u);
    never.finish();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_FALSE(mutex.isLocked("k"));
}

TEST(KeyedMutexTest, DestroyingTheMutexWakesItsWaitersAndLeavesHeldGuardsHarmless) {
    auto mutex = std::make_unique<KeyedMutex>();
    std::optional<KeyedMutex::Guard> held;
    start([](KeyedMutex& mutex, std::optional<KeyedMutex::Guard>& held) -> QCoro::Task<void> {
        held.emplace(co_await mutex.lock("k"));
    }(*mutex, held));
    QStringList log;
    int frames = 0;
    start([](KeyedMutex& mutex, QStringList& log,
             [[maybe_unused]] test::LiveCount alive) -> QCoro::Task<void> {
        // The wait is wrapped in a task of its own so that capture can turn the exception thrown
        // by lock into an Outcome instead of ending this coroutine.
        const Outcome<void> outcome = co_await capture(
            [](KeyedMutex& mutex) -> QCoro::Task<void> { co_await mutex.lock("k"); }(mutex));
        const std::exception_ptr failure = outcome.failure();
        log << failureMessage(failure);
    }(*mutex, log, test::LiveCount(frames)));
    // One guard is held and one waiter is queued when the mutex goes. The waiter resumes later
    // from the event loop, when the mutex no longer exists, and must get the abandonment.
    mutex.reset();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log, QStringList({AbandonedWaitException().message()}));
    // The guard outlives its mutex, so its release must not reach into the destroyed object.
    held.reset();
}

}  // namespace
}  // namespace kordavel
