#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace kordavel {

class CashAppState;
class TillSale;

// The refundable ticket sales of the session, each refunded whole: its credit note and the
// drawer's outflow in one step.
QCoro::Task<void> showRefundDialog(QWidget* context, QString registerUuid, CashSession session,
                                   CashActor actor, CashAppState& cash, TillSale& sales);

}  // namespace kordavel
