/*
 * Launches the start-up work as detached coroutines that report back through three flags.
 * initialize() kicks off each part in turn; a finished part sets its flag and emits changed, which
 * leads to checkCompleted and, with the last flag, to the single completed signal that
 * initialize() waits on. Two shared helpers steer the rest: one queues work until
 * firstFrameShown()'s callback is called, the other repeats steps that found the database file
 * unavailable. Both are held by shared pointer and captured with a copy of the services, so queued
 * work does not depend on the initializer.
 */
#include "core/app_initializer/app_initializer.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/services/auth/auth_service.h"
#include "core/services/config/app_info.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/tax_service/stamp_duty_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/company_reset_service.h"
#include "core/services/sync_service/connectivity_watcher.h"
#include "core/services/sync_service/sync_change_detector.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#include <functional>
#include <utility>

namespace kordavel {

namespace {

// Takes the services by value: the coroutine frame then owns the copy that the lambdas below
// reference across each suspension.
QCoro::Task<void> userAndPermissions(AppInitializer::Services services) {
    const Outcome<void> account = co_await capture([&services] { return services.auth().init(); });
    logFailure(QStringLiteral("Account start"), account.failure());
    // The permission refresh runs after the account, whether its initialisation worked or not.
    const Outcome<void> permissions =
        co_await capture([&services] { return services.permissions().refresh(); });
    logFailure(QStringLiteral("Permission refresh"), permissions.failure());
}

// A context whose company row is gone starts again from a fresh one.
QCoro::Task<void> companyCheck(AppInitializer::Services services) {
    CurrentContextService& context = services.context();
    if (!context.contextInitialized()) co_return;
    const std::optional<CompanyModel> company = co_await services.companies().getCompany();
    // Reached only when the read ended well and found no row. A read that throws leaves the
    // coroutine earlier, so a locked database does not reset the context.
    if (!company) co_await context.reinit();
}

// If init() throws, the company check is not started. The check is detached, so the chain ends
// without waiting for it.
QCoro::Task<void> contextChain(AppInitializer::Services services,
                               std::shared_ptr<AppInitializer::LockedSteps> locked) {
    co_await services.context().init();
    // The context is ready whether or not the company could be read: a check that a locked
    // database refused is made again once it answers.
    locked->run(QStringLiteral("Company check"), [services] { return companyCheck(services); });
}

}  // namespace

AppInitializer::AppInitializer(Services services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _firstFrame(std::make_shared<AfterFirstFrame>()),
      _locked(std::make_shared<LockedSteps>(_services.lockRetry)) {}

// Needs an instance owned by a shared_ptr, or shared_from_this() throws.
void AppInitializer::LockedSteps::run(QString name, Step step) {
    startDetached(runOnce(shared_from_this(), std::move(name), std::move(step)),
                  QStringLiteral("Start step"));
}

// Static, with the owner passed as a parameter, so the coroutine frame keeps the object alive
// while a step is suspended.
QCoro::Task<void> AppInitializer::LockedSteps::runOnce(std::shared_ptr<LockedSteps> self,
                                                       QString name, Step step) {
    const Outcome<void> outcome = co_await capture([&step] { return step(); });
    logFailure(name, outcome.failure());
    // Any other failure ends the step after its log entry.
    if (isFileUnavailable(outcome.failure())) self->runAgainLater(std::move(name), std::move(step));
}

// One timer serves the whole list. With a delay of 1000 ms, steps refused at 0 and 400 ms both run
// again at 1000 ms, the second after only 600 ms.
void AppInitializer::LockedSteps::runAgainLater(QString name, Step step) {
    _waiting.append({std::move(name), std::move(step)});
    if (_scheduled) return;
    _scheduled = true;
    QTimer::singleShot(_retry, [self = shared_from_this()] {
        // Cleared before the loop so that a step refused again can set a new timer.
        self->_scheduled = false;
        // The list is emptied first: a step refused again at once is appended to the new list, not
        // to the one being walked.
        for (auto& [name, step] : std::exchange(self->_waiting, {}))
            self->run(std::move(name), std::move(step));
    });
}

std::function<void()> AppInitializer::firstFrameShown() const {
    return [steps = _firstFrame] { steps->shown(); };
}

void AppInitializer::AfterFirstFrame::run(std::function<void()> start) {
    if (_shown)
        start();
    else
        _pending.append(std::move(start));
}

void AppInitializer::AfterFirstFrame::shown() {
    if (_shown) return;
    // Set before the loop, so a start that calls run() itself is executed directly instead of
    // joining a list that is not drained again.
    _shown = true;
    for (const std::function<void()>& start : std::exchange(_pending, {})) start();
}

QCoro::Task<void> AppInitializer::initialize() {
    initializeLogger();
    initializeUserAndAddListener();
    initializeAppInfoAndAddListener();
    initializeContextServiceListener();
    initializeSync();
    initializeCash();
    initializeDatabaseCheck();
    connect(this, &AppInitializer::changed, this, &AppInitializer::checkCompleted);
    // A step that failed at once has already set its flag.
    checkCompleted();
    // The signal comes once, so waiting for it after it was emitted would never end.
    if (!_signalled) co_await qCoro(this, &AppInitializer::completed);
}

void AppInitializer::checkCompleted() {
    if (_signalled || !value()) return;
    // Set before the signal, so a slot that leads back here returns at once.
    _signalled = true;
    emit completed();
}

void AppInitializer::initializeLogger() {
    Logger::init();
}

void AppInitializer::initializeUserAndAddListener() {
    _firstFrame->run([services = _services] {
        startDetached([services] { return userAndPermissions(services); },
                      QStringLiteral("Account start"));
    });
}

void AppInitializer::initializeAppInfoAndAddListener() {
    startDetached(this, AppInfo::init(), QStringLiteral("Version"), [this] { setVersionReady(); });
}

void AppInitializer::initializeContextServiceListener() {
    startDetached(
        this, [services = _services, locked = _locked] { return contextChain(services, locked); },
        QStringLiteral("Context start"), [this] { setContextReady(); });
}

void AppInitializer::initializeSync() {
    // Started in this order and not awaited; each handles the errors of its own work. A service
    // that cannot be reached is logged and the others still start.
    const auto guarded = [](const std::function<void()>& start) {
        try {
            start();
        } catch (...) {
            logFailure(QStringLiteral("Sync start"), std::current_exception());
        }
    };
    _firstFrame->run([s = _services, guarded, locked = _locked] {
        // The guarded lambdas run immediately and may reference s; the locked step copies it
        // because it can run again after this function has returned.
        guarded([&s] { s.syncChangeDetector().start(); });
        // Its first step releases the outbox claims of a push that a crash interrupted.
        locked->run(QStringLiteral("Sync start"), [s] { return s.syncCoordinator().start(); });
        guarded([&s] { s.companyReset().start(); });
        guarded([&s] { s.connectivity().start(); });
    });
    // Does not wait for the first frame, unlike the steps above.
    _locked->run(QStringLiteral("Stamp duty start"),
                 [s = _services] { return s.stampDuty().start(); });
}

void AppInitializer::initializeCash() {
    startDetached(
        this, [cash = _services.cash] { return cash().init(); }, QStringLiteral("Cash state start"),
        [this] { setCashReady(); });
}

void AppInitializer::initializeDatabaseCheck() {
    _firstFrame->run([s = _services, locked = _locked] {
        // Tests whether the accessor is set; calling an empty std::function would throw.
        if (!s.database) return;
        locked->run(QStringLiteral("Database check"),
                    [s] { return s.database().database().checkForDamage(); });
    });
}

// A flag set before initialize() connects changed is picked up by its direct call to
// checkCompleted.
void AppInitializer::setVersionReady() {
    _versionReady = true;
    emit changed();
}

void AppInitializer::setContextReady() {
    _contextReady = true;
    emit changed();
}

void AppInitializer::setCashReady() {
    _cashReady = true;
    emit changed();
}

}  // namespace kordavel
