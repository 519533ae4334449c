#pragma once

#include "core/services/management/cash/cash_register_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

struct ScreenServices;

// The opening float: the count, or none when cancelled.
struct TillOpening {
    qint64 amount = 0;
    std::optional<CashBreakdown> breakdown;
};

// The opening count: the float by total or by notes; Open stays off until it is an amount.
QCoro::Task<std::optional<TillOpening>> askTillOpening(QWidget* context, QString currency);

// Who opens (a profile and its PIN, who then is at the till), the opening count, then the
// session opened on the register; the till's text of a refusal, the float's in a snack bar.
QCoro::Task<void> openTillRegister(QPointer<QWidget> view, ScreenServices* services,
                                   QString registerUuid);

}  // namespace kordavel
