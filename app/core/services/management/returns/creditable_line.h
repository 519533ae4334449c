#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// One line of an invoice or ticket as a credit sees it: what was sold and what earlier credit
// notes already took back.
struct CreditableLine {
    // The origin's `Invoice_line` or `Ticket_line` id (the order line id when a whole order is
    // taken back, 0 without one).
    qint64 lineId = 0;
    std::optional<qint64> orderLineId{};
    qint64 productId = 0;
    QString description{};
    Decimal sold{};
    Decimal credited{};
    Decimal unitPrice{};
    Decimal discount{};
    UnitOfMesure unitOfMesure = UnitOfMesure::unit;
    QList<qint64> taxIds{};
    Decimal totalAmount{};
    Decimal creditedAmount{};

    Decimal left() const { return sold - credited; }
};

// A line leaving an order's stock bookkeeping, with the quantity taken out and the amount that
// travels with it.
struct LineTakenBack {
    CreditableLine line;
    Decimal quantity;
    Decimal amount{};
};

}  // namespace kordavel
