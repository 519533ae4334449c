#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"
#include "core/services/database/queries/table_watch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kordavel {

class TillSaleHolder;
struct ScreenServices;

// The till's sections, in the side menu's order.
enum class TillSection { home, sales, report, handover, settings };

// What the till shows for the state of its register.
enum class TillView {
    noRegister,
    loading,
    otherDevice,
    closed,
    locked,
    operating,
    pending,
    anomaly
};

// Where the till stands: the station's register and that register's active session as the
// watches last gave them, who is at the till and the section chosen. Replaced whole.
struct TillState {
    // The register this station works on, when it has one.
    std::optional<QString> watched{};
    bool registerArrived = false;
    std::optional<CashRegister> cashRegister{};
    std::optional<CashSession> session{};
    std::optional<CashStation> station{};
    std::optional<CashActor> actor{};
    TillSection section = TillSection::home;

    TillView view() const;
    // "no_register", "loading", "other_device", "closed", "locked", "operating", "pending",
    // "anomaly".
    QString viewName() const;
    // What the body shows: equal keys draw the same body, so a body (and a dialog opened from
    // it) stays while the cash state tells of other changes.
    QString bodyKey() const;
};

// The till's state holder, above the page: it follows the station through the cash state's
// listeners and the register and its session through table watches, and keeps the sale of the
// session's cashier while the till is locked or the page is built again. It never changes the
// cash state itself: every action is a service call whose rows come back through the watches.
class TillHolder : public QObject {
    Q_OBJECT
  public:
    explicit TillHolder(ScreenServices& services, QObject* parent = nullptr);
    ~TillHolder() override;

    const TillState& state() const { return _state; }
    void setSection(TillSection section);
    // The sale of this session's cashier: the kept one while it is theirs, else a new one.
    TillSaleHolder& saleFor(const CashRegister& cashRegister, const CashSession& session,
                            const CashActor& actor);
    TillSaleHolder* keptSale() const;

  signals:
    void changed();

  private:
    void stationChanged();
    void replace(TillState state);

    ScreenServices& _services;
    TillState _state;
    int _listener = -1;
    TableSubscription _registerWatch;
    TableSubscription _sessionWatch;
    QPointer<TillSaleHolder> _sale;
};

}  // namespace kordavel
