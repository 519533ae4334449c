#pragma once

#include "core/models/business/account_move_model.h"
#include "core/models/decimal/decimal.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AccountingService;
class DatabaseService;
class SqlRunner;
class Transaction;

// The entries that the till's own journal gives the company's books: count gaps, manual
// movements with an outside counterpart and reversals, all in the cash journal (ESP) under a
// source type and without a source id. Keeps no state; every posting joins the caller's
// transaction when given one, so it is undone with it.
class CashAccounting {
  public:
    static inline const QString kCash = QStringLiteral("53");
    static inline const QString kOwner = QStringLiteral("108");
    static inline const QString kBankTransit = QStringLiteral("581");
    static inline const QString kOtherCharges = QStringLiteral("658");
    static inline const QString kOtherIncome = QStringLiteral("758");

    static inline const QString kGap = QStringLiteral("CASH_GAP");
    static inline const QString kAdjustment = QStringLiteral("CASH_ADJUSTMENT");
    static inline const QString kMovement = QStringLiteral("CASH_MOVEMENT");
    static inline const QString kInjection = QStringLiteral("CAPITAL_INJECTION");
    static inline const QString kWithdrawal = QStringLiteral("CAPITAL_WITHDRAWAL");
    static inline const QString kCorrection = QStringLiteral("CASH_CORRECTION");

    CashAccounting(DatabaseService& databases, AccountingService& accounting);

    // A count's gap in minor units (counted - expected): a surplus is cash against other
    // income, a shortage other charges against cash. None for a gap of 0.
    QCoro::Task<std::optional<qint64>> postGap(qint64 gap, QString label, QDateTime date,
                                               bool adjustment = false);
    QCoro::Task<std::optional<qint64>> postGap(qint64 gap, QString label, QDateTime date,
                                               bool adjustment, SqlRunner& in);
    // A movement paid in cash with an owner, bank, expense or other-income counterpart; none
    // for any other payment mode, no counterpart or the safe.
    QCoro::Task<std::optional<qint64>> postManual(CashMovement movement);
    QCoro::Task<std::optional<qint64>> postManual(CashMovement movement, SqlRunner& in);
    // The mirror of an entry (debits and credits swapped, absent amounts staying absent) under
    // "CASH_CORRECTION". Fails for an entry that does not exist or has no line.
    QCoro::Task<qint64> reverse(qint64 accountMoveId, QString label, QDateTime date);
    QCoro::Task<qint64> reverse(qint64 accountMoveId, QString label, QDateTime date, SqlRunner& in);

    // Minor units as dinars, exactly.
    static Decimal toDinars(qint64 minor);
    // The account a counterpart's movement is posted against; none for the safe.
    static std::optional<QString> accountOf(CashCounterpart counterpart);

  private:
    QCoro::Task<qint64> post(QString source, QString label, QDateTime date,
                             QList<AccountMoveLineModel> lines, SqlRunner& in);
    QCoro::Task<qint64> reverseIn(Transaction& tx, qint64 accountMoveId, QString label,
                                  QDateTime date);

    DatabaseService& _databases;
    AccountingService& _accounting;
};

}  // namespace kordavel
