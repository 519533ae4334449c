#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace kordavel {

class CashAppState;

// A cash in, cash out or withdrawal of the till actor's session: amount, counterpart, reason and
// reference. Its one request key, made when it opens, makes a repeated save harmless.
QCoro::Task<void> showMovementDialog(QWidget* context, MovementKind kind, QString registerUuid,
                                     CashActor actor, CashAppState& cash);

}  // namespace kordavel
