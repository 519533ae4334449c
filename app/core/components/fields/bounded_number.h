#pragma once

#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

namespace kordavel {

// The numbers a field takes, as the stored bounds allow them: money 15 whole digits, quantities
// 12, a percentage 3. Blanks, a sign and the other characters are left to the field's own rule.
enum class NumberBound { money, quantity, percent };

int wholeDigitsOf(NumberBound bound);

// Refuses a text with more whole digits than the bound, or more decimals than a stored value
// keeps, then asks the inner validator (none: any other text). A key or a paste that it refuses
// leaves the field as it was; QLineEdit then emits inputRejected.
class BoundedNumberValidator : public QValidator {
    Q_OBJECT

  public:
    static constexpr int kPlaces = 6;

    BoundedNumberValidator(NumberBound bound, QValidator* inner, QObject* parent);
    State validate(QString& input, int& position) const override;
    // Why a text is refused, in the user's language; empty when it is within the bound.
    QString problem(const QString& text) const;
    // Why the last text was refused by the bound; empty when the inner rule refused it.
    const QString& lastRefusal() const { return _lastRefusal; }

  private:
    NumberBound _bound;
    QValidator* _inner;
    mutable QString _lastRefusal;
};

// Bounds the field: keeps its validator as the inner rule, and tells a refused key or paste
// through `refused` (the field's error; an error snack bar when none).
void boundNumberField(QLineEdit* field, NumberBound bound,
                      std::function<void(const QString& message)> refused = {});

}  // namespace kordavel
