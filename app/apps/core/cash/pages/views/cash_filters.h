#pragma once

#include "core/components/seams/date_picker.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QComboBox>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;

namespace kordavel {

class CashAppState;
class Clock;

// A period of whole days as the date range picker gives it; none for the whole period.
using CashPeriod = std::optional<DateRange>;

// The start of a period: local midnight of its first day.
std::optional<QDateTime> startOf(const CashPeriod& period);
// The exclusive end of a period: local midnight after its last day.
std::optional<QDateTime> endOf(const CashPeriod& period);

// Every cash user (deactivated ones too, in the table's order) and every register (archived ones
// too, by code), to name the rows of the journal and the reports.
struct Lookups {
    QList<CashUser> userList;
    QHash<QString, CashUser> users;
    QList<CashRegister> registerList;
    QHash<QString, CashRegister> registers;

    static QCoro::Task<Lookups> load(CashAppState& cash);
    // The full name, "-" for none or an unknown id.
    QString user(const std::optional<QString>& id) const;
    // The code, "-" for an unknown register.
    QString registerCode(const QString& id) const;
};

// A dense drop-down 220 wide: "cash.filter.all" (no value) first, then the entries.
class CashDrop : public QComboBox {
    Q_OBJECT
  public:
    using Entries = QList<QPair<QVariant, QString>>;
    CashDrop(const QString& objectName, const QString& label, const QVariant& current,
             const Entries& entries, std::function<void(QVariant)> changed,
             QWidget* parent = nullptr);
};

// The filters of the journal's and reports' tabs: the period button (and its clear button), the
// register and, when asked for, the cashier drop-down, then the extra controls.
struct FilterBarSpec {
    const Lookups& lookups;
    CashPeriod period;
    std::optional<QString> registerId;
    std::optional<QString> userId;
    std::function<void(CashPeriod)> onPeriod;
    std::function<void(std::optional<QString>)> onRegister;
    std::function<void(std::optional<QString>)> onCashier;  // none: no cashier drop-down
    QList<QWidget*> extras;
};

class FilterBar : public QWidget {
    Q_OBJECT
  public:
    FilterBar(FilterBarSpec spec, DatePicker& dates, const Clock& clock, QWidget* parent = nullptr);
    // "Whole period", or the two days "dd/MM/yyyy" joined by " → ".
    static QString periodLabel(const CashPeriod& period);
};

}  // namespace kordavel
