#pragma once

#include "core/errors/app_exception.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/cash_enums.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// One owner movement of the list.
struct CapitalMovement {
    qint64 accountMoveId = 0;
    CapitalMovementKind kind = CapitalMovementKind::injection;
    // The entry's time; 1 January of year 0 (Qt's year -1) when it has none.
    QDateTime date;
    Decimal amount;
    // bank for account 512, check for 511, cash otherwise.
    PaymentMode mode = PaymentMode::cash;
    QString description;
    std::optional<QString> foreignCurrency{};
    std::optional<Decimal> foreignAmount{};
    std::optional<Decimal> exchangeRate{};
};

// The figures of the working-capital page, in dinars.
struct WorkingCapitalSummary {
    Decimal cash;
    Decimal bank;
    Decimal cheques;
    Decimal injected;
    Decimal withdrawn;
    Decimal paidToSuppliers;
    Decimal receivedFromCustomers;

    Decimal ownerContribution() const { return injected - withdrawn; }
    Decimal treasury() const { return cash + bank + cheques; }
};

// A withdrawal larger than the money of its payment mode.
class InsufficientFundsException : public AppException {
  public:
    explicit InsufficientFundsException(Decimal available);
    const Decimal& available() const { return _available; }

  private:
    Decimal _available;
};

// What the owner puts in or takes out.
struct CapitalMovementRequest {
    Decimal amount;
    QDateTime date;
    QString description;
    CapitalMovementKind kind = CapitalMovementKind::injection;
    PaymentMode mode = PaymentMode::cash;
    // Kept only when all three are given.
    std::optional<QString> foreignCurrency{};
    std::optional<Decimal> foreignAmount{};
    std::optional<Decimal> exchangeRate{};
};

// The owner's injections and withdrawals, posted on account 108 against the money account of
// their payment mode, and the figures of the treasury.
class WorkingCapitalService {
  public:
    static inline const QString kInjection = QStringLiteral("CAPITAL_INJECTION");
    static inline const QString kWithdrawal = QStringLiteral("CAPITAL_WITHDRAWAL");

    virtual ~WorkingCapitalService() = default;

    // The new entry's id. ArgumentError for an amount not above 0 or an empty description;
    // InsufficientFundsException for a withdrawal beyond the mode's balance.
    virtual QCoro::Task<qint64> record(CapitalMovementRequest request) = 0;
    // The balance of the payment mode's money account.
    virtual QCoro::Task<Decimal> available(PaymentMode mode) = 0;
    // Newest first; equal dates by entry id, highest first.
    virtual QCoro::Task<QList<CapitalMovement>> list() = 0;
    virtual QCoro::Task<WorkingCapitalSummary> summary() = 0;
    // Removes an owner movement with its foreign-currency detail. ArgumentError for an entry
    // that is not an owner movement, or that a cash movement of the till posted.
    virtual QCoro::Task<void> remove(qint64 accountMoveId) = 0;
};

}  // namespace kordavel
