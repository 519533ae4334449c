/*
 * Lets the user choose a printer, then paints the document on it.
 */
#include "core/components/seams/print_dialog.h"

#include "core/components/seams/dialog_result.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace kordavel {

QCoro::Task<bool> QtPrintDialog::print(QWidget* parent, QString documentName, Painter paint) {
    // The dialog works on this very printer through a plain pointer, so the coroutine keeps it
    // alive across the wait.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
    // The dialog deletes itself once closed, so nothing below touches it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await dialogResult(dialog);
    if (result != QDialog::Accepted) co_return false;
    paint(*printer);
    co_return true;
}

}  // namespace kordavel
