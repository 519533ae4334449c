#include "core/app_initializer/app_initializer.h"

#include "core/errors/app_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/config/app_info.h"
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
#include <QPointer>

#include <functional>

namespace kordavel {

namespace {

void logFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        Logger::error(error);
    } catch (...) {
        Logger::error(QStringLiteral("Unknown start-up failure"));
    }
}

// Runs a task nobody waits for; its failure is logged.
void detach(std::function<QCoro::Task<void>()> start) {
    [](std::function<QCoro::Task<void>()> start) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await start();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) logFailure(failure);
    }(std::move(start));
}

QCoro::Task<void> userAndPermissions(AppInitializer::Services services) {
    std::exception_ptr failure;
    try {
        co_await services.auth().init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) logFailure(failure);
    // The permission refresh runs after the account, whether its initialisation worked or not.
    failure = nullptr;
    try {
        co_await services.permissions().refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) logFailure(failure);
}

QCoro::Task<void> contextChain(AppInitializer::Services services) {
    CurrentContextService& context = services.context();
    co_await context.init();
    if (context.contextInitialized()) {
        // A context whose company row is gone starts again from a fresh one.
        const std::optional<CompanyModel> company = co_await services.companies().getCompany();
        if (!company) co_await context.reinit();
    }
}

}  // namespace

AppInitializer::AppInitializer(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {}

QCoro::Task<void> AppInitializer::initialize() {
    initializeLogger();
    initializeUserAndAddListener();
    initializeAppInfoAndAddListener();
    initializeContextServiceListener();
    initializeSync();
    initializeCash();
    connect(this, &AppInitializer::changed, this, &AppInitializer::checkCompleted);
    // A step that failed at once has already set its flag.
    checkCompleted();
    if (!_signalled) co_await qCoro(this, &AppInitializer::completed);
}

void AppInitializer::checkCompleted() {
    if (_signalled || !value()) return;
    _signalled = true;
    emit completed();
}

void AppInitializer::initializeLogger() {
    Logger::init();
}

void AppInitializer::initializeUserAndAddListener() {
    detach([services = _services] { return userAndPermissions(services); });
}

void AppInitializer::initializeAppInfoAndAddListener() {
    QPointer<AppInitializer> self(this);
    detach([self]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await AppInfo::init();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) self->setVersionReady();
        // Nobody handles this one: it goes to the default report, the log.
        if (failure) std::rethrow_exception(failure);
    });
}

void AppInitializer::initializeContextServiceListener() {
    QPointer<AppInitializer> self(this);
    detach([self, services = _services]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await contextChain(services);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) logFailure(failure);
        if (self) self->setContextReady();
    });
}

void AppInitializer::initializeSync() {
    // Started in this order and not awaited; each handles the errors of its own work. A service
    // that cannot be reached is logged and the others still start.
    const auto guarded = [](const std::function<void()>& start) {
        try {
            start();
        } catch (...) {
            logFailure(std::current_exception());
        }
    };
    const Services& s = _services;
    guarded([&s] { s.syncChangeDetector().start(); });
    detach([s]() -> QCoro::Task<void> { co_await s.syncCoordinator().start(); });
    guarded([&s] { s.companyReset().start(); });
    guarded([&s] { s.connectivity().start(); });
    detach([s]() -> QCoro::Task<void> { co_await s.stampDuty().start(); });
}

void AppInitializer::initializeCash() {
    QPointer<AppInitializer> self(this);
    detach([self, cash = _services.cash]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await cash().init();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) logFailure(failure);
        if (self) self->setCashReady();
    });
}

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
