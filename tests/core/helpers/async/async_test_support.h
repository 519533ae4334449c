#pragma once

#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <functional>

namespace kordavel::test {

// Counts the instances alive, so that a test sees a coroutine frame freed.
struct LiveCount {
    explicit LiveCount(int& count) : _count(&count) { ++*_count; }
    LiveCount(const LiveCount& other) : _count(other._count) { ++*_count; }
    LiveCount& operator=(const LiveCount&) = delete;
    ~LiveCount() { --*_count; }
    int* _count;
};

// Lets `task` run on with nobody awaiting it (a failure is logged): the waiters of these tests.
inline void start(QCoro::Task<void> task) {
    startDetached(std::move(task), QStringLiteral("async test"));
}

// Collects the logged lines while it lives.
class LogCapture {
  public:
    LogCapture() {
        ConsoleLogger::setSink([this](const QString& line) { _lines << line; });
    }
    ~LogCapture() { ConsoleLogger::setSink(nullptr); }
    const QStringList& lines() const { return _lines; }
    int count(const QString& text) const { return static_cast<int>(_lines.filter(text).size()); }

  private:
    QStringList _lines;
};

// Turns the event loop until `done` holds (a second at most: the cases take milliseconds).
inline bool turnUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 1000);
}

// Runs the events already posted, and those they post, a few turns deep.
inline void turnEventLoop() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace kordavel::test
