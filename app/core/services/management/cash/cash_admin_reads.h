#pragma once

#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace kordavel {

class CashServices;

// Reads of the cash administration that name rows: no actor check (they give names only).
namespace cash_admin {

// Every cash user in the order the table keeps them (deactivated ones too).
QCoro::Task<QList<CashUser>> usersInTableOrder(CashServices& cash);
// The reference of every session by uuid.
QCoro::Task<QHash<QString, QString>> sessionReferences(CashServices& cash);

}  // namespace cash_admin

}  // namespace kordavel
