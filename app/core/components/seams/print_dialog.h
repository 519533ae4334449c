#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace kordavel {

// The system's print dialog. Screens take it by reference; tests hand in a double.
class PrintDialog {
  public:
    using Painter = std::function<void(QPrinter& printer)>;

    virtual ~PrintDialog() = default;
    // Shows the dialog for a document of that name ("facture_INV-3-2025.pdf"); when the user
    // confirms, `paint` draws the pages on the printer chosen. Whether it was printed.
    virtual QCoro::Task<bool> print(QWidget* parent, QString documentName, Painter paint) = 0;
};

// QPrintDialog over a QPrinter at high resolution.
class QtPrintDialog : public PrintDialog {
  public:
    QCoro::Task<bool> print(QWidget* parent, QString documentName, Painter paint) override;
};

}  // namespace kordavel
