#pragma once

#include "core/models/business/ticket_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/cash_enums.h"
#include "core/models/enums/enums.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class DatabaseService;

// What the till reads of the sales documents to record them as cash movements: decimal dinars
// turned into minor units, and the cash mode of a document's payment mode. Keeps no state.
class CashTicketLink {
  public:
    explicit CashTicketLink(DatabaseService& databases);

    // Hundredths, halves away from zero (12.345 is 1235, -0.005 is -1). ArgumentError for an
    // amount whose minor units do not fit 64 bits.
    static qint64 toMinor(const Decimal& amount);
    static std::optional<CashPaymentMode> cashModeOf(const std::optional<PaymentMode>& mode);

    // What the customer owes for the ticket's order: its total and the stamp duty of the
    // ticket's payment mode. Fails with "The ticket has no order." when the order is missing.
    QCoro::Task<qint64> paidMinor(TicketModel ticket);
    // The credit note's reference, or "#" and its id when it has none or is missing.
    QCoro::Task<QString> creditNoteRef(qint64 invoiceId);
    // The debits of the credit note's refund entries.
    QCoro::Task<qint64> refundedMinor(qint64 invoiceId);

  private:
    DatabaseService& _databases;
};

}  // namespace kordavel
