#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kordavel {

class ElidedLabel;

// Asks for the quantity of a line in any unit compatible with the product's; shows the quantity
// converted and what it costs, and gives it back in the product's unit.
class QuantityEntryDialog : public AppDialog {
    Q_OBJECT
  public:
    QuantityEntryDialog(QWidget* parent, QString title, UnitOfMesure productUnit,
                        std::optional<Decimal> initial, Decimal unitPrice, QString currency = {});

    // Opens the dialog over `context`; the quantity in the product's unit, or none when the user
    // cancels.
    static QCoro::Task<std::optional<Decimal>> show(QWidget* context, UnitOfMesure productUnit,
                                                    QString title, Decimal unitPrice,
                                                    std::optional<Decimal> initial = std::nullopt,
                                                    QString currency = {});

    // What OK would give now.
    std::optional<Decimal> quantity() const { return _quantity; }
    // What the dialog closed with.
    std::optional<Decimal> result() const { return _result; }
    UnitOfMesure unit() const { return _unit; }
    QList<UnitOfMesure> units() const { return _units; }
    void setUnit(UnitOfMesure unit);

  private:
    void refresh();
    void retranslate();
    void submit();

    UnitOfMesure _productUnit;
    Decimal _unitPrice;
    QString _currency;
    UnitOfMesure _unit;
    QList<UnitOfMesure> _units;
    std::optional<Decimal> _quantity;
    std::optional<Decimal> _result;

    ElidedLabel* _fieldLabel;
    QLineEdit* _field;
    QComboBox* _unitChoice = nullptr;
    ElidedLabel* _unitLabel = nullptr;
    ElidedLabel* _converted;
    ElidedLabel* _amount;
    ElidedLabel* _wholeOnly;
    ElidedLabel* _refused = nullptr;
    QPushButton* _ok = nullptr;
};

// The quantity typed in `text`, read in `typedUnit` and converted to `productUnit`: none when it
// is unreadable, zero or negative, not whole in `unit`, or too large to compute.
std::optional<Decimal> typedQuantity(const QString& text, UnitOfMesure typedUnit,
                                     UnitOfMesure productUnit);
// The amount with exactly two decimals.
QString twoDecimals(const Decimal& amount);

}  // namespace kordavel
