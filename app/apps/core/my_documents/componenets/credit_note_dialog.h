#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/services/management/credit_note/credit_note_service.h"
#include "core/services/management/returns/creditable_line.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kordavel {

class AppDatabase;
struct ScreenServices;

// The quantities typed, line by line: trimmed, "," read as "."; what does not read as a decimal
// (an empty field too) counts as 0.
QHash<qint64, Decimal> creditQuantities(const QHash<qint64, QString>& typed);
// The credit note's amount before the document's discount: for every line with a quantity above
// 0 and a sold quantity, line total x quantity / sold (exact when the quotient terminates, cut
// after 10 decimals otherwise), summed and rounded half away from zero to 2 decimals.
Decimal creditAmountBeforeDiscount(const QList<CreditableLine>& lines,
                                   const QHash<qint64, Decimal>& quantities);

// The credit note dialog of an invoice or a ticket: what each line sold and what earlier credit
// notes took back, the quantity to credit per line ("All", "None"), the refund mode and the
// amount as it is typed; "Make the credit note" asks the credit note service. A ticket sold
// through a drawer is refunded at the till, which pays the cash out of the drawer: the dialog
// says so and makes nothing.
class CreditNoteDialog : public AppDialog {
    Q_OBJECT
  public:
    // True when a credit note was made. The invoice wins when both are given.
    static QCoro::Task<bool> show(QWidget* parent, ScreenServices& services,
                                  PaymentMode proposedRefund, std::optional<qint64> invoiceId,
                                  std::optional<qint64> ticketId = std::nullopt);

    CreditNoteDialog(QWidget* parent, ScreenServices& services, PaymentMode proposedRefund,
                     std::optional<qint64> invoiceId, std::optional<qint64> ticketId);

    // Loads the lines; the dialog shows a progress indicator until they arrive.
    void load();
    bool loaded() const { return _lines.has_value(); }
    QString errorText() const;
    QString amountText() const;

  protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void showLines(QList<CreditableLine> lines, bool atTill);
    void fillAll(bool remaining);
    void refresh();
    void retranslate();
    void submit();
    QHash<qint64, Decimal> typedQuantities() const;

    ScreenServices& _services;
    std::optional<qint64> _invoiceId;
    std::optional<qint64> _ticketId;
    PaymentMode _refundMode;
    std::optional<QList<CreditableLine>> _lines;
    QHash<qint64, QLineEdit*> _fields;
    bool _busy = false;
    bool _atTill = false;
    QString _error;
    QWidget* _body = nullptr;
    QWidget* _spinner = nullptr;
    QLabel* _intro = nullptr;
    QPushButton* _all = nullptr;
    QPushButton* _none = nullptr;
    QLabel* _refundLabel = nullptr;
    QComboBox* _refund = nullptr;
    QLabel* _amount = nullptr;
    QLabel* _effects = nullptr;
    QLabel* _errorLabel = nullptr;
    QList<QLabel*> _lineInfos;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
};

}  // namespace kordavel
