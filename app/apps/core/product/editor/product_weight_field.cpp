/*
 * Edits the weight of one unit of sale through a text field with a g and a kg button, or shows an
 * explanation when the unit itself gives the weight. The constructor settles on one form and
 * creates the widgets of that form alone, so kg(), setGrams() and retranslate() test a pointer
 * before they touch the rest. The typed text is the sole store of the weight: kg() parses it under
 * the current mode, display() writes kilograms back in that mode, and a mode switch goes through
 * both.
 */
#include "apps/core/product/editor/product_weight_field.h"
#include "apps/core/product/editor/editor_fields.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Inner spaces are dropped as well as outer ones and a comma counts as the decimal point, so "1
// 250,5" is parsed as 1250.5.
std::optional<Decimal> parseQuantity(const QString& text) {
    QString plain = text.trimmed();
    plain.remove(QRegularExpression(QStringLiteral("\\s")));
    plain.replace(u',', u'.');
    return Decimal::tryParse(plain);
}

QString unitLabel(UnitOfMesure unit) {
    return translate(QStringLiteral("enum.unit.") + enumName(unit));
}

}  // namespace

ProductWeightField::ProductWeightField(std::optional<UnitOfMesure> unit,
                                       std::optional<Decimal> kilograms, Changed onChanged,
                                       QWidget* parent)
    : QWidget(parent), _unit(unit.value_or(UnitOfMesure::unit)), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("product_weight_field"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (ProductWeight::fromUnit(_unit)) {
        _explanation = new PlainLabel(this);
        _explanation->setObjectName(QStringLiteral("product_weight_from_unit"));
        _explanation->setWordWrap(true);
        row->addWidget(_explanation, 1);
        followLanguage(this, [this] { retranslate(); });
        retranslate();
        return;
    }
    // The mode must be set before display() fills the field below: 0.25 kg opens in grams as 250,
    // 1.5 kg stays in kilograms. No weight opens in grams.
    _grams = !kilograms || *kilograms < Decimal(1);
    auto* column = new QVBoxLayout;
    _text = new QLineEdit(this);
    _text->setObjectName(QStringLiteral("product_weight"));
    // Limits the characters, not the form: an empty text or "1.2.3" gets through, so kg() still
    // has to cope with text that is no number.
    _text->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), _text));
    _text->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _text->setText(display(kilograms));
    _hint = new PlainLabel(this);
    _hint->setObjectName(QStringLiteral("product_weight_hint"));
    _hint->setWordWrap(true);  // one line is wider than a phone in some languages
    column->setSpacing(2);
    _name = editor_fields::fieldLabel(_text, this);
    column->addWidget(_name);
    column->addWidget(_text);
    column->addWidget(_hint);
    row->addLayout(column, 1);
    _g = new QPushButton(QStringLiteral("g"), this);
    _g->setObjectName(QStringLiteral("product_weight_g"));
    _kg = new QPushButton(QStringLiteral("kg"), this);
    _kg->setObjectName(QStringLiteral("product_weight_kg"));
    for (QPushButton* b : {_g, _kg}) {
        b->setCheckable(true);
        b->setProperty("variant", "outlined");
        row->addWidget(b, 0, Qt::AlignTop);
    }
    _g->setChecked(_grams);
    _kg->setChecked(!_grams);
    connect(_g, &QPushButton::clicked, this, [this] { setGrams(true); });
    connect(_kg, &QPushButton::clicked, this, [this] { setGrams(false); });
    // Only the user's edits report; the field's own rewrites do not.
    connect(_text, &QLineEdit::textEdited, this, [this] {
        if (_onChanged) _onChanged(kg());
    });
    followLanguage(this, [this] { retranslate(); });
    retranslate();
}

std::optional<Decimal> ProductWeightField::kg() const {
    if (!_text) return std::nullopt;
    const std::optional<Decimal> value = parseQuantity(_text->text());
    if (!value || *value <= Decimal(0)) return std::nullopt;
    // Exact: a decimal over 1000 always terminates.
    return _grams ? value->divide(Decimal(1000), 3 + value->scale()) : *value;
}

QString ProductWeightField::display(const std::optional<Decimal>& kilograms) const {
    if (!kilograms) return QString();
    return (_grams ? *kilograms * Decimal(1000) : *kilograms).toString();
}

void ProductWeightField::setGrams(bool grams) {
    if (!_text) return;
    // Read before _grams changes, since kg() depends on it: 250 in grams gives 0.25 kg, then shown
    // as 0.25. In the other order 250 would be taken as kilograms. Text without a usable weight
    // leaves the field empty.
    const std::optional<Decimal> weight = kg();
    _grams = grams;
    // Both states are set by hand because the buttons share no exclusive group: a click on the
    // button already checked unchecks it, and this checks it again.
    _g->setChecked(grams);
    _kg->setChecked(!grams);
    _text->setText(display(weight));
}

void ProductWeightField::retranslate() {
    const QMap<QString, QString> args{{QStringLiteral("unit"), unitLabel(_unit)}};
    if (_explanation) {
        _explanation->setText(translate(QStringLiteral("product.weight_from_unit"), args));
        return;
    }
    _name->setText(translate(QStringLiteral("product.weight_per_unit"), args));
    _text->setAccessibleName(_name->text());
    _hint->setText(translate(QStringLiteral("product.weight_hint")));
    for (auto [button, key] : {std::pair{_g, "enum.unit.g"}, std::pair{_kg, "enum.unit.kg"}}) {
        button->setText(translate(QString::fromLatin1(key)));
        button->setAccessibleName(button->text());
    }
}

}  // namespace kordavel
