/*
 * Drives small coroutines to their end with test::await and checks how their failures come out.
 * capture turns a finished task into an Outcome holding either the value or the exception, and
 * failureMessage turns that exception into text. The last test hands exceptions straight to
 * logFailure and reads the lines back through a LogCapture, which has to exist before the first
 * call.
 */
#include "core/helpers/async/failure.h"
#include "core/errors/app_exception.h"
#include "tests/core/helpers/async/async_test_support.h"
#include "tests/support/async.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kordavel {
namespace {

// The co_return makes this a coroutine, so a throw does not leave the call itself: it is stored in
// the returned task and surfaces when capture awaits it.
QCoro::Task<int> answer(int throwKind) {
    if (throwKind == 1) throw AppException(QStringLiteral("Failed to count: no rows"));
    if (throwKind == 2) throw std::runtime_error("disk full");
    if (throwKind == 3) throw 42;
    co_return 7;
}

// The empty message doubles as the expected text of a success, because failureMessage of a null
// exception pointer is empty.
struct FailureCase {
    int throwKind;
    const char* message;  // empty: no failure
};

TEST(FailureTest, CaptureGivesTheValueOrTheFailureWithItsMessage) {
    const FailureCase cases[] = {
        {0, ""},
        {1, "Failed to count: no rows"},
        {2, "disk full"},
        {3, "unknown failure"},
    };
    for (const FailureCase& c : cases) {
        Outcome<int> outcome = test::await(capture(answer(c.throwKind)));
        EXPECT_EQ(outcome.ok(), QString::fromUtf8(c.message).isEmpty()) << c.throwKind;
        EXPECT_EQ(failureMessage(outcome.failure()), QString::fromUtf8(c.message)) << c.throwKind;
        if (outcome.ok()) {
            EXPECT_EQ(outcome.value(), 7);
        } else {
            // The value rethrows the very failure the task threw.
            std::exception_ptr rethrown;
            try {
                outcome.value();
            } catch (...) {
                rethrown = std::current_exception();
            }
            EXPECT_EQ(failureMessage(rethrown), QString::fromUtf8(c.message)) << c.throwKind;
        }
    }
}

QCoro::Task<void> suspendThenThrow() {
    // The sleep makes the throw happen after a resumption from the event loop, when the original
    // caller is no longer on the stack.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw AppException(QStringLiteral("late"));
}

TEST(FailureTest, CaptureCatchesWhatIsThrownAfterASuspension) {
    const std::exception_ptr failure = test::await(capture(suspendThenThrow())).failure();
    EXPECT_EQ(failureMessage(failure), "late");
    EXPECT_TRUE(test::await(capture([]() -> QCoro::Task<void> { co_return; }())).ok());
}

TEST(FailureTest, LogFailureWritesTheContextAndTheMessageOnce) {
    test::LogCapture log;
    logFailure(QStringLiteral("Sync start"),
               std::make_exception_ptr(AppException(QStringLiteral("no network"))));
    logFailure(QStringLiteral("Refresh"), std::make_exception_ptr(17));
    // A null failure writes nothing, so these three calls leave two lines.
    logFailure(QStringLiteral("Nothing"), nullptr);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].contains("[ERROR]"));
    EXPECT_TRUE(log.lines()[0].contains("Sync start: no network"));
    EXPECT_TRUE(log.lines()[1].contains("Refresh: unknown failure"));
}

}  // namespace
}  // namespace kordavel
