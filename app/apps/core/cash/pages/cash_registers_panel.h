#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/management/cash/cash_report_service.h"

#include <QHash>
#include <QPair>
#include <QStringList>
#include <QWidget>

namespace kordavel {

struct ScreenServices;

// What the registers panel loads: the dashboard's overviews and every cash user by uuid.
struct RegistersPanelData {
    CashDashboard dashboard{};
    QHash<QString, CashUser> users{};
};

// The registers that are not archived with their state, session and pending hand-over; a new
// register; and per register the interventions its state allows.
class CashRegistersPanel : public QWidget {
    Q_OBJECT
  public:
    CashRegistersPanel(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

    // The menu's entries for a register, in order: (value, label).
    static QList<QPair<QString, QString>> actionsFor(const RegisterOverview& overview);

  private:
    QWidget* build(const RegistersPanelData& data);
    QWidget* card(const RegisterOverview& overview, const QHash<QString, CashUser>& users);
    void act(const QString& action, const RegisterOverview& overview, QWidget* card,
             const QHash<QString, CashUser>& users);

    ScreenServices& _services;
    CashActor _actor;
};

// The current session's movements with "Correct" on those a correction may reverse.
QCoro::Task<void> showSessionMovements(QWidget* context, ScreenServices& services, CashActor actor,
                                       CashSession session, QHash<QString, CashUser> users);

}  // namespace kordavel
