/*
 * Keeps the shared cash state current through a start sequence, two table watches and two timers.
 * init() runs tryStart(), which wraps startUp() and arms the retry timer when the database could
 * not be reached; retryStart() then repeats the try. Watches, setters and the idle check change
 * the fields and tell the listeners. Both actors are measured against one activity time, so
 * activity by either keeps both signed in.
 */
#include "core/services/management/cash/cash_app_state_impl.h"

#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QPointer>

namespace kordavel {

namespace {

QCoro::Task<bool> anyActiveAdministrator(AppDatabase& db) {
    CashQueries queries(db);
    const QList<CashUser> admins = co_await queries.activeUsers(CashRole::admin);
    co_return !admins.isEmpty();
}

}  // namespace

CashAppStateImpl::CashAppStateImpl(std::unique_ptr<CashServices> services, Clock& clock,
                                   std::function<QString()> currency, IdleLimits limits)
    : CashAppStateImpl(std::move(services), clock, std::move(currency), limits, nullptr) {}

CashAppStateImpl::CashAppStateImpl(std::unique_ptr<CashServices> services, Clock& clock,
                                   std::function<QString()> currency, IdleLimits limits,
                                   QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _clock(clock),
      _currency(std::move(currency)),
      _limits(limits),
      _lastActivity(clock.now()) {
    // The till's operations act only for the cashier signed in here, as it is when they run; a
    // register service lent to this state and kept after it acts for nobody.
    _services->registers().followTill(
        [state = QPointer<CashAppStateImpl>(this)]() -> std::optional<CashActor> {
            // The QPointer turns null once this object is destroyed, so a late call gets no
            // cashier instead of touching freed memory.
            if (!state) return std::nullopt;
            return state->_till;
        });
    // Only the interval is set here; the timer first runs when startUp() reaches its end.
    _idleTimer.setInterval(_limits.check);
    connect(&_idleTimer, &QTimer::timeout, this, [this] { checkIdle(); });
    // Single-shot, because tryStart() arms it again after each try that found the database
    // unavailable.
    _retryTimer.setSingleShot(true);
    _retryTimer.setInterval(_limits.startRetry);
    connect(&_retryTimer, &QTimer::timeout, this, [this] {
        startDetached(
            this, [this] { return retryStart(); }, QStringLiteral("Cash state start"));
    });
}

CashAppStateImpl::~CashAppStateImpl() = default;

QString CashAppStateImpl::currency() const {
    // An unset std::function would throw when called, so it is tested first; an unset source and
    // an empty symbol both end in the fallback.
    const QString symbol = _currency ? _currency() : QString();
    return symbol.isEmpty() ? QStringLiteral("DA") : symbol;
}

QCoro::Task<void> CashAppStateImpl::init() {
    // A retry still waiting from an earlier start is dropped, and the recovery is marked as due
    // again, so each init() is a full start.
    _retryTimer.stop();
    _startTries = 0;
    _recovered = false;
    co_await tryStart();
    notifyListeners();
}

QCoro::Task<bool> CashAppStateImpl::tryStart() {
    ++_startTries;
    // Cleared for each try, since startUp() can set it without failing: a recovery that met a
    // locked database is logged there and the steps go on.
    _unanswered = false;
    const Outcome<void> started = co_await capture(startUp());
    // The application opens whatever failed; the failure is only logged.
    if (!started.ok()) {
        logFailure(QStringLiteral("Cash state start"), started.failure());
        // The old value is kept in the test so that a later failure of another kind does not hide
        // a recovery that still needs its retry.
        _unanswered = _unanswered || isFileUnavailable(started.failure());
    }
    // A database locked by another program answers again later: the start (its recovery
    // included) is tried again then, rather than left half done for the whole session.
    if (_unanswered) {
        // There is no limit on the number of tries: with the defaults one follows 5 s after the
        // last until the database answers. Other failures are not tried again.
        _retryTimer.start();
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> CashAppStateImpl::retryStart() {
    const bool started = co_await tryStart();
    if (!started) co_return;
    Logger::info(QStringLiteral("Cash state started after %1 tries").arg(_startTries));
    notifyListeners();
}

QCoro::Task<void> CashAppStateImpl::startUp() {
    _station = co_await _services->station().station();
    // A retry skips a recovery that has already succeeded and repeats only the other steps.
    if (!_recovered) {
        const Outcome<void> recovered = co_await capture(_services->registers().recover());
        // The watches and the idle check start even so: actors must still be signed out when
        // idle.
        if (recovered.ok()) {
            _recovered = true;
        } else {
            logFailure(QStringLiteral("Cash register recovery"), recovered.failure());
            _unanswered = isFileUnavailable(recovered.failure());
        }
    }
    watchStation();
    watchAdministrators();
    // Set directly, not through setAdminExists(), because init() and retryStart() tell the
    // listeners themselves afterwards.
    _adminExists = co_await anyActiveAdministrator(_services->db());
    // A retry or second init() can get here with the timer running, and starting it again would
    // push back the next check.
    if (!_idleTimer.isActive()) _idleTimer.start();
}

void CashAppStateImpl::watchStation() {
    // This runs again on each retry or new init(), so the earlier subscription is ended before it
    // is replaced.
    _stationWatch.cancel();
    _stationWatch =
        _services->station().watchStation().listen([this](const std::optional<CashStation>& row) {
            _station = row;
            notifyListeners();
        });
}

void CashAppStateImpl::watchAdministrators() {
    _adminWatch.cancel();
    AppDatabase& db = _services->db();
    const TableWatch<bool> admins(db, TableSet{db.cashUsers().actualTableName()},
                                  [&db] { return anyActiveAdministrator(db); });
    _adminWatch = admins.listen([this](const bool& exists) { setAdminExists(exists); });
}

void CashAppStateImpl::setAdminExists(bool exists) {
    // The watch covers the whole users table, so a change such as a new name can give the same
    // answer; listeners hear only of a real switch.
    if (exists == _adminExists) return;
    _adminExists = exists;
    notifyListeners();
}

void CashAppStateImpl::setTill(std::optional<CashActor> actor) {
    // An empty actor signs the cashier out, yet still restarts the clock, which also prolongs the
    // administrator's stay.
    _till = std::move(actor);
    touch();
    notifyListeners();
}

void CashAppStateImpl::setAdmin(CashActor actor) {
    _admin = std::move(actor);
    touch();
    notifyListeners();
}

void CashAppStateImpl::forgetEveryone() {
    _admin.reset();
    _till.reset();
    notifyListeners();
}

void CashAppStateImpl::touch() {
    _lastActivity = _clock.now();
}

void CashAppStateImpl::dispose() {
    _stationWatch.cancel();
    _adminWatch.cancel();
    _idleTimer.stop();
    // Without this a waiting retry could set up the watches and the idle timer again after
    // disposal.
    _retryTimer.stop();
    dropListeners();
}

void CashAppStateImpl::checkIdle() {
    // In milliseconds: 300.5 s is more than 300 s.
    const std::chrono::milliseconds idle(_lastActivity.msecsTo(_clock.now()));
    // Collected in a flag so that listeners are told once even when both actors expire in the same
    // check.
    bool cleared = false;
    if (_admin && idle > _limits.admin) {
        _admin.reset();
        cleared = true;
    }
    // The limit itself is still allowed. With the defaults, 310 s without activity signs out the
    // cashier but keeps the administrator, who goes only after more than 600 s. As checks come
    // every 20 s, a sign-out can lag its limit by about that long.
    if (_till && idle > _limits.till) {
        _till.reset();
        cleared = true;
    }
    if (cleared) notifyListeners();
}

}  // namespace kordavel
