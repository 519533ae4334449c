/*
 * Works out which view the till shows from what is known of its register, and keeps that knowledge
 * current. TillState computes its answers from its fields alone, while TillHolder copies the
 * state, changes the copy and hands it to replace(), which emits changed(). Data arrives as a
 * chain: the cash state's listener tells which register to watch, and that register's row starts
 * the watch on its active session. The holder also owns the kept sale, which lasts only while the
 * state's session is the sale's own.
 */
#include "apps/core/cash/till/till_state.h"

#include "apps/core/cash/till/till_sale_state.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/models/enums/enum_support.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"

#include <QStringList>

namespace kordavel {

TillView TillState::view() const {
    if (!watched) return TillView::noRegister;
    if (!registerArrived || !cashRegister) return TillView::loading;
    // Checked before the status, so a closed register bound to another device gives otherDevice,
    // not closed. A register bound to no device, or a station not known, passes on to the status.
    if (cashRegister->deviceId && station && *cashRegister->deviceId != station->deviceId)
        return TillView::otherDevice;
    switch (cashRegister->status) {
        case RegisterStatus::closed:
            return TillView::closed;
        case RegisterStatus::open:
            // The row and the session come from separate watches, so an open register can be known
            // before its session. Loading fills that gap; the next line needs the session to
            // compare cashiers.
            if (!session) return TillView::loading;
            if (!actor || actor->userId() != session->cashierId) return TillView::locked;
            return TillView::operating;
        case RegisterStatus::transferPending:
        case RegisterStatus::awaitingConfirmation:
            return TillView::pending;
        case RegisterStatus::anomaly:
            return TillView::anomaly;
    }
    return TillView::loading;
}

QString TillState::viewName() const {
    switch (view()) {
        case TillView::noRegister:
            return QStringLiteral("no_register");
        case TillView::loading:
            return QStringLiteral("loading");
        case TillView::otherDevice:
            return QStringLiteral("other_device");
        case TillView::closed:
            return QStringLiteral("closed");
        case TillView::locked:
            return QStringLiteral("locked");
        case TillView::operating:
            return QStringLiteral("operating");
        case TillView::pending:
            return QStringLiteral("pending");
        case TillView::anomaly:
            return QStringLiteral("anomaly");
    }
    return {};
}

// The register's other columns are left out, so a change in them alone keeps the key. The section
// counts only while operating: the key then ends in "operating|0" for home and "operating|1" for
// sales, but in "locked" whatever the section.
QString TillState::bodyKey() const {
    if (!watched) return QStringLiteral("no_register");
    if (!registerArrived || !cashRegister) return QStringLiteral("loading");
    QStringList key{cashRegister->uuid,
                    enumName(cashRegister->status),
                    cashRegister->anomalyReason.value_or(QString()),
                    cashRegister->deviceId.value_or(QString()),
                    station ? station->deviceId : QString(),
                    session ? session->uuid : QString()};
    // Who is signed in matters only to an open register: locked or operating, and by section.
    if (cashRegister->status == RegisterStatus::open && session) {
        const bool operating = actor && actor->userId() == session->cashierId;
        key << (operating ? QStringLiteral("operating") : QStringLiteral("locked"));
        if (operating) key << QString::number(static_cast<int>(section));
    }
    return key.join(QLatin1Char('|'));
}

TillHolder::TillHolder(ScreenServices& services, QObject* parent)
    : QObject(parent), _services(services) {
    // The listener and the watch callbacks hold a QPointer instead of the bare holder, so a call
    // that comes after the holder is gone does nothing.
    QPointer<TillHolder> guard = this;
    _listener = services.cash.addListener([guard] {
        if (guard) guard->stationChanged();
    });
    stationChanged();
}

TillHolder::~TillHolder() {
    _services.cash.removeListener(_listener);
}

void TillHolder::setSection(TillSection section) {
    TillState next = _state;
    next.section = section;
    replace(std::move(next));
}

// Every change of state passes through here. The new state is stored and the sale checked before
// changed() goes out, so slots find the two in agreement. A change of actor alone, such as a lock,
// leaves the sale in place; a state without a session drops it.
void TillHolder::replace(TillState state) {
    _state = std::move(state);
    // The kept sale belongs to one session: another session (a closing, a take-over) drops it.
    if (_sale && (!_state.session || _sale->session().uuid != _state.session->uuid)) {
        // Deletion waits for the event loop, as the sale may still be in use further up the call
        // stack. Clearing the pointer makes keptSale() return null at once.
        _sale->deleteLater();
        _sale = nullptr;
    }
    emit changed();
}

void TillHolder::stationChanged() {
    TillState next = _state;
    next.station = _services.cash.station();
    next.actor = _services.cash.till();
    const std::optional<QString> wanted =
        next.station ? next.station->tillRegisterId : std::nullopt;
    // With the same register only the station or the actor can differ, so the running watches and
    // the rows they gave are kept and the view does not fall back to loading.
    if (wanted == _state.watched) {
        replace(std::move(next));
        return;
    }
    next.watched = wanted;
    // The old register's rows are cleared and its watches cancelled before the state is published,
    // so view() gives loading, or noRegister when none is wanted, and not the former register's
    // figures.
    next.registerArrived = false;
    next.cashRegister.reset();
    next.session.reset();
    _registerWatch.cancel();
    _sessionWatch.cancel();
    replace(std::move(next));
    if (!wanted) return;
    CashRegisterService& registers = _services.cash.services().registers();
    QPointer<TillHolder> guard = this;
    _registerWatch =
        registers.watchRegister(*wanted).listen([guard](const std::optional<CashRegister>& row) {
            if (!guard) return;
            TillState arrived = guard->_state;
            // This runs for each update of the row. The session watch is started only when the
            // register is new to the state; a mere status change, say from open to closed, keeps
            // both the session held and its watch.
            const bool otherRegister =
                !arrived.cashRegister || !row || arrived.cashRegister->uuid != row->uuid;
            arrived.registerArrived = true;
            arrived.cashRegister = row;
            if (otherRegister) arrived.session.reset();
            guard->replace(std::move(arrived));
            if (!otherRegister || !row) return;
            guard->_sessionWatch =
                guard->_services.cash.services().registers().watchActiveSession(row->uuid).listen(
                    [guard](const std::optional<CashSession>& session) {
                        if (!guard) return;
                        // Starts from the state at the time of arrival, so a section or actor
                        // changed since the watch began is not overwritten.
                        TillState withSession = guard->_state;
                        withSession.session = session;
                        guard->replace(std::move(withSession));
                    });
        });
}

TillSaleHolder* TillHolder::keptSale() const {
    return _sale.data();
}

// Reuses the kept sale only if both session and cashier match, and gives it the current actor each
// time. The holder stays the owner, so callers must not delete the sale or hold the reference past
// a change of session.
TillSaleHolder& TillHolder::saleFor(const CashRegister& cashRegister, const CashSession& session,
                                    const CashActor& actor) {
    if (_sale &&
        (_sale->session().uuid != session.uuid || _sale->session().cashierId != actor.userId())) {
        _sale->deleteLater();
        _sale = nullptr;
    }
    if (!_sale) _sale = new TillSaleHolder(_services, cashRegister, session, actor, this);
    _sale->setActor(actor);
    return *_sale;
}

}  // namespace kordavel
