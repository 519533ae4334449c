/*
 * Holds the results of three accounting statements: balance sheet, income statement and trial
 * balance. The rows and totals passed in are stored unchanged, while sums and differences are
 * computed at each call, so they cannot drift from the stored amounts. Nothing here checks that a
 * statement balances.
 */
#pragma once

#include "core/models/decimal/decimal.h"

#include <QList>
#include <QString>

namespace kordavel {

class BalanceSheetLineModel {
  public:
    BalanceSheetLineModel(QString label, Decimal amount)
        : _label(std::move(label)), _amount(std::move(amount)) {}
    const QString& label() const { return _label; }
    const Decimal& amount() const { return _amount; }

  private:
    QString _label;
    Decimal _amount;
};

class BalanceSheetModel {
  public:
    // The two sides are independent lists; unequal totals are accepted, so a caller compares
    // totalActif() with totalPassif() itself.
    BalanceSheetModel(QList<BalanceSheetLineModel> actifLines,
                      QList<BalanceSheetLineModel> passifLines)
        : _actifLines(std::move(actifLines)), _passifLines(std::move(passifLines)) {}
    const QList<BalanceSheetLineModel>& actifLines() const { return _actifLines; }
    const QList<BalanceSheetLineModel>& passifLines() const { return _passifLines; }
    Decimal totalActif() const { return sum(_actifLines); }
    Decimal totalPassif() const { return sum(_passifLines); }

  private:
    // Adds the amounts with their signs, so a negative line lowers the total; an empty side gives
    // zero.
    static Decimal sum(const QList<BalanceSheetLineModel>& lines) {
        Decimal total;
        for (const auto& line : lines) total += line.amount();
        return total;
    }
    QList<BalanceSheetLineModel> _actifLines;
    QList<BalanceSheetLineModel> _passifLines;
};

// Expenses (class 6) and income (class 7).
class IncomeStatementModel {
  public:
    IncomeStatementModel(Decimal totalCharges, Decimal totalProduits)
        : _totalCharges(std::move(totalCharges)), _totalProduits(std::move(totalProduits)) {}
    const Decimal& totalCharges() const { return _totalCharges; }
    const Decimal& totalProduits() const { return _totalProduits; }
    // Negative for a loss: income of 100 against expenses of 120 gives -20.
    Decimal resultatNet() const { return _totalProduits - _totalCharges; }

  private:
    Decimal _totalCharges;
    Decimal _totalProduits;
};

class TrialBalanceRowModel {
  public:
    TrialBalanceRowModel(QString account, QString label, Decimal debit, Decimal credit)
        : _account(std::move(account)),
          _label(std::move(label)),
          _debit(std::move(debit)),
          _credit(std::move(credit)) {}
    const QString& account() const { return _account; }
    const QString& label() const { return _label; }
    const Decimal& debit() const { return _debit; }
    const Decimal& credit() const { return _credit; }
    // Positive when debits exceed credits: a debit of 300 and a credit of 500 give -200.
    Decimal balance() const { return _debit - _credit; }

  private:
    QString _account;
    QString _label;
    Decimal _debit;
    Decimal _credit;
};

}  // namespace kordavel
