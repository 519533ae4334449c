/*
 * Lets a purchase carry a foreign currency and its rate, and asks for currency codes and foreign
 * prices in small dialogs. The widget keeps no copy of the currency or rate: user input goes to
 * the OrderProvider through setForeignCurrency, and its changed signal brings the new state back
 * through sync, which redraws the fields. The two dialog functions are coroutines that suspend
 * until their dialog closes and give none when it is dismissed.
 */
#include "apps/core/sales_editor/purchase_currency.h"

#include "apps/core/sales_editor/info_card.h"
#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/fields/bounded_number.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/exchange_rate.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kordavel {

namespace {
// Item data that marks the entry opening the code dialog. It cannot be mistaken for a code from
// that dialog, which has exactly three letters.
const QString kOther = QStringLiteral("__other__");
}

// A currency outside the fixed list is added at the end, so that sync can find and select it. With
// SEK stored, it becomes the thirteenth code; EUR adds nothing.
QStringList offeredCurrencies(const std::optional<QString>& current) {
    QStringList codes{"EUR", "USD", "CNY", "TRY", "GBP", "AED",
                      "SAR", "CHF", "CAD", "TND", "MAD", "JPY"};
    if (current && !codes.contains(*current)) codes.append(*current);
    return codes;
}

PurchaseCurrencyHelper::PurchaseCurrencyHelper(OrderProvider& editor, bool editable,
                                               QWidget* parent)
    : QWidget(parent), _editor(editor), _editable(editable) {
    setObjectName(QStringLiteral("purchase-currency"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _title = new PlainLabel(this);
    column->addWidget(_title);
    auto* row = new QHBoxLayout();
    _currency = new QComboBox(this);
    _currency->setObjectName(QStringLiteral("fx-currency"));
    _currency->setEnabled(editable);
    row->addWidget(_currency);
    _one = new PlainLabel(this);
    row->addWidget(_one);
    _rate = new QLineEdit(this);
    _rate->setObjectName(QStringLiteral("fx-rate"));
    _rate->setEnabled(editable);
    _rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    boundNumberField(_rate, NumberBound::money);
    row->addWidget(_rate);
    row->addWidget(new PlainLabel(display::currency(), this));
    row->addStretch();
    column->addLayout(row);
    _total = new PlainLabel(this);
    _total->setObjectName(QStringLiteral("fx-total"));
    column->addWidget(_total);
    _note = new PlainLabel(this);
    _note->setObjectName(QStringLiteral("fx-note"));
    _note->setWordWrap(true);
    column->addWidget(_note);
    // activated fires only for a choice by the user, so the clearing and selecting done in sync
    // does not come back into pick.
    connect(_currency, &QComboBox::activated, this, &PurchaseCurrencyHelper::pick);
    // textEdited ignores text set by the program, so sync can fill the field without writing to
    // the editor again. Currency and rate are stored together, hence the current code is passed
    // along; text that is not a positive rate stores none.
    connect(_rate, &QLineEdit::textEdited, this, [this](const QString& text) {
        _editor.setForeignCurrency(_editor.state().foreignCurrency(),
                                   ExchangeRate::parsePositive(text));
    });
    connect(&editor, &OrderProvider::changed, this, &PurchaseCurrencyHelper::sync);
    // Comes last because it fills the widgets created above and ends in sync, which touches nearly
    // all of them.
    retranslate();
}

void PurchaseCurrencyHelper::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void PurchaseCurrencyHelper::retranslate() {
    _title->setText(translate(QStringLiteral("fx.title")));
    _currency->setAccessibleName(_title->text());
    _rate->setPlaceholderText(translate(QStringLiteral("fx.rate")));
    _rate->setAccessibleName(_rate->placeholderText());
    // The entries of the box, the total and the note are translated in sync, so a change of
    // language has to pass through it too.
    sync();
}

// Redraws the widget from the editor's state. It runs after each change the editor signals, after
// a change of language, and when the code dialog brings no code.
void PurchaseCurrencyHelper::sync() {
    const OrderState& s = _editor.state();
    const std::optional<QString>& code = s.foreignCurrency();
    // Rebuilt on each pass because the list depends on the stored currency. The dinar entry is
    // first, so index 0 stands for no foreign currency.
    _currency->clear();
    _currency->addItem(translate(QStringLiteral("fx.dinar")), QString());
    for (const QString& c : offeredCurrencies(code)) _currency->addItem(c, c);
    _currency->addItem(translate(QStringLiteral("fx.other")), kOther);
    _currency->setCurrentIndex(code ? _currency->findData(*code) : 0);
    // While the user is typing, the field is left alone: setText would replace the unfinished text
    // and move the cursor. Otherwise it is rewritten only when it reads as something other than
    // the stored rate.
    if (!_rate->hasFocus() && ExchangeRate::parsePositive(_rate->text()) != s.exchangeRate())
        _rate->setText(s.exchangeRate() ? s.exchangeRate()->toString() : QString());
    _one->setText(code ? QStringLiteral("1 %1 =").arg(*code) : QString());
    _one->setVisible(code.has_value());
    _rate->setVisible(code.has_value());
    // A document without a total counts as zero. The line below is shown only when there is both a
    // currency and a converted amount.
    const std::optional<Decimal> converted =
        ExchangeRate::fromDinar(s.totalAmount().value_or(Decimal()), s.exchangeRate());
    _total->setVisible(code && converted);
    if (code && converted)
        _total->setText(translate(QStringLiteral("fx.total"),
                                  {{QStringLiteral("amount"), editorMoney(*converted)},
                                   {QStringLiteral("currency"), *code}}));
    _note->setVisible(code.has_value());
    // Asks for the rate until one is stored, then switches to the information text.
    _note->setText(translate(s.exchangeRate() ? QStringLiteral("fx.info_only")
                                              : QStringLiteral("fx.enter_rate")));
}

// Handles three kinds of entry: the one that asks for a code, the dinar with its empty data, and a
// listed currency.
void PurchaseCurrencyHelper::pick(int index) {
    const QString chosen = _currency->itemData(index).toString();
    if (chosen == kOther) {
        QPointer<PurchaseCurrencyHelper> self(this);
        startDetached(this, askCurrencyCode(this), QStringLiteral("Asking a currency code"),
                      [this](Outcome<std::optional<QString>> outcome) {
                          // The box still stands on the entry just clicked while the editor's
                          // state has not changed, so no signal would correct it; sync selects the
                          // stored currency again.
                          if (!outcome.ok() || !outcome.value()) {
                              sync();
                              return;
                          }
                          _editor.setForeignCurrency(*outcome.value(),
                                                     ExchangeRate::parsePositive(_rate->text()));
                      });
        return;
    }
    if (chosen.isEmpty()) {
        // Emptied here because sync leaves the field alone while it has focus, and a later pick
        // reads the rate from this text.
        _rate->clear();
        _editor.setForeignCurrency(std::nullopt, std::nullopt);
        return;
    }
    // The rate in the field goes along with the new currency: with 150 typed under EUR, choosing
    // USD stores USD at 150 until the rate is edited.
    _editor.setForeignCurrency(chosen, ExchangeRate::parsePositive(_rate->text()));
}

QCoro::Task<std::optional<QString>> askCurrencyCode(QWidget* context) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("fx.other_currency")));
    dialog->setObjectName(QStringLiteral("fx-code-dialog"));
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new PlainLabel(translate(QStringLiteral("fx.iso_code")), content));
    auto* code = new QLineEdit(content);
    code->setObjectName(QStringLiteral("fx-code"));
    code->setAccessibleName(translate(QStringLiteral("fx.iso_code")));
    code->setPlaceholderText(QStringLiteral("EUR"));
    code->setMaxLength(3);
    // The pattern also matches empty text, so the field can be cleared; the length is capped
    // separately by setMaxLength.
    code->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), code));
    // setText does not emit textEdited, so this handler does not call itself. Text already in
    // capitals is left untouched, which keeps the cursor where it is.
    QObject::connect(code, &QLineEdit::textEdited, code, [code](const QString& text) {
        if (text != text.toUpper()) code->setText(text.toUpper());
    });
    column->addWidget(code);
    dialog->setContent(content);
    dialog->addButton({.objectName = QStringLiteral("fx-code-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("fx-code-ok"),
                       .label = trText(QStringLiteral("common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    dialog->open();
    code->setFocus();
    QPointer<QLineEdit> field(code);
    const int result = co_await closed(dialog);
    std::optional<QString> answer;
    if (result == QDialog::Accepted && field) {
        const QString text = field->text().trimmed().toUpper();
        // The confirm button closes the dialog without checking the length, so it is checked here:
        // USD is returned, while US gives none, just like a cancel.
        if (text.size() == 3) answer = text;
    }
    dialog->deleteLater();
    co_return answer;
}

// Takes a unit price in the foreign currency and returns it converted to dinars at the given rate.
// The typed foreign amount itself is not returned.
QCoro::Task<std::optional<Decimal>> askForeignPrice(QWidget* context, QString currency,
                                                    Decimal rate) {
    auto* dialog =
        new AppDialog(context, plainText(translate(QStringLiteral("fx.price_in"),
                                                   {{QStringLiteral("currency"), currency}})));
    dialog->setObjectName(QStringLiteral("fx-price-dialog"));
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new PlainLabel(translate(QStringLiteral("table.unit_price")), content));
    auto* row = new QHBoxLayout();
    auto* price = new QLineEdit(content);
    price->setObjectName(QStringLiteral("fx-price"));
    price->setAccessibleName(translate(QStringLiteral("table.unit_price")));
    boundNumberField(price, NumberBound::money);
    row->addWidget(price, 1);
    row->addWidget(new PlainLabel(currency, content));
    column->addLayout(row);
    column->addWidget(
        new PlainLabel(QStringLiteral("1 %1 = %2").arg(currency, display::money(rate)), content));
    auto* preview = new PlainLabel(QStringLiteral("= — ") + display::currency(), content);
    preview->setObjectName(QStringLiteral("fx-preview"));
    column->addWidget(preview);
    dialog->setContent(content);
    dialog->addButton({.objectName = QStringLiteral("fx-price-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    QPushButton* apply =
        dialog->addButton({.objectName = QStringLiteral("fx-apply"),
                           .label = trText(QStringLiteral("fx.apply")),
                           .kind = DialogButton::Kind::filled,
                           .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                           .isDefault = true});
    // Nothing is typed yet; the handler below enables the button once the text reads as a positive
    // price.
    apply->setEnabled(false);
    // Holds the latest converted price. It is shared between the handler that fills it and the
    // coroutine, which reads it after the dialog has closed.
    auto dinars = std::make_shared<std::optional<Decimal>>();
    QObject::connect(price, &QLineEdit::textEdited, preview, [=](const QString& text) {
        const std::optional<Decimal> typed = ExchangeRate::parsePositive(text);
        *dinars =
            typed ? std::optional<Decimal>(ExchangeRate::toDinar(*typed, rate)) : std::nullopt;
        preview->setText(*dinars ? QStringLiteral("= %1").arg(display::money(**dinars))
                                 : QStringLiteral("= — ") + display::currency());
        // Follows each edit in both directions: clearing the field or typing zero resets the price
        // and disables the button again.
        apply->setEnabled(dinars->has_value());
    });
    dialog->open();
    price->setFocus();
    const int result = co_await closed(dialog);
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    // Returns the same value the preview showed, without reading the field again.
    co_return *dinars;
}

}  // namespace kordavel
