#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

// A span of days, both ends included.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};

// The date and date-range pickers. Each answers the choice, or none when the user cancels.
// Dates outside [first, last] cannot be chosen (an invalid bound means no bound).
class DatePicker {
  public:
    virtual ~DatePicker() = default;
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QString title,
                                                       QDate initial, QDate first = {},
                                                       QDate last = {}) = 0;
    virtual QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, QString title,
                                                                DateRange initial, QDate first = {},
                                                                QDate last = {}) = 0;
};

// A dialog with one calendar (two for a range, the end never before the start); Enter
// confirms, Escape cancels.
class QtDatePicker : public DatePicker {
  public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QString title, QDate initial,
                                               QDate first, QDate last) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, QString title,
                                                        DateRange initial, QDate first,
                                                        QDate last) override;
};

}  // namespace kordavel
