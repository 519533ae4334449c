/*
 * Shows a weight in kilograms that either follows the delivery's lines or holds what the user
 * typed. The _manual flag decides which: compute() works the lines' weight out in the background
 * and writes it into the field unless _manual is set, while typed() and reset() change the flag
 * and report to the owner through _onChanged. The owner's answer comes back through setInputs(),
 * which leaves the text alone when it already stands for the same number. render() then derives
 * the reset button, the hint and its colour from that state, so it runs after each change.
 */
#include "apps/core/delivery/presentation/editor/parcel_weight_field.h"

#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/delivery/components/kept_texts.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QString keyOf(const QList<DeliveryLineModel>& lines) {
    QStringList parts;
    for (const DeliveryLineModel& line : lines)
        parts << (line.orderLineID() ? QString::number(*line.orderLineID())
                                     : QStringLiteral("null")) +
                     u':' + line.quantityToDeliver().toString();
    return parts.join(u',');
}

}  // namespace

ParcelWeightField::ParcelWeightField(DatabaseService& database, QList<DeliveryLineModel> lines,
                                     std::optional<Decimal> weight, OnChanged onChanged,
                                     bool enabled, QWidget* parent)
    : QWidget(parent),
      _database(database),
      _lines(std::move(lines)),
      _weight(weight),
      _onChanged(std::move(onChanged)),
      _enabled(enabled),
      _manual(weight.has_value()) {
    // A weight handed in at the start counts as typed by the user, so the first computed answer
    // feeds the hint and does not replace it.
    setObjectName(QStringLiteral("parcel_weight"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new PlainLabel(this);
    caption->setObjectName(QStringLiteral("parcel_weight_label"));
    auto* row = new QHBoxLayout;
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("parcel_weight_field"));
    _field->setMaximumWidth(220);
    // This limits the characters, not their order: "1..2" can still be typed, which is why typed()
    // parses the text and copes with getting no value.
    _field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), _field));
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    keepIcon(
        _field->addAction(QIcon(), QLineEdit::LeadingPosition), _field, AppIcon::info,
        [] { return AppColors::textSecondary(); }, 16);
    if (weight) _field->setText(weight->toString());
    auto* unit = new PlainLabel(this);
    keepText(unit, QStringLiteral("enum.unit.kg"));
    _reset = new QToolButton(this);
    _reset->setObjectName(QStringLiteral("parcel_weight_reset"));
    _reset->setAutoRaise(true);
    keepIcon(
        _reset, AppIcon::syncProblem, [] { return AppColors::textSecondary(); }, 18);
    row->addWidget(_field);
    row->addWidget(unit);
    row->addWidget(_reset);
    row->addStretch(1);
    _hint = new ElidedLabel(QString(), this);
    _hint->setObjectName(QStringLiteral("parcel_weight_hint"));
    _hint->setMaxLines(2);
    column->addWidget(caption);
    column->addLayout(row);
    column->addWidget(_hint);
    // textEdited fires for the user's edits and not for setText(), so weights written by
    // compute(), setInputs() or reset() never come back through typed() as manual ones.
    connect(_field, &QLineEdit::textEdited, this, &ParcelWeightField::typed);
    connect(_reset, &QToolButton::clicked, this, &ParcelWeightField::reset);
    followLanguage(this, [this, caption] {
        caption->setText(translate(QStringLiteral("dlv.weight")));
        render();
    });
    caption->setText(translate(QStringLiteral("dlv.weight")));
    compute();
    render();
}

ParcelWeightField::~ParcelWeightField() = default;

QString ParcelWeightField::text() const {
    return _field->text();
}

QString ParcelWeightField::hint() const {
    return _hint->text();
}

void ParcelWeightField::setInputs(QList<DeliveryLineModel> lines, std::optional<Decimal> weight,
                                  bool enabled) {
    _lines = std::move(lines);
    _enabled = enabled;
    compute();
    // Takes over a weight the owner changed, unless the field already reads as that number; the
    // echo of what the user just typed thus leaves the text and cursor alone. A change to none
    // touches neither text nor mode, so a "0" typed on the way to "0.5" survives the none that
    // typed() reports for it.
    if (weight != _weight && weight) {
        const std::optional<Decimal> shown = parseQuantity(_field->text());
        if (shown != weight) {
            _manual = true;
            _field->setText(weight->toString());
        }
    }
    _weight = weight;
    render();
}

void ParcelWeightField::compute() {
    const QString key = keyOf(_lines);
    // _linesKey starts without a value, so the first call computes even for an empty list, whose
    // key is an empty string. The key is stored before the work starts, so repeated calls with the
    // same lines do not start it twice.
    if (_linesKey == key) return;
    _linesKey = key;
    ++_computations;
    startDetached(this, ParcelWeight::of(_lines, _database), QStringLiteral("Parcel weight"),
                  [this, key](Outcome<ParcelWeight> outcome) {
                      // Only the latest lines' answer counts; a failure keeps what was shown.
                      if (_linesKey != key || !outcome.ok()) return;
                      // Kept in manual mode too: the hint quotes it and reset() goes back to it.
                      _workedOut = outcome.value();
                      if (!_manual)
                          _field->setText(_workedOut->weight() > Decimal()
                                              ? _workedOut->weight().toString()
                                              : QString());
                      render();
                  });
}

// Any number that parses, 0 included, switches to manual mode, but the owner hears of it only when
// it is above 0. Text that does not parse ends manual mode and reports none. _onChanged is called
// unchecked, so the owner has to supply a callable.
void ParcelWeightField::typed(const QString& text) {
    const std::optional<Decimal> value = parseQuantity(text);
    _manual = value.has_value();
    if (value && *value > Decimal())
        _onChanged(value);
    else
        _onChanged(std::nullopt);
    render();
}

void ParcelWeightField::reset() {
    if (!_manual || !_enabled) return;
    _manual = false;
    // If no answer has arrived yet the field is emptied, and compute()'s callback fills it later
    // because _manual is already false.
    _field->setText(_workedOut && _workedOut->weight() > Decimal() ? _workedOut->weight().toString()
                                                                   : QString());
    _onChanged(std::nullopt);
    render();
}

void ParcelWeightField::render() {
    _field->setEnabled(_enabled);
    _field->setAccessibleName(translate(QStringLiteral("dlv.weight")));
    _reset->setVisible(_manual && _enabled);
    _reset->setToolTip(translate(QStringLiteral("dlv.weight_reset")));
    _reset->setAccessibleName(_reset->toolTip());
    QString hint;
    ColourRole colour = [] { return AppColors::textSecondary(); };
    // In manual mode the hint quotes the computed weight for comparison, and stays empty when that
    // is 0 or not known yet. Otherwise two lines without a weight give a warning with count 2, and
    // none gives the plain "computed" text.
    if (_manual) {
        if (_workedOut && _workedOut->weight() > Decimal())
            hint = translate(
                QStringLiteral("dlv.weight_manual"),
                {{QStringLiteral("weight"), ProductWeight::format(_workedOut->weight())}});
    } else if (_workedOut) {
        if (_workedOut->linesWithoutWeight() > 0) {
            hint = translate(
                QStringLiteral("dlv.weight_unknown"),
                {{QStringLiteral("count"), QString::number(_workedOut->linesWithoutWeight())}});
            colour = [] { return AppColors::warningText(); };
        } else {
            hint = translate(QStringLiteral("dlv.weight_computed"));
        }
    }
    _hint->setColour(colour);
    _hint->setText(hint);
    _hint->setVisible(!hint.isEmpty());
}

}  // namespace kordavel
