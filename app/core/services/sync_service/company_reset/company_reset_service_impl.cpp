#include "core/services/sync_service/company_reset/company_reset_service_impl.h"

#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/async/latch.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

namespace {

QCoro::Task<void> awaitResetRequest(std::shared_ptr<Latch> request) {
    co_await request->wait();
}

}  // namespace

CompanyResetServiceImpl::CompanyResetServiceImpl(BusService& bus, DatabaseService& database,
                                                 CurrentContextService& context, AuthService& auth)
    : _bus(bus), _database(database), _context(context), _auth(auth) {}

CompanyResetServiceImpl::~CompanyResetServiceImpl() = default;

void CompanyResetServiceImpl::start() {
    if (_subscription.isActive()) return;
    _subscription = _bus.on<CompanyResetEvent>([this](const CompanyResetEvent& event) {
        startDetached(handleAnnounced(event.companyId(), event.epoch()),
                      QStringLiteral("Company reset"));
    });
}

QCoro::Task<void> CompanyResetServiceImpl::handleAnnounced(qint64 companyId,
                                                           std::optional<qint64> epoch) {
    const Outcome<void> outcome = co_await capture(reactTo(companyId, epoch));
    ++_handled;
    if (!outcome.ok()) std::rethrow_exception(outcome.failure());
}

QCoro::Task<void> CompanyResetServiceImpl::reactTo(qint64 companyId, std::optional<qint64> epoch) {
    // The announcement of this device's own reset may come before the back end's answer: wait
    // for it, so that the one wipe is the one the user asked for.
    if (_asking && !_asking->done()) {
        // Its failure is the caller's to show; here it only ends the wait.
        const Outcome<void> answered = co_await capture(awaitResetRequest(_asking));
        (void)answered;
    }
    // A wipe in flight erases this company's data anyway.
    if (_wiping && !_wiping->done()) {
        co_await wipeLocalData(false);
        co_return;
    }
    DeviceBinding binding(_database);
    const std::optional<qint64> bound = co_await binding.boundCompanyId();
    if (bound != companyId) co_return;
    if (epoch) {
        const std::optional<qint64> local = co_await binding.dataEpoch();
        // The local data was read after that reset already.
        if (local && *local >= *epoch) co_return;
    }
    co_await wipeLocalData(false);
}

QCoro::Task<void> CompanyResetServiceImpl::resetCompany() {
    DeviceBinding binding(_database);
    const std::optional<qint64> bound = co_await binding.boundCompanyId();
    if (bound && _auth.isLoggedIn()) {
        _asking = Latch::of(_auth.resetCompany(*bound));
        const std::shared_ptr<Latch> asking = _asking;
        co_await asking->wait();
    }
    co_await wipeLocalData(true);
}

QCoro::Task<void> CompanyResetServiceImpl::wipeLocalData(bool byThisDevice) {
    if (!_wiping || _wiping->done()) _wiping = Latch::of(wipe(byThisDevice));
    const std::shared_ptr<Latch> wiping = _wiping;
    co_await wiping->wait();
}

QCoro::Task<void> CompanyResetServiceImpl::wipe(bool byThisDevice) {
    Logger::info(byThisDevice
                     ? QStringLiteral("Company reset on this device: wiping the local data")
                     : QStringLiteral("Company reset announced by the back end: wiping the local "
                                      "data"));
    co_await _context.reinit();
    // The file is copied aside first and the copy's path logged, as for every other reset.
    co_await _database.database().resetLocalData(AppDatabase::KeepCopy::Yes);
    _bus.fireEvent(CompanyWipedEvent(byThisDevice));
}

}  // namespace kordavel
