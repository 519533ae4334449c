#pragma once

#include "core/models/decimal/decimal.h"

#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kordavel {

class OrderProvider;

// The currencies offered for a supplier's invoice, the document's own added when it is another.
QStringList offeredCurrencies(const std::optional<QString>& current);

// The foreign currency and rate of a purchase: they only help convert prices typed in that
// currency and show the total in it; the document stays in dinars.
class PurchaseCurrencyHelper : public QWidget {
    Q_OBJECT

  public:
    PurchaseCurrencyHelper(OrderProvider& editor, bool editable, QWidget* parent = nullptr);

    QComboBox* currencyField() const { return _currency; }
    QLineEdit* rateField() const { return _rate; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void sync();
    void pick(int index);
    void retranslate();

    OrderProvider& _editor;
    bool _editable;
    QLabel* _title;
    QComboBox* _currency;
    QLabel* _one;
    QLineEdit* _rate;
    QLabel* _total;
    QLabel* _note;
};

// Asks a unit price in the currency and answers it in dinars, or nothing when cancelled.
QCoro::Task<std::optional<Decimal>> askForeignPrice(QWidget* context, QString currency,
                                                    Decimal rate);

// Asks a three-letter currency code; nothing when cancelled or not three letters.
QCoro::Task<std::optional<QString>> askCurrencyCode(QWidget* context);

}  // namespace kordavel
