#pragma once

#include "core/services/management/cash/cash_register_service.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// A session's totals summed by SQLite in one pass over its movements (integers: exact, and an
// overflow past 64 bits fails the statement instead of wrapping), with the same rules as
// CashRegisterService::totalsOf; a sum beyond what the till counts is "amount_too_large".
QCoro::Task<SessionTotals> sessionTotalsInSql(SqlRunner& runner, CashSession session);

}  // namespace kordavel
