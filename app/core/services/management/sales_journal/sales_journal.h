#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enum_support.h"
#include "core/models/enums/enums.h"
#include "core/services/database/db_definition/tables/ticket_line.g.h"
#include "core/services/management/stock_move/order_progress.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AppDatabase;

KORDAVEL_ENUM(SaleKind, order, ticket)

// Where a sale stands for the journal; "cancelled" is the journal's own spelling.
KORDAVEL_ENUM(SaleStatus, order, invoiced, invoicedPartiallyPaid, invoicedPaid, partiallyCredited,
              cashed, cancelled)

// One sale of the journal: an order with what hangs on it, or a ticket sold at the counter.
struct SaleEntry {
    SaleKind kind = SaleKind::order;
    std::optional<qint64> orderId{};
    std::optional<qint64> ticketId{};
    std::optional<QDateTime> date{};
    QString reference{};
    std::optional<QString> ticketRef{};
    // Invoice references, then credit-note references.
    QStringList refs{};
    std::optional<QString> partnerName{};
    std::optional<qint64> partnerId{};
    std::optional<PaymentMode> paymentMode{};
    // The sale's amount less what its credit notes gave back.
    Decimal amount{};
    SaleStatus status = SaleStatus::order;
    std::optional<OrderStatus> orderState{};
    std::optional<OrderProgress> progress{};
    bool cancelled = false;
};

// The company's sales as one list, computed from the sales tables whenever asked. A sale is
// listed once: a counter ticket on its own, an order with a customer or an invoice with its
// ticket, invoices and credit notes.
class SalesJournal {
  public:
    struct Options {
        bool includeCancelled = false;
        std::optional<SaleKind> kind{};
        std::optional<QString> search{};
        // Gives the order entries their delivery progress; without it they have none.
        OrderProgressService* progress = nullptr;
    };

    // The entries dated in [from, to) (each bound optional; an undated entry passes no bound),
    // newest first, undated ones last.
    static QCoro::Task<QList<SaleEntry>> load(AppDatabase& db, std::optional<QDateTime> from,
                                              std::optional<QDateTime> to, Options options);
    static QCoro::Task<QList<SaleEntry>> load(AppDatabase& db, std::optional<QDateTime> from,
                                              std::optional<QDateTime> to);
    // The ticket's lines in table order.
    static QCoro::Task<QList<TicketLineData>> ticketLines(AppDatabase& db, qint64 ticketId);

    // The statements every load runs, in order (for measurements beside the engine).
    static QStringList statements();

    // The customer's name: the company name, or first and last name.
    static QString customerName(const std::optional<QString>& companyName,
                                const std::optional<QString>& firstName,
                                const std::optional<QString>& lastName);
};

}  // namespace kordavel
