#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The flat-rate regime's rate in percent and its legal turnover threshold per activity.
Decimal ifuRatePercent(IfuActivity activity);
Decimal ifuDefaultThreshold(IfuActivity activity);
// The legal minimum tax (dinars) when the company sets none.
const Decimal& ifuDefaultMinimumTax();

class IfuInstallment {
  public:
    IfuInstallment(QString label, QDate from, QDate to, Decimal amount)
        : _label(std::move(label)), _from(from), _to(to), _amount(std::move(amount)) {}
    const QString& label() const { return _label; }
    const QDate& from() const { return _from; }
    const QDate& to() const { return _to; }
    const Decimal& amount() const { return _amount; }

  private:
    QString _label;
    QDate _from;
    QDate _to;
    Decimal _amount;
};

// The yearly IFU declaration: the forecast (G12) and the final (G12 bis) figures. Taxes are
// exact: a rate of 0.5 % keeps its third decimal and more.
class IfuDeclarationModel {
  public:
    struct Fields {
        int year = 0;
        IfuActivity activity = IfuActivity::goods;
        Decimal threshold{};
        Decimal minimumTax{};
        Decimal previousTurnover{};
        Decimal forecastTurnover{};
        Decimal turnover{};
        Decimal charges{};
    };

    explicit IfuDeclarationModel(Fields fields) : _f(std::move(fields)) {}

    int year() const { return _f.year; }
    IfuActivity activity() const { return _f.activity; }
    const Decimal& threshold() const { return _f.threshold; }
    const Decimal& minimumTax() const { return _f.minimumTax; }
    const Decimal& previousTurnover() const { return _f.previousTurnover; }
    const Decimal& forecastTurnover() const { return _f.forecastTurnover; }
    const Decimal& turnover() const { return _f.turnover; }
    const Decimal& charges() const { return _f.charges; }

    Decimal ratePercent() const { return ifuRatePercent(_f.activity); }
    // The tax of a base, never below the minimum tax.
    Decimal taxOn(const Decimal& base) const;
    bool minimumApplies(const Decimal& base) const;
    Decimal g12Tax() const { return taxOn(_f.forecastTurnover); }
    Decimal g12BisTax() const { return taxOn(_f.turnover); }
    Decimal netIncome() const { return _f.turnover - _f.charges; }
    // What the final return adds; never a refund.
    Decimal complement() const;
    // Half at filing, a quarter in September and in December; the three add up to g12Tax.
    QList<IfuInstallment> g12Schedule() const;
    QDate g12Deadline() const { return QDate(_f.year, 6, 30); }
    QDate g12BisDeadline() const { return QDate(_f.year + 1, 1, 20); }
    bool thresholdExceeded() const { return _f.turnover > _f.threshold; }
    double thresholdUsage() const;
    bool thresholdWarning() const;

  private:
    Decimal rawTax(const Decimal& base) const;
    Fields _f;
};

class IfuRegisterEntry {
  public:
    IfuRegisterEntry(QDateTime date, QString reference, std::optional<QString> partnerName,
                     Decimal amount)
        : _date(std::move(date)),
          _reference(std::move(reference)),
          _partnerName(std::move(partnerName)),
          _amount(std::move(amount)) {}
    const QDateTime& date() const { return _date; }
    const QString& reference() const { return _reference; }
    const std::optional<QString>& partnerName() const { return _partnerName; }
    const Decimal& amount() const { return _amount; }

  private:
    QDateTime _date;
    QString _reference;
    std::optional<QString> _partnerName;
    Decimal _amount;
};

// The sales register (sales true) or the charges register of a year.
class IfuRegisterModel {
  public:
    IfuRegisterModel(int year, bool sales, QList<IfuRegisterEntry> entries)
        : _year(year), _sales(sales), _entries(std::move(entries)) {}
    int year() const { return _year; }
    bool sales() const { return _sales; }
    const QList<IfuRegisterEntry>& entries() const { return _entries; }
    Decimal total() const {
        Decimal sum;
        for (const auto& entry : _entries) sum += entry.amount();
        return sum;
    }

  private:
    int _year;
    bool _sales;
    QList<IfuRegisterEntry> _entries;
};

}  // namespace kordavel
