#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kordavel {

// The weight of one unit of sale, typed in grams or kilograms and always reported in kilograms.
// A product sold in a weight unit has no input: its weight follows the quantity.
class ProductWeightField : public QWidget {
    Q_OBJECT
  public:
    using Changed = std::function<void(std::optional<Decimal> kilograms)>;

    ProductWeightField(std::optional<UnitOfMesure> unit, std::optional<Decimal> kilograms,
                       Changed onChanged, QWidget* parent = nullptr);

    bool grams() const { return _grams; }
    QLineEdit* input() const { return _text; }
    // The weight the text gives in kilograms; none for no text, unreadable text or 0 and below.
    std::optional<Decimal> kg() const;
    // A weight in kilograms as the current mode writes it.
    QString display(const std::optional<Decimal>& kilograms) const;
    void setGrams(bool grams);

  private:
    void retranslate();
    UnitOfMesure _unit;
    bool _grams = true;
    Changed _onChanged;
    QLineEdit* _text = nullptr;
    QLabel* _explanation = nullptr;
    QLabel* _name = nullptr;
    QLabel* _hint = nullptr;
    QPushButton* _g = nullptr;
    QPushButton* _kg = nullptr;
};

}  // namespace kordavel
