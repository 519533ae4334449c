#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/decimal/decimal.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class OrderProvider;
class PaymentService;

// An amount without symbol as the editor shows it: two decimals in the language's form.
QString editorMoney(const Decimal& amount);

// The summary card: the rows before tax, per tax and of the stamp duty, the document discount,
// the total, the amount paid and the save button.
class InfoCard : public QWidget {
    Q_OBJECT

  public:
    InfoCard(OrderProvider& editor, PaymentService& payments, DeviceSize size,
             QWidget* parent = nullptr);

    QLineEdit* discountField() const { return _discount; }
    QPushButton* saveButton() const { return _save; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void sync();
    void discountEdited(const QString& text);
    void save();
    void refreshPaid();
    void retranslate();

    OrderProvider& _editor;
    PaymentService& _payments;
    QLabel* _title;
    QVBoxLayout* _rows;
    QLabel* _discountLabel;
    QLineEdit* _discount;
    QLabel* _discountError;
    QLabel* _totalLabel;
    QLabel* _total;
    QLabel* _paidLabel;
    QLabel* _paid;
    QPushButton* _save;
    QString _paidKey;
    Decimal _paidAmount;
    int _paidGeneration = 0;
};

}  // namespace kordavel
