#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

class Clock;
class DatePicker;
class WorkingCapitalService;

// Opens the owner's capital movement for an injection of that amount by that mode; true when
// one was recorded.
using CapitalInjection = std::function<QCoro::Task<bool>(QWidget*, Decimal, PaymentMode)>;

// The owner's injection asked in a small dialog of its own (amount, mode and where the money
// comes from) and recorded through the working capital; for screens without the financial
// pages' capital movement dialog.
CapitalInjection ownerInjection(WorkingCapitalService& capital, Clock& clock);

struct PaymentDialogServices {
    DatePicker& dates;
    Clock& clock;
    WorkingCapitalService& capital;
    CapitalInjection injectCapital;
};

struct RecordPaymentResult {
    Decimal amount;
    QDateTime date;
    PaymentMode mode;
};

// The amount that a payment dialog refuses, as the key of its message; none when it is taken.
// The bound is what the invoice still asks, counted as the payment service counts it (stamp
// duty included), so that the dialog takes what the service takes.
std::optional<QString> paymentAmountRefusal(const QString& text, const Decimal& due);

// What a purchase payment lacks beyond the money of its mode; none when it is covered or not
// known yet (the text does not read, or the balance has not come).
std::optional<Decimal> paymentShortfall(const QString& text,
                                        const std::optional<Decimal>& available);

// Asks one payment of an invoice: amount, date and mode; none when dismissed. It opens on the
// amount still due and on the invoice's own payment mode, so that one confirmation settles it.
// For a purchase it shows the money of the chosen mode and offers the owner's injection that
// funds a shortfall; the shortfall only informs, the payment is still taken.
class RecordPaymentDialog {
  public:
    static QCoro::Task<std::optional<RecordPaymentResult>> show(
        QWidget* context, Decimal due, std::optional<PaymentMode> proposedMode, bool purchase,
        PaymentDialogServices services);
};

}  // namespace kordavel
