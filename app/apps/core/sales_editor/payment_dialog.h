#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kordavel {

class Clock;
class DatePicker;

struct RecordPaymentResult {
    Decimal amount;
    QDateTime date;
    PaymentMode mode;
};

// The amount that a payment dialog refuses, as the key of its message; none when it is taken.
// The bound is the invoice's total; what remains to pay is the payment service's check.
std::optional<QString> paymentAmountRefusal(const QString& text, const Decimal& total);

// Asks one payment of an invoice: amount, date and mode; none when dismissed.
class RecordPaymentDialog {
  public:
    static QCoro::Task<std::optional<RecordPaymentResult>> show(QWidget* context, Decimal total,
                                                                bool purchase, DatePicker& dates,
                                                                Clock& clock);
};

}  // namespace kordavel
