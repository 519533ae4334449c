#include "core/app_initializer/app_initializer.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/services/auth/auth_service.h"
#include "core/services/config/app_info.h"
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

#include <functional>
#include <utility>

namespace kordavel {

namespace {

QCoro::Task<void> userAndPermissions(AppInitializer::Services services) {
    const Outcome<void> account = co_await capture([&services] { return services.auth().init(); });
    logFailure(QStringLiteral("Account start"), account.failure());
    // The permission refresh runs after the account, whether its initialisation worked or not.
    const Outcome<void> permissions =
        co_await capture([&services] { return services.permissions().refresh(); });
    logFailure(QStringLiteral("Permission refresh"), permissions.failure());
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
    : QObject(parent),
      _services(std::move(services)),
      _firstFrame(std::make_shared<AfterFirstFrame>()) {}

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
        this, [services = _services] { return contextChain(services); },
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
    _firstFrame->run([s = _services, guarded] {
        guarded([&s] { s.syncChangeDetector().start(); });
        startDetached([s] { return s.syncCoordinator().start(); }, QStringLiteral("Sync start"));
        guarded([&s] { s.companyReset().start(); });
        guarded([&s] { s.connectivity().start(); });
    });
    startDetached([s = _services] { return s.stampDuty().start(); },
                  QStringLiteral("Stamp duty start"));
}

void AppInitializer::initializeCash() {
    startDetached(
        this, [cash = _services.cash] { return cash().init(); }, QStringLiteral("Cash state start"),
        [this] { setCashReady(); });
}

void AppInitializer::initializeDatabaseCheck() {
    _firstFrame->run([s = _services] {
        if (!s.database) return;
        startDetached([s] { return s.database().database().checkForDamage(); },
                      QStringLiteral("Database check"));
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
