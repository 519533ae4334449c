/*
 * Carries the figures shown on the dashboard as comparable values. A TrendModel pairs an amount
 * with its change in percent and is the building block of DashboardSummaryModel, which adds
 * monthly sales, the invoice split and recent activity. TrendModel::between derives the
 * percentage; the rest is stored as given. The types compare member by member, so two summaries
 * can be tested for a difference.
 */
#pragma once

#include "core/models/business/invoice_repartition_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// A figure with its change against the previous period in percent (none when that was 0).
class TrendModel {
  public:
    // Without a second argument the trend has no comparison, which is not the same as a change of
    // 0.
    explicit TrendModel(Decimal value, std::optional<Decimal> changePct = std::nullopt)
        : _value(std::move(value)), _changePct(std::move(changePct)) {}
    // The change from `previous` to `value`, to 2 places cut toward zero; none from 0.
    static TrendModel between(const Decimal& value, const Decimal& previous);

    const Decimal& value() const { return _value; }
    const std::optional<Decimal>& changePct() const { return _changePct; }
    // A trend without a comparison counts as up.
    bool isUp() const { return _changePct.value_or(Decimal()).sign() >= 0; }
    // A trend without a comparison and one with a change of 0 are unequal, even for the same
    // value.
    bool operator==(const TrendModel& other) const = default;

  private:
    Decimal _value;
    std::optional<Decimal> _changePct;
};

class MonthlyAmountModel {
  public:
    // The date is stored whole, not reduced to the first of the month: 1 March and 15 March of one
    // year compare as different.
    MonthlyAmountModel(QDate month, Decimal amount) : _month(month), _amount(std::move(amount)) {}
    const QDate& month() const { return _month; }
    const Decimal& amount() const { return _amount; }
    bool operator==(const MonthlyAmountModel& other) const = default;

  private:
    QDate _month;
    Decimal _amount;
};

// One line of the recent activity list; two items are equal only if all five members are.
class RecentActivityItemModel {
  public:
    RecentActivityItemModel(QString reference, QString label, QDateTime date, Decimal amount,
                            ActivityStatus status)
        : _reference(std::move(reference)),
          _label(std::move(label)),
          _date(std::move(date)),
          _amount(std::move(amount)),
          _status(status) {}
    const QString& reference() const { return _reference; }
    const QString& label() const { return _label; }
    const QDateTime& date() const { return _date; }
    const Decimal& amount() const { return _amount; }
    ActivityStatus status() const { return _status; }
    bool operator==(const RecentActivityItemModel& other) const = default;

  private:
    QString _reference;
    QString _label;
    QDateTime _date;
    Decimal _amount;
    ActivityStatus _status;
};

class DashboardSummaryModel {
  public:
    // TrendModel has no default constructor, so each trend states its zero. Untouched fields
    // therefore read as 0 without a comparison, and isUp() is true for them.
    struct Fields {
        TrendModel sales{Decimal()};
        TrendModel receivables{Decimal()};
        TrendModel payables{Decimal()};
        TrendModel result{Decimal()};
        TrendModel taxDue{Decimal()};
        TrendModel profitTaxEstimate{Decimal()};
        TrendModel treasury{Decimal()};
        QList<MonthlyAmountModel> monthlySales{};
        InvoiceRepartitionModel invoiceRepartition{0, 0, 0};
        QList<RecentActivityItemModel> recentActivity{};
        TrendModel todaySales{Decimal()};
        int lowStockCount = 0;
        // DashboardSummaryModel compares through this operator. Being defaulted, it takes in a
        // newly added member by itself, provided that member's type can be compared.
        bool operator==(const Fields& other) const = default;
    };

    explicit DashboardSummaryModel(Fields fields) : _f(std::move(fields)) {}

    const TrendModel& sales() const { return _f.sales; }
    const TrendModel& receivables() const { return _f.receivables; }
    const TrendModel& payables() const { return _f.payables; }
    const TrendModel& result() const { return _f.result; }
    const TrendModel& taxDue() const { return _f.taxDue; }
    const TrendModel& profitTaxEstimate() const { return _f.profitTaxEstimate; }
    const TrendModel& treasury() const { return _f.treasury; }
    const QList<MonthlyAmountModel>& monthlySales() const { return _f.monthlySales; }
    const InvoiceRepartitionModel& invoiceRepartition() const { return _f.invoiceRepartition; }
    const QList<RecentActivityItemModel>& recentActivity() const { return _f.recentActivity; }
    const TrendModel& todaySales() const { return _f.todaySales; }
    int lowStockCount() const { return _f.lowStockCount; }

    bool operator==(const DashboardSummaryModel& other) const { return _f == other._f; }

  private:
    Fields _f;
};

// From 120 to 150: 30 * 100 / 120 = 25. From 300 to 200: -100 * 100 / 300 = -33.33, cut toward
// zero.
inline TrendModel TrendModel::between(const Decimal& value, const Decimal& previous) {
    // Guards the division below; a change from 0 has no percentage.
    if (previous.isZero()) return TrendModel(value);
    // Multiplying before dividing keeps the precision: 100 / 300 cut to 0.33 first would give 33
    // instead of 33.33.
    return TrendModel(value, ((value - previous) * Decimal(100)).divide(previous, 2));
}

}  // namespace kordavel
