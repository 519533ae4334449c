/*
 * Asks the user for a day or a span of days in a dialog built on the spot, and hands the answer to
 * a waiting coroutine. pickerDialog() makes the frame, calendar() fills its row, and
 * dialogResult() opens it and suspends the caller until it closes. The dialog belongs to its
 * parent and may vanish during that wait, so the widgets are held in QPointers and tested again
 * afterwards.
 */
#include "core/components/seams/date_picker.h"

#include "core/components/seams/dialog_result.h"
#include "core/services/localization/localization.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The name serves twice: as the object name and, after "picker.", as the translation key, so
// "date_picker_day" reads "picker.date_picker_day". An invalid date skips its setter and leaves
// Qt's default, which for the selection is today.
QCalendarWidget* calendar(QWidget* parent, const QString& name, QDate selected, QDate first,
                          QDate last) {
    auto* widget = new QCalendarWidget(parent);
    widget->setObjectName(name);
    widget->setAccessibleName(translate(QStringLiteral("picker.") + name));
    if (first.isValid()) widget->setMinimumDate(first);
    if (last.isValid()) widget->setMaximumDate(last);
    if (selected.isValid()) widget->setSelectedDate(selected);
    return widget;
}

// The dialog's frame: title, the calendars' row and OK / Cancel (OK is the default button, so
// Enter confirms; Escape rejects as in every dialog).
QDialog* pickerDialog(QWidget* parent, const QString& title, QHBoxLayout*& row) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("date_picker"));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    auto* layout = new QVBoxLayout(dialog);
    // Handed back through the reference so that the caller can add its calendars; the dialog's
    // layout owns it.
    row = new QHBoxLayout;
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("date_picker_ok"));
    ok->setText(translate(QStringLiteral("common.ok")));
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("date_picker_cancel"));
    cancel->setText(translate(QStringLiteral("common.cancel")));
    cancel->setAccessibleName(cancel->text());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

}  // namespace

// The parameters are taken by value because the coroutine's frame must keep them across the wait.
QCoro::Task<std::optional<QDate>> QtDatePicker::pickDate(QWidget* parent, QString title,
                                                         QDate initial, QDate first, QDate last) {
    QHBoxLayout* row = nullptr;
    QPointer<QDialog> dialog = pickerDialog(parent, title, row);
    QPointer<QCalendarWidget> day =
        calendar(dialog, QStringLiteral("date_picker_day"), initial, first, last);
    row->addWidget(day);
    // Double-clicking a day or pressing Enter on it confirms at once, without going through OK.
    QObject::connect(day, &QCalendarWidget::activated, dialog, &QDialog::accept);
    const int result = co_await dialogResult(dialog);
    std::optional<QDate> chosen;
    // The selection is read before the dialog, which owns the calendar, is released.
    if (result == QDialog::Accepted && day) chosen = day->selectedDate();
    // The coroutine may be resumed from within the dialog's own signal, so the deletion waits for
    // the event loop.
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<DateRange>> QtDatePicker::pickDateRange(QWidget* parent, QString title,
                                                                  DateRange initial, QDate first,
                                                                  QDate last) {
    QHBoxLayout* row = nullptr;
    QPointer<QDialog> dialog = pickerDialog(parent, title, row);
    QPointer<QCalendarWidget> start =
        calendar(dialog, QStringLiteral("date_picker_start"), initial.start, first, last);
    QPointer<QCalendarWidget> end =
        calendar(dialog, QStringLiteral("date_picker_end"), initial.end, first, last);
    row->addWidget(start);
    row->addWidget(end);
    // The end never lies before the start.
    QObject::connect(start, &QCalendarWidget::selectionChanged, end,
                     [start, end] { end->setMinimumDate(start->selectedDate()); });
    // The signal reports later changes only, so the opening start is applied by hand. Without
    // other bounds, an initial range from 10 May to 5 May opens with its end moved to 10 May.
    if (initial.start.isValid()) end->setMinimumDate(initial.start);
    const int result = co_await dialogResult(dialog);
    // Stays empty on cancel, or when the dialog and its calendars went away during the wait.
    std::optional<DateRange> chosen;
    if (result == QDialog::Accepted && start && end)
        chosen = DateRange{start->selectedDate(), end->selectedDate()};
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

}  // namespace kordavel
