#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kordavel {

class AppDialog;

// A dialog with a form: Cancel closes it; the primary button runs `validate`, then `save` (a
// call already wrapped in runCash: true when it went through), and closes the dialog on success.
// A refused save leaves the dialog open with its inputs. Completes when the dialog closes.
struct CashFormDialog {
    QString objectName;
    QString title;
    QWidget* content = nullptr;
    QString confirm;
    bool danger = false;
    std::function<bool()> validate = {};
    std::function<QCoro::Task<bool>()> save = {};
    // Before the dialog closes after a save that went through.
    std::function<void()> saved = {};
};
QCoro::Task<void> runFormDialog(QWidget* context, CashFormDialog spec);

}  // namespace kordavel
