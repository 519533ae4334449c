/*
 * Asks for a quantity in a dialog and hands it back in the product's own unit. Changes of the
 * text, the unit or the language end in refresh(), which reads the field afresh, stores the result
 * in _quantity and derives from it the messages, the price line and whether OK is enabled.
 * submit() copies _quantity to _result just before closing, and show() passes it to the awaiting
 * caller.
 */
#include "core/components/quantity/quantity_entry_dialog.h"

#include "core/components/basics/text_views.h"
#include "core/components/fields/bounded_number.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/amount_bounds.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace kordavel {

// Reads the text as a number of typedUnit and converts it to productUnit. Nothing comes back for
// text that is no number, for zero or less, for a fraction of a whole unit (2.5 in
// UnitOfMesure::unit) or when the conversion throws, so callers have one case to handle.
std::optional<Decimal> typedQuantity(const QString& text, UnitOfMesure typedUnit,
                                     UnitOfMesure productUnit) {
    try {
        const std::optional<Decimal> number = parseQuantity(text);
        if (!number || number->sign() <= 0) return std::nullopt;
        if (typedUnit == UnitOfMesure::unit && number->scale() > 0) return std::nullopt;
        return convertUnitOfMesure(*number, typedUnit, productUnit);
    } catch (const std::exception&) {
        // A number beyond what the arithmetic holds is no quantity either.
        return std::nullopt;
    }
}

// Rounds, then pads with zeros to two places: 3 becomes "3.00", and 2.5 has one digit after the
// point and gets one more, "2.50".
QString twoDecimals(const Decimal& amount) {
    QString text = amount.round(2).toString();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0) return text + QStringLiteral(".00");
    while (text.size() - point - 1 < 2) text += u'0';
    return text;
}

// Builds the widgets without their translated texts, then connects the field and lets
// retranslate() fill them in. The unit starts as the product's own, which is also the unit the
// initial quantity is read in.
QuantityEntryDialog::QuantityEntryDialog(QWidget* parent, QString title, UnitOfMesure productUnit,
                                         std::optional<Decimal> initial, Decimal unitPrice,
                                         QString currency)
    : AppDialog(parent, plainText(std::move(title)), true),
      _productUnit(productUnit),
      _unitPrice(std::move(unitPrice)),
      _currency(std::move(currency)),
      _unit(productUnit),
      _units(compatibleUnitsFor(productUnit)) {
    setObjectName(QStringLiteral("quantity_dialog"));
    auto* content = new QWidget;
    content->setFixedWidth(340);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    _fieldLabel = new ElidedLabel;
    _fieldLabel->setObjectName(QStringLiteral("quantity_field_label"));
    _fieldLabel->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_fieldLabel, 12);
    column->addWidget(_fieldLabel);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("quantity_field"));
    AppFonts::apply(_field, 22, QFont::Bold);
    // The validator limits the characters only; whether they form a quantity is settled by
    // typedQuantity().
    _field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(productUnit == UnitOfMesure::unit ? QStringLiteral("[0-9]*")
                                                             : QStringLiteral("[0-9.,]*")),
        _field));
    _field->setInputMethodHints(productUnit == UnitOfMesure::unit ? Qt::ImhDigitsOnly
                                                                  : Qt::ImhFormattedNumbersOnly);
    row->addWidget(_field, 1);
    // Two or more compatible units give a chooser; a single one is shown as a fixed label, except
    // for plain units, which need no label.
    if (_units.size() >= 2) {
        _unitChoice = new QComboBox;
        _unitChoice->setObjectName(QStringLiteral("quantity_unit"));
        AppFonts::apply(_unitChoice, 16);
        // Filled before the signal is connected: adding the first item changes the current index,
        // and setUnit() would then reach refresh() while the labels below don't exist yet. The
        // item data carries the unit, and retranslate() sets the text.
        for (UnitOfMesure unit : _units) _unitChoice->addItem(QString(), int(unit));
        connect(_unitChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0) setUnit(UnitOfMesure(_unitChoice->itemData(index).toInt()));
        });
        row->addWidget(_unitChoice);
    } else if (productUnit != UnitOfMesure::unit) {
        _unitLabel = new ElidedLabel;
        _unitLabel->setObjectName(QStringLiteral("quantity_unit_label"));
        AppFonts::apply(_unitLabel, 16, QFont::DemiBold);
        row->addWidget(_unitLabel);
    }
    column->addLayout(row);

    _converted = new ElidedLabel;
    _converted->setObjectName(QStringLiteral("quantity_converted"));
    _converted->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(_converted);
    _amount = new ElidedLabel;
    _amount->setObjectName(QStringLiteral("quantity_amount"));
    AppFonts::apply(_amount, 14, QFont::DemiBold);
    column->addWidget(_amount);
    _wholeOnly = new ElidedLabel;
    _wholeOnly->setObjectName(QStringLiteral("quantity_whole_only"));
    _wholeOnly->setMaxLines(0);
    _wholeOnly->setColour([] { return AppColors::danger(); });
    column->addWidget(_wholeOnly);
    _refused = new ElidedLabel;
    _refused->setObjectName(QStringLiteral("quantity_refused"));
    _refused->setMaxLines(0);
    _refused->setColour([] { return AppColors::danger(); });
    _refused->hide();
    column->addWidget(_refused);
    // As many digits as a stored quantity holds; a longer key or paste is refused and says so.
    boundNumberField(_field, NumberBound::quantity, [this](const QString& message) {
        // Stays visible until the next refresh(), which hides it first.
        _refused->setText(message);
        _refused->show();
    });
    setContent(content);

    addButton(DialogButton{.objectName = QStringLiteral("quantity_cancel"),
                           .label = trText(QStringLiteral("common.cancel")),
                           .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                           .isCancel = true});
    _ok = addButton(DialogButton{.objectName = QStringLiteral("quantity_ok"),
                                 .label = trText(QStringLiteral("common.ok")),
                                 .kind = DialogButton::Kind::filled,
                                 .onPressed = [this](AppDialog&) { submit(); },
                                 .isDefault = true});

    // Set before textChanged is connected; the refresh at the end of retranslate() takes the
    // starting text into account. A missing, zero or negative initial quantity leaves the field
    // empty.
    if (initial && initial->sign() > 0) _field->setText(formatQuantity(*initial));
    connect(_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    followLanguage(this, [this] { retranslate(); });
    // Gives the labels their first texts and, through refresh(), sets the first state of OK.
    retranslate();
    _field->setFocus();
}

// A unit outside the compatible ones is ignored, so refresh() converts only between units offered
// for this product.
void QuantityEntryDialog::setUnit(UnitOfMesure unit) {
    if (!_units.contains(unit)) return;
    _unit = unit;
    if (_unitChoice) {
        const int index = _unitChoice->findData(int(unit));
        // Changing the index calls setUnit() again through the signal; that inner call finds the
        // index equal and goes no deeper. _unit is already set by then, so both calls refresh with
        // the same unit.
        if (index != _unitChoice->currentIndex()) _unitChoice->setCurrentIndex(index);
    }
    // The typed number stays as it is and is read in the new unit.
    refresh();
}

void QuantityEntryDialog::retranslate() {
    _fieldLabel->setText(translate(QStringLiteral("quantity.label")));
    _field->setAccessibleName(_fieldLabel->text());
    if (_unitChoice) {
        // Only the item texts change; the units in the item data and the current choice stay as
        // they are.
        for (int i = 0; i < _unitChoice->count(); ++i)
            _unitChoice->setItemText(i, label(UnitOfMesure(_unitChoice->itemData(i).toInt())));
        _unitChoice->setAccessibleName(translate(QStringLiteral("quantity.unit")));
    }
    if (_unitLabel) _unitLabel->setText(label(_productUnit));
    _wholeOnly->setText(translate(QStringLiteral("quantity.whole_only")));
    // The converted amount, the price and the size error are worded in refresh(), so they need it
    // to follow a change of language.
    refresh();
}

// Works out everything anew from the text and the unit, so it can be called at any time and in any
// order with other changes. _quantity is in the product's unit, whatever unit was typed.
void QuantityEntryDialog::refresh() {
    _quantity = typedQuantity(_field->text(), _unit, _productUnit);
    // The converted line appears only when another unit is chosen; in the product's own unit it
    // would repeat the typed number.
    _converted->setVisible(_quantity && _unit != _productUnit);
    if (_quantity && _unit != _productUnit)
        _converted->setText(QStringLiteral("= ") + quantityLabel(*_quantity, _productUnit));
    _refused->hide();
    // Read in another unit, a quantity may pass the stored bound; so may its price.
    bool costWithin = true;
    if (_quantity) {
        try {
            // The check is on the converted quantity, since a number that fits the field can grow
            // when converted. The product with the price may itself throw when it is too large,
            // which counts as beyond the bound.
            costWithin = bounds::isQuantity(*_quantity) && bounds::isMoney(*_quantity * _unitPrice);
        } catch (const std::exception&) {
            costWithin = false;
        }
    }
    if (!costWithin) {
        _refused->setText(
            translate(QStringLiteral("error.number_too_large"),
                      {{QStringLiteral("digits"), QString::number(bounds::kQuantityDigits)}}));
        _refused->show();
    }
    _amount->setVisible(_quantity.has_value() && costWithin);
    if (_quantity && costWithin) {
        // One value, so that an Arabic line, which isolates it, keeps "240,00 DA" in order.
        QString figure;
        try {
            figure = display::money(*_quantity * _unitPrice, _currency);
        } catch (const std::exception&) {
            // Trimmed so that an empty currency leaves the dash without a space after it.
            figure = (QStringLiteral("—") + u' ' + _currency).trimmed();
        }
        _amount->setText(
            translate(QStringLiteral("quantity.costs"), {{QStringLiteral("amount"), figure}}));
    }
    // An empty field is not reported as a mistake; it merely leaves OK disabled.
    _wholeOnly->setVisible(_unit == UnitOfMesure::unit && !_field->text().isEmpty() && !_quantity);
    if (_ok) _ok->setEnabled(_quantity.has_value() && costWithin);
}

// Both conditions are needed: a quantity can be valid while its price is too large, and then
// _quantity is set but OK is disabled.
void QuantityEntryDialog::submit() {
    if (!_quantity || (_ok && !_ok->isEnabled())) return;
    // Stored before finish(), because show() reads the result when finished is emitted.
    _result = _quantity;
    finish(QDialog::Accepted);
}

// Opens the dialog without blocking and resumes when it has closed. Cancelling leaves the result
// empty, since only submit() fills it.
QCoro::Task<std::optional<Decimal>> QuantityEntryDialog::show(QWidget* context,
                                                              UnitOfMesure productUnit,
                                                              QString title, Decimal unitPrice,
                                                              std::optional<Decimal> initial,
                                                              QString currency) {
    auto* dialog =
        new QuantityEntryDialog(context, std::move(title), productUnit, std::move(initial),
                                std::move(unitPrice), std::move(currency));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so it may be gone when the coroutine resumes. The
    // handler copies the result while the dialog still exists, into a value that it and the
    // coroutine own together.
    auto result = std::make_shared<std::optional<Decimal>>();
    connect(dialog, &QDialog::finished, dialog, [dialog, result] { *result = dialog->result(); });
    dialog->open();
    co_await closed(dialog);
    std::optional<Decimal> quantity = *result;
    co_return quantity;
}

}  // namespace kordavel
