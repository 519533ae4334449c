/*
 * Collects an owner's capital injection or withdrawal in a modal form and records it through
 * OwnerCapital. The amount is typed in dinars, or as a foreign amount and a rate that are
 * converted to dinars. Edits end in refresh(), which redraws the dialog from its state, while
 * validate() runs only when the user saves. Three jobs run detached and report back through a
 * callback: reading the funds available for the chosen means, picking the date and recording the
 * movement. A successful recording closes the dialog as accepted; a failed one leaves it open with
 * the typed values and a message.
 */
#include "apps/core/financials/presentation/components/capital_movement_dialog.h"

#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "core/components/errors/error_text.h"
#include "core/components/seams/date_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/exchange_rate.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/treasury/owner_capital.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// The label starts hidden, so an error row shows nothing until showError() gives it a text; the
// name is its object name.
QLabel* fieldError(const QString& name, QWidget* parent) {
    QLabel* label = report::label({}, 12, QFont::Normal, name, parent);
    report::tint(label, AppColors::danger());
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Takes a translation key, not a finished text. An empty key clears the label and hides it again,
// which is how validate() removes an error once its field is corrected.
void showError(QLabel* label, const QString& key) {
    label->setText(key.isEmpty() ? QString() : translate(key));
    label->setVisible(!key.isEmpty());
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = report::label(text, 12, QFont::Normal, {}, parent);
    report::tint(label, AppColors::textSecondary());
    return label;
}

}  // namespace

// The foreign codes in the order the combo box offers them. The dinar is left out because the
// constructor adds it as a separate first entry. The list is a function-local static, so the
// returned reference stays valid after the call.
const QStringList& CapitalMovementDialog::currencies() {
    static const QStringList codes{"EUR", "USD", "CNY", "TRY", "GBP", "AED",
                                   "SAR", "CHF", "CAD", "TND", "MAD", "JPY"};
    return codes;
}

// Builds the whole form before anything reads it: refresh() touches both box widgets, the labels
// and the two buttons, so its first call has to stay at the end. The movement date starts at the
// clock's current local time, and the kind chooses the title, the description hint and the save
// button's text.
CapitalMovementDialog::CapitalMovementDialog(QWidget* parent, OwnerCapital& capital,
                                             DatePicker& dates, Clock& clock,
                                             CapitalMovementKind kind, Options options)
    : AppDialog(parent, trText(kind == CapitalMovementKind::injection
                                   ? QStringLiteral("wc.inject_title")
                                   : QStringLiteral("wc.withdraw_title"))),
      _capital(capital),
      _dates(dates),
      _kind(kind),
      _date(clock.now().toLocalTime()) {
    setObjectName(QStringLiteral("capital_movement_dialog"));
    const PaymentMode initial = options.initialMode.value_or(PaymentMode::cash);
    // Only cash, bank and check are offered below. Any other initial mode falls back to cash;
    // otherwise findData() would return -1 and the combo box would open with nothing selected
    // while _mode held a value the user cannot see.
    _mode =
        initial == PaymentMode::bank || initial == PaymentMode::check ? initial : PaymentMode::cash;
    // Created without a parent because the scroll area takes ownership of it in setWidget()
    // further down.
    auto* form = new QWidget;
    form->setFixedWidth(420);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const bool injection = kind == CapitalMovementKind::injection;

    column->addWidget(caption(translate(QStringLiteral("wc.description")), form));
    _description = new QLineEdit(form);
    _description->setObjectName(QStringLiteral("wc-description"));
    _description->setPlaceholderText(translate(injection
                                                   ? QStringLiteral("wc.description_hint_in")
                                                   : QStringLiteral("wc.description_hint_out")));
    _description->setAccessibleName(translate(QStringLiteral("wc.description")));
    column->addWidget(_description);
    _descriptionError = fieldError(QStringLiteral("wc-description-error"), form);
    column->addWidget(_descriptionError);

    auto* meansRow = new QGridLayout;
    meansRow->setHorizontalSpacing(12);
    meansRow->addWidget(caption(translate(QStringLiteral("wc.means")), form), 0, 0);
    meansRow->addWidget(caption(translate(QStringLiteral("pay.date")), form), 0, 1);
    _modes = new QComboBox(form);
    _modes->setObjectName(QStringLiteral("wc-mode"));
    _modes->setAccessibleName(translate(QStringLiteral("wc.means")));
    for (PaymentMode mode : {PaymentMode::cash, PaymentMode::bank, PaymentMode::check})
        _modes->addItem(label(mode), int(mode));
    _modes->setCurrentIndex(_modes->findData(int(_mode)));
    // activated fires for a user's choice, not for setCurrentIndex(), so preselecting the mode
    // starts no load. The item data holds the enum as an int and is cast back here; the funds are
    // then read again because they belong to one mode.
    connect(_modes, &QComboBox::activated, this, [this](int index) {
        _mode = PaymentMode(_modes->itemData(index).toInt());
        loadAvailable();
    });
    meansRow->addWidget(_modes, 1, 0);
    _dateButton = new QPushButton(form);
    _dateButton->setObjectName(QStringLiteral("wc-date"));
    _dateButton->setProperty("variant", "outlined");
    _dateButton->setAccessibleName(translate(QStringLiteral("pay.date")));
    connect(_dateButton, &QPushButton::clicked, this, &CapitalMovementDialog::pickDate);
    meansRow->addWidget(_dateButton, 1, 1);
    column->addLayout(meansRow);
    _availableText = caption({}, form);
    _availableText->setObjectName(QStringLiteral("wc-available"));
    _availableText->hide();
    column->addWidget(_availableText);

    column->addWidget(caption(translate(QStringLiteral("wc.currency")), form));
    _currencies = new QComboBox(form);
    _currencies->setObjectName(QStringLiteral("wc-currency"));
    _currencies->setAccessibleName(translate(QStringLiteral("wc.currency")));
    // The dinar entry carries an empty code, which the handler below turns into an empty
    // _currency. An unset _currency is what "paid in dinars" means throughout this class.
    _currencies->addItem(translate(QStringLiteral("fx.dinar")), QString());
    for (const QString& code : currencies()) _currencies->addItem(code, code);
    connect(_currencies, &QComboBox::activated, this, [this](int index) {
        const QString code = _currencies->itemData(index).toString();
        _currency = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        refresh();
    });
    column->addWidget(_currencies);

    _dinarBox = new QWidget(form);
    auto* dinar = new QVBoxLayout(_dinarBox);
    dinar->setContentsMargins(0, 0, 0, 0);
    dinar->setSpacing(2);
    dinar->addWidget(caption(
        translate(QStringLiteral("pay.amount")) + QStringLiteral(" (") + display::currency() + u')',
        _dinarBox));
    _amount = new QLineEdit(_dinarBox);
    _amount->setObjectName(QStringLiteral("wc-amount"));
    _amount->setAccessibleName(translate(QStringLiteral("pay.amount")));
    _amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (options.initialAmount) {
        // The field holds the plain form its parser reads, with two decimals.
        QString typed = options.initialAmount->round(2).toString();
        // Pads the text to two decimals: "1500" becomes "1500.00". For "12.5" the size is 4 and
        // the point is at index 2, so the difference of 2 adds one zero and gives "12.50", where
        // the difference is 3 and the loop ends. The point must be added first, since indexOf()
        // returns -1 without one.
        if (!typed.contains(u'.')) typed += QStringLiteral(".00");
        while (typed.size() - typed.indexOf(u'.') < 3) typed += u'0';
        _amount->setText(typed);
    }
    dinar->addWidget(_amount);
    _amountError = fieldError(QStringLiteral("wc-amount-error"), _dinarBox);
    dinar->addWidget(_amountError);
    column->addWidget(_dinarBox);

    _foreignBox = new QWidget(form);
    auto* foreign = new QGridLayout(_foreignBox);
    foreign->setContentsMargins(0, 0, 0, 0);
    foreign->setHorizontalSpacing(12);
    foreign->setVerticalSpacing(2);
    foreign->addWidget(caption(translate(QStringLiteral("pay.amount")), _foreignBox), 0, 0);
    _rateLabel = caption({}, _foreignBox);
    foreign->addWidget(_rateLabel, 0, 1);
    _foreignAmount = new QLineEdit(_foreignBox);
    _foreignAmount->setObjectName(QStringLiteral("wc-foreign-amount"));
    _foreignAmount->setAccessibleName(translate(QStringLiteral("pay.amount")));
    _rate = new QLineEdit(_foreignBox);
    _rate->setObjectName(QStringLiteral("wc-rate"));
    _rate->setAccessibleName(translate(QStringLiteral("fx.rate")));
    for (QLineEdit* field : {_foreignAmount, _rate})
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    foreign->addWidget(_foreignAmount, 1, 0);
    foreign->addWidget(_rate, 1, 1);
    _foreignError = fieldError(QStringLiteral("wc-foreign-amount-error"), _foreignBox);
    _rateError = fieldError(QStringLiteral("wc-rate-error"), _foreignBox);
    foreign->addWidget(_foreignError, 2, 0);
    foreign->addWidget(_rateError, 2, 1);
    _equivalent = report::label({}, 16, QFont::Bold, QStringLiteral("wc-equivalent"), _foreignBox);
    foreign->addWidget(_equivalent, 3, 0, 1, 2);
    QLabel* info = caption(translate(QStringLiteral("wc.fx_info_only")), _foreignBox);
    info->setWordWrap(true);
    foreign->addWidget(info, 4, 0, 1, 2);
    column->addWidget(_foreignBox);
    // Connected after the initial amount has been set, so that setText() cannot call refresh()
    // while the foreign fields and the buttons do not exist yet.
    for (QLineEdit* field : {_amount, _foreignAmount, _rate})
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });

    _error = report::label({}, 13, QFont::Normal, QStringLiteral("wc-error"), form);
    _error->setWordWrap(true);
    report::tint(_error, AppColors::danger());
    _error->hide();
    column->addWidget(_error);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    // The form is fixed at 420 wide, so this leaves 20 to spare beside it for a vertical scroll
    // bar.
    scroll->setMinimumWidth(440);
    setContent(scroll);
    _cancelButton =
        addButton(DialogButton{.objectName = QStringLiteral("wc-cancel"),
                               .label = trText(QStringLiteral("common.cancel")),
                               .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                               .isCancel = true});
    _saveButton = addButton(DialogButton{
        .objectName = QStringLiteral("wc-save"),
        .label = trText(injection ? QStringLiteral("wc.inject") : QStringLiteral("wc.withdraw")),
        .kind = DialogButton::Kind::filled,
        .onPressed = [this](AppDialog&) { save(); },
        .isDefault = true});
    refresh();
    loadAvailable();
    _description->setFocus();
}

// Opens the dialog without blocking and suspends until it closes. The result is true only for
// Accepted, which save() sets after a successful recording. The dialog deletes itself on closing,
// so only the returned code is used after the wait.
QCoro::Task<bool> CapitalMovementDialog::show(QWidget* parent, OwnerCapital& capital,
                                              DatePicker& dates, Clock& clock,
                                              CapitalMovementKind kind, Options options) {
    auto* dialog = new CapitalMovementDialog(parent, capital, dates, clock, kind, options);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await closed(dialog);
    co_return result == QDialog::Accepted;
}

// The amount in dinars, whichever way it was entered, or nothing while a needed field does not
// parse. refresh() uses it for the live equivalent and save() for the recorded amount, so both
// come from the same calculation. The rate is dinars for one foreign unit, as its label says: 100
// at a rate of 150 stands for 15000 dinars.
std::optional<Decimal> CapitalMovementDialog::dinars() const {
    if (!_currency) return ExchangeRate::parsePositive(_amount->text());
    const std::optional<Decimal> amount = ExchangeRate::parsePositive(_foreignAmount->text());
    const std::optional<Decimal> rate = ExchangeRate::parsePositive(_rate->text());
    if (!amount || !rate) return std::nullopt;
    return ExchangeRate::toDinar(*amount, *rate);
}

// Redraws everything that depends on the state and changes none of it, so it can be called after
// any edit. Exactly one of the two amount boxes is visible; the hidden one keeps its text, so
// switching currency back and forth loses nothing.
void CapitalMovementDialog::refresh() {
    _dateButton->setText(fin::date(_date));
    _dinarBox->setVisible(!_currency);
    _foreignBox->setVisible(_currency.has_value());
    if (_currency) {
        _foreignAmount->setPlaceholderText(*_currency);
        _rateLabel->setText(QStringLiteral("1 ") + *_currency + QStringLiteral(" = (") +
                            display::currency() + u')');
        const std::optional<Decimal> total = dinars();
        // While the amount or the rate is missing or invalid, a dash stands in for the figure
        // instead of an error, since the user may still be typing.
        _equivalent->setText(
            QStringLiteral("= ") +
            (total ? display::money(*total) : QStringLiteral("— ") + display::currency()));
    }
    // The funds line stays hidden until a load has succeeded. The test is on the optional, not on
    // the figure, so available funds of zero are shown.
    if (_available) {
        _availableText->setText(
            translate(QStringLiteral("wc.available"),
                      {{"mode", label(_mode)}, {"amount", display::money(*_available)}}));
        _availableText->show();
    }
    _saveButton->setEnabled(!_saving);
    _cancelButton->setEnabled(!_saving);
}

// Each call takes a new generation number, and a reply counts only if its number is still the
// latest. If the user goes from cash to bank quickly, the cash reply carries 1 while the counter
// stands at 2 and is dropped, even when it arrives last. A failed read is ignored here, as the
// figure is only informative and does not hold up saving.
void CapitalMovementDialog::loadAvailable() {
    const int generation = ++_availableGeneration;
    startDetached(this, _capital.service().available(_mode), QStringLiteral("Available funds"),
                  [this, generation](Outcome<Decimal> outcome) {
                      if (generation != _availableGeneration || !outcome.ok()) return;
                      _available = outcome.value();
                      refresh();
                  });
}

// Offers dates from 1 January 2000 to 1 January 2100, starting at the current choice. The task
// holds the dialog through a QPointer, which reads as null once the dialog is destroyed, and
// reaches the picker by its own reference instead of through the dialog.
void CapitalMovementDialog::pickDate() {
    QPointer<CapitalMovementDialog> self(this);
    DatePicker& dates = _dates;
    const QDate initial = _date.date();
    startDetached(
        this,
        [&dates, self, initial]() -> QCoro::Task<std::optional<QDate>> {
            co_return co_await dates.pickDate(self.data(), translate(QStringLiteral("pay.date")),
                                              initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
        },
        QStringLiteral("Movement date"),
        [this](Outcome<std::optional<QDate>> outcome) {
            // Two levels to check: the outcome may have failed, or it may have succeeded with no
            // date chosen. Either way the earlier date stays.
            if (!outcome.ok() || !outcome.value()) return;
            // Only the day changes. The time of day and the time spec taken when the dialog opened
            // are kept, so a movement opened at 14:30 and moved to another day is still dated
            // 14:30.
            _date = QDateTime(*outcome.value(), _date.time(), _date.timeSpec());
            refresh();
        });
}

// Checks every visible field without stopping at the first failure, so the user sees all the
// errors at once. Runs on saving only, which keeps errors from appearing during typing.
bool CapitalMovementDialog::validate() {
    bool ok = true;
    const auto positive = [&ok](QLineEdit* field, QLabel* error) {
        const bool valid = ExchangeRate::parsePositive(field->text()).has_value();
        showError(error, valid ? QString() : QStringLiteral("pay.amount_invalid"));
        ok = ok && valid;
    };
    // A description made of spaces alone counts as missing.
    const bool described = !_description->text().trimmed().isEmpty();
    showError(_descriptionError, described ? QString() : QStringLiteral("wc.description_required"));
    ok = described;
    if (_currency) {
        // Errors of the box that is now hidden are cleared, so an old message does not reappear
        // when the user switches currency back.
        showError(_amountError, {});
        positive(_foreignAmount, _foreignError);
        positive(_rate, _rateError);
    } else {
        showError(_foreignError, {});
        showError(_rateError, {});
        positive(_amount, _amountError);
    }
    return ok;
}

// Records the movement at most once at a time: _saving turns away a second call while the first is
// running, and refresh() disables both buttons for that period. The flag has to be set before
// refresh() for the buttons to follow it.
void CapitalMovementDialog::save() {
    if (_saving || !validate()) return;
    const std::optional<Decimal> amount = dinars();
    // Guards the dereference below, as dinars() returns an optional even after the fields have
    // passed validate().
    if (!amount) return;
    _saving = true;
    _error->hide();
    refresh();
    CapitalMovementRequest request{.amount = *amount,
                                   .date = _date,
                                   .description = _description->text(),
                                   .kind = _kind,
                                   .mode = _mode};
    // The request's amount is already in dinars. The currency, the foreign amount and the rate go
    // along only for a foreign entry and stay unset for one in dinars.
    if (_currency) {
        request.foreignCurrency = _currency;
        request.foreignAmount = ExchangeRate::parsePositive(_foreignAmount->text());
        request.exchangeRate = ExchangeRate::parsePositive(_rate->text());
    }
    // The task captures the service reference and its own copy of the request, so it does not read
    // the form's fields while it runs.
    OwnerCapital& capital = _capital;
    startDetached(
        this, [&capital, request]() { return capital.record(request); },
        QStringLiteral("Owner movement"),
        [this](Outcome<qint64> outcome) {
            // Cleared before the outcome is looked at, so that after a failure the closing
            // refresh() enables the buttons again and the user can retry.
            _saving = false;
            if (outcome.ok()) return finish(QDialog::Accepted);
            try {
                // The failure arrives as a stored exception, and rethrowing it is the way to
                // recover its type. Insufficient funds get their own message with the amount that
                // is available; anything else goes through errorText(). The specific handler must
                // stay ahead of the catch-all.
                std::rethrow_exception(outcome.failure());
            } catch (const InsufficientFundsException& refused) {
                _error->setText(translate(QStringLiteral("wc.insufficient"),
                                          {{"amount", display::money(refused.available())}}));
            } catch (...) {
                _error->setText(translate(
                    QStringLiteral("common.error"),
                    {{"error", errorText(outcome.failure(), QStringLiteral("Owner movement"))}}));
            }
            _error->show();
            refresh();
        });
}

}  // namespace kordavel
