#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/cash_enums.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kordavel {

class Clock;
class DatePicker;
class OwnerCapital;

// What the caller may fill in beforehand (the payment dialog: the amount and the means).
struct CapitalMovementOptions {
    std::optional<Decimal> initialAmount{};
    std::optional<PaymentMode> initialMode{};
};

// The owner's injection or withdrawal: a description, the means and date, the amount in dinars
// or in a foreign currency with its rate (only the dinars are posted). Validation runs on save;
// a refusal of the service stays in red under the form with everything typed.
class CapitalMovementDialog : public AppDialog {
    Q_OBJECT
  public:
    using Options = CapitalMovementOptions;
    CapitalMovementDialog(QWidget* parent, OwnerCapital& capital, DatePicker& dates, Clock& clock,
                          CapitalMovementKind kind, Options options = {});

    // Shows the dialog modally: true when a movement was recorded.
    static QCoro::Task<bool> show(QWidget* parent, OwnerCapital& capital, DatePicker& dates,
                                  Clock& clock, CapitalMovementKind kind, Options options = {});

    // The twelve currencies offered beside the dinar, in their order.
    static const QStringList& currencies();
    PaymentMode mode() const { return _mode; }
    std::optional<QString> currency() const { return _currency; }
    // The dinars to post: the typed amount, or the foreign amount times the rate rounded to two
    // decimals; none while it cannot be read.
    std::optional<Decimal> dinars() const;

  private:
    void loadAvailable();
    void save();
    bool validate();
    void refresh();
    void pickDate();

    OwnerCapital& _capital;
    DatePicker& _dates;
    CapitalMovementKind _kind;
    PaymentMode _mode = PaymentMode::cash;
    QDateTime _date;
    std::optional<QString> _currency;
    std::optional<Decimal> _available;
    bool _saving = false;
    int _availableGeneration = 0;

    QLineEdit* _description;
    QLabel* _descriptionError;
    QComboBox* _modes;
    QPushButton* _dateButton;
    QLabel* _availableText;
    QComboBox* _currencies;
    QWidget* _dinarBox;
    QLineEdit* _amount;
    QLabel* _amountError;
    QWidget* _foreignBox;
    QLineEdit* _foreignAmount;
    QLabel* _foreignError;
    QLineEdit* _rate;
    QLabel* _rateLabel;
    QLabel* _rateError;
    QLabel* _equivalent;
    QLabel* _error;
    QPushButton* _saveButton;
    QPushButton* _cancelButton;
};

}  // namespace kordavel
