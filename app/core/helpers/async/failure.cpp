/*
 * Turns captured exceptions into text for the screen and the log, and keeps the count of running
 * detached tasks. A null failure gives an empty string or no log entry, so callers can pass an
 * outcome's failure on without testing it.
 */
#include "core/helpers/async/failure.h"

#include "core/helpers/async/detached.h"

#include "core/errors/app_exception.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

namespace {
// Detached tasks start and end on the user-interface thread only.
int runningDetached = 0;
}  // namespace

int detachedTasksRunning() {
    return runningDetached;
}

detail::DetachedScope::DetachedScope() {
    ++runningDetached;
}

detail::DetachedScope::~DetachedScope() {
    // The scope is the first local of runDetached(), so it goes last: a continuation still finds
    // its own task counted.
    --runningDetached;
}

QString failureMessage(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        // An exception_ptr cannot be read directly; rethrowing it lets the handlers below sort it
        // by type.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return messageOf(error);
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

QString failureDetail(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return detailOf(error);
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

void logFailure(const QString& context, const std::exception_ptr& failure) {
    if (!failure) return;
    const QString message = failureDetail(failure);
    Logger::error(context.isEmpty() ? message : context + QStringLiteral(": ") + message);
}

}  // namespace kordavel
