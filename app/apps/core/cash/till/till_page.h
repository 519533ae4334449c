#pragma once

#include "apps/core/cash/till/till_frame.h"
#include "apps/core/cash/till/till_state.h"
#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/queries/table_watch.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class CashAppState;
class TillSaleHolder;
struct ScreenServices;

// The till's root page: draws the state its holder keeps (the station's register, its session and
// who is at the till) in the frame, and the body of that state.
class TillPage : public QWidget {
    Q_OBJECT
  public:
    TillPage(TillHolder& holder, ScreenServices& services, RouterLocation& router,
             QWidget* parent = nullptr);
    // A page with a holder of its own.
    TillPage(ScreenServices& services, RouterLocation& router, QWidget* parent = nullptr);
    ~TillPage() override;

    TillFrame* frame() const { return _frame; }
    TillHolder& holder() const { return _holder; }
    TillSection section() const;
    // The name of the state shown: "no_register", "loading", "other_device", "closed",
    // "locked", "operating", "pending", "anomaly".
    QString stateName() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void redraw();
    QWidget* bodyFor(const TillState& state);
    QWidget* closedView(const CashRegister& cashRegister);
    QWidget* lockedView(const CashSession& session);
    QWidget* pendingView(const CashRegister& cashRegister);
    QWidget* operateView(const CashRegister& cashRegister, const CashSession& session);
    QWidget* salesView(const CashSession& session);
    // The sale view over the sale of this session's cashier, kept while the till is locked.
    QWidget* saleView(const CashRegister& cashRegister, const CashSession& session,
                      const CashActor& actor);

    ScreenServices& _services;
    RouterLocation& _router;
    TillHolder& _holder;
    TillFrame* _frame;
    QString _bodyKey;
};

}  // namespace kordavel
