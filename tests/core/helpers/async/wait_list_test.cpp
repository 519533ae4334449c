/*
 * Queues named coroutines in a TaggedWaitList and wakes them one by one, by tag, all together or
 * by destroying the list. Waking takes a waiter out of the list at once but resumes it only from
 * the event loop, so the tests check the list before a turn and the log after it. A wake-up may
 * carry an exception, which the waiter's wait then throws and waitAndNote notes after the name.
 */
#include "core/helpers/async/wait_list.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "tests/core/helpers/async/async_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace kordavel {
namespace {

using TurnList = TaggedWaitList<QString>;

// Waits in `list` under `name`, then notes the name (or the failure) in `log`.
QCoro::Task<void> waitAndNote(TurnList& list, QString name, QStringList& log,
                              [[maybe_unused]] test::LiveCount alive) {
    // The tag handed to the list is a copy of name, so later changes to the tags do not show in
    // the log.
    const Outcome<void> outcome =
        co_await capture([](TurnList& list, QString name) -> QCoro::Task<void> {
            co_await list.wait(name);
        }(list, name));
    const std::exception_ptr failure = outcome.failure();
    log << (failure ? name + QStringLiteral(":") + failureMessage(failure) : name);
}

TEST(WaitListTest, WaitersWakeInArrivalOrderFromTheEventLoopWithTheirFailure) {
    TurnList list;
    QStringList log;
    int frames = 0;
    for (const char* name : {"first", "second", "third"})
        test::start(waitAndNote(list, QString::fromUtf8(name), log, test::LiveCount(frames)));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.firstTag(), "first");

    EXPECT_TRUE(list.resumeFirst());
    EXPECT_TRUE(log.isEmpty());  // not from inside the code that woke it
    // The woken waiter has already left the list although it has not run yet.
    EXPECT_EQ(list.firstTag(), "second");
    test::turnEventLoop();
    EXPECT_EQ(log, QStringList({"first"}));

    // The same exception goes to every remaining waiter, here "second" and "third".
    list.resumeAll(std::make_exception_ptr(AppException(QStringLiteral("closed"))));
    EXPECT_TRUE(list.isEmpty());
    // With nobody left to wake, resumeFirst reports false.
    EXPECT_FALSE(list.resumeFirst());
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log, QStringList({"first", "second:closed", "third:closed"}));
}

TEST(WaitListTest, ChosenWaitersWakeWithTheFailureAndTheOthersKeepTheirPlaces) {
    TurnList list;
    QStringList log;
    int frames = 0;
    for (const char* name : {"a1", "b1", "a2", "b2"})
        test::start(waitAndNote(list, QString::fromUtf8(name), log, test::LiveCount(frames)));
    // Tags can be changed in place while their owners wait: "a1" becomes "-a1" and "b1" becomes
    // "-b1". The match below relies on the new tags, while the log keeps the old names.
    list.forEachTag([](QString& tag) { tag.prepend(u'-'); });
    list.resumeWhere([](const QString& tag) { return tag.startsWith(QStringLiteral("-a")); },
                     std::make_exception_ptr(AppException(QStringLiteral("refused"))));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.firstTag(), "-b1");
    EXPECT_TRUE(log.isEmpty());  // from the event loop, not from inside resumeWhere
    // The two a's have ended and the two b's still wait, which leaves 2 of the 4 frames.
    ASSERT_TRUE(test::turnUntil([&] { return frames == 2; }));
    EXPECT_EQ(log, QStringList({"a1:refused", "a2:refused"}));
    // Without an exception the wait ends normally, so the b's are noted by name alone.
    list.resumeAll();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    EXPECT_EQ(log, QStringList({"a1:refused", "a2:refused", "b1", "b2"}));
}

TEST(WaitListTest, DestroyingTheListWakesItsWaitersWithAnAbandonment) {
    QStringList log;
    int frames = 0;
    auto list = std::make_unique<TurnList>();
    test::start(waitAndNote(*list, QStringLiteral("a"), log, test::LiveCount(frames)));
    test::start(waitAndNote(*list, QStringLiteral("b"), log, test::LiveCount(frames)));
    // Both waiters are still suspended in the list. They resume after it is gone, so their wake-up
    // must not depend on it.
    list.reset();
    ASSERT_TRUE(test::turnUntil([&] { return frames == 0; }));
    const QString abandoned = AbandonedWaitException().message();
    EXPECT_EQ(log, QStringList({"a:" + abandoned, "b:" + abandoned}));
}

}  // namespace
}  // namespace kordavel
