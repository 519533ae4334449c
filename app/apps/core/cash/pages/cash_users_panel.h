#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QPair>
#include <QWidget>

namespace kordavel {

struct ScreenServices;

// Every cash profile (administrators and cashiers, active or not) with its state; a new profile;
// and per profile: edit the names, reset the PIN, the sessions held, (de)activate and delete.
class CashUsersPanel : public QWidget {
    Q_OBJECT
  public:
    CashUsersPanel(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

    // The row's menu entries, in order: (value, label); no toggle nor delete on one's own row.
    static QList<QPair<QString, QString>> actionsFor(const CashUser& user, const CashActor& actor);

  private:
    QWidget* build(const QList<CashUser>& users);
    void act(const QString& action, const CashUser& user);

    ScreenServices& _services;
    CashActor _actor;
};

}  // namespace kordavel
