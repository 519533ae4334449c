/*
 * Builds the input fields for the attributes that apply to the chosen category and sends each edit
 * to the ProductProvider, which holds the values. A change signal from the provider leads to
 * render(), which sums up the structure of the form in a key and calls rebuild() when that key
 * differs from the one shown. refreshMarks() then updates the hint, the frame and the error lines
 * without touching the inputs. The switches turned on by the user live in _byVariant, because a
 * switch may be on before a variant has a value.
 */
#include "apps/core/product/editor/tamsira_attributes_section.h"

#include "apps/core/product/state/product_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/theme/tone.h"
#include "core/models/tamsira/tamsira_attribute_values.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace kordavel {

namespace {

// Whole numbers below 1e15 are written without a decimal part or exponent, so 3.0 gives "3"; the
// rest get up to 15 significant digits, so 2.5 gives "2.5". A string passes through as it is, and
// other types give an empty text.
QString numberText(const QJsonValue& value) {
    if (!value.isDouble()) return value.isString() ? value.toString() : QString();
    const double v = value.toDouble();
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// JSON object keys are strings, so the values of the catalogue and of its variants are both looked
// up by the id written in decimal.
QString attributeKey(qint64 id) {
    return QString::number(id);
}

}  // namespace

QJsonValue attributeNumber(const QString& text) {
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // A run of digits beyond a double's range reads as infinite: no number is stored then.
    if (!ok || !std::isfinite(v)) return QJsonValue(QJsonValue::Null);
    // The bound is 2 to the power 53: below it a double holds whole numbers exactly, so the cast
    // loses nothing. "3,0" is stored as the integer 3, "2,5" as the real 2.5.
    if (v == std::floor(v) && std::abs(v) < 9007199254740992.0) return QJsonValue(qint64(v));
    return QJsonValue(v);
}

QString attributeDisplay(const TamsiraAttribute& a, const QJsonValue& value,
                         const QString& language) {
    if (!TamsiraAttributeValues::hasValue(value)) return QString();
    switch (a.kind()) {
        case TamsiraAttributeKind::choice:
            // A choice is stored as the id of its option; an id that is not among the options
            // gives an empty text.
            for (const TamsiraAttributeOption& o : a.options())
                if (o.id() == value.toVariant().toLongLong()) return o.name(language);
            return QString();
        case TamsiraAttributeKind::boolean:
            return translate(value.toBool() ? QStringLiteral("common.yes")
                                            : QStringLiteral("common.no"));
        case TamsiraAttributeKind::number: {
            const QString n = numberText(value);
            return a.unit() && !a.unit()->isEmpty() ? n + u' ' + *a.unit() : n;
        }
        case TamsiraAttributeKind::text:
            return value.toString();
    }
    return QString();
}

TamsiraAttributesSection::TamsiraAttributesSection(ProductProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider) {
    setObjectName(QStringLiteral("tamsira_attributes"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    // refreshMarks() looks the frame up by this name, so the two must change together.
    frame->setObjectName(QStringLiteral("tamsira_attributes_frame"));
    auto* column = new QVBoxLayout(frame);
    _title = new PlainLabel(frame);
    QFont bold = _title->font();
    bold.setWeight(QFont::DemiBold);
    _title->setFont(bold);
    _hint = new PlainLabel(frame);
    _hint->setObjectName(QStringLiteral("tamsira_attributes_hint"));
    _hint->setWordWrap(true);
    column->addWidget(_title);
    column->addWidget(_hint);
    _fieldsBox = new QWidget(frame);
    _fields = new QVBoxLayout(_fieldsBox);
    _fields->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_fieldsBox);
    outer->addWidget(frame);
    connect(&provider, &ProductProvider::changed, this, &TamsiraAttributesSection::render);
    render();
}

void TamsiraAttributesSection::setTree(QList<TamsiraCategory> tree) {
    _tree = std::move(tree);
    // The key holds the number of top categories but not their content, so another tree of the
    // same size could give the same key. A key built by render() contains separators and never
    // equals the empty string, so clearing it forces a rebuild.
    _shownKey.clear();
    render();
}

void TamsiraAttributesSection::render() {
    const ProductState& s = _provider.state();
    const QList<TamsiraAttribute> attributes =
        TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId);
    setVisible(!attributes.isEmpty());
    if (attributes.isEmpty()) return;
    // The key covers what decides which widgets exist: category, tree size, variant ids (from two
    // variants on) and, for each attribute, v if it is held by variant or c if not. Category 12 in
    // a tree of 5, variants 7 and 8 and two attributes, the first held by variant, give
    // "12|5|7,8,vc". Values are left out, so typing in a catalogue field does not change the key.
    QString key = QString::number(s.tamsiraCategoryId.value_or(-1)) + u'|' +
                  QString::number(_tree.size()) + u'|';
    if (s.productsToAdd.size() >= 2)
        for (const ProductModel& v : s.productsToAdd)
            key += QString::number(v.id().value_or(-1)) + u',';
    for (const TamsiraAttribute& a : attributes) {
        // A switch that is on counts as held before a value exists, so the first value typed for a
        // variant does not alter the key.
        bool held = _byVariant.contains(a.id());
        for (const ProductModel& v : s.productsToAdd)
            held = held ||
                   v.tamsiraAttributes().value_or(QJsonObject{}).contains(attributeKey(a.id()));
        key += held ? u'v' : u'c';
    }
    // A rebuild replaces the inputs and would take the focus and cursor from the field being typed
    // in, so it is done when the structure changes and not on every signal.
    if (key != _shownKey) {
        _shownKey = key;
        rebuild();
    }
    refreshMarks();
}

// Serves the catalogue value and the variant values alike; the caller decides through set where an
// edit goes. For every kind, set receives JSON null when the user clears the value.
QWidget* TamsiraAttributesSection::field(const TamsiraAttribute& a, const QJsonValue& value,
                                         const QString& name,
                                         std::function<void(const QJsonValue&)> set) {
    const QString language = Localization::instance().language();
    switch (a.kind()) {
        case TamsiraAttributeKind::choice: {
            auto* box = new QComboBox(_fieldsBox);
            box->setObjectName(name);
            box->addItem(translate(QStringLiteral("product.tamsira_attribute_unset")));
            // -1 stands for no choice. When findData() does not find the id it returns -1, which
            // qMax turns into 0, the unset entry.
            const qint64 current = value.isDouble() ? value.toVariant().toLongLong() : -1;
            for (const TamsiraAttributeOption& o : a.options())
                if (o.active() || o.id() == current) box->addItem(o.name(language), o.id());
            box->setCurrentIndex(qMax(0, box->findData(current)));
            // activated fires on a choice by the user and not on setCurrentIndex(), so filling the
            // box reports nothing. The unset entry carries no data and therefore reports null.
            connect(box, &QComboBox::activated, box, [box, set](int i) {
                const QVariant id = box->itemData(i);
                set(id.isValid() ? QJsonValue(id.toLongLong()) : QJsonValue(QJsonValue::Null));
            });
            return box;
        }
        case TamsiraAttributeKind::boolean: {
            auto* row = new QWidget(_fieldsBox);
            row->setObjectName(name);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            for (bool choice : {true, false}) {
                auto* b = new QPushButton(
                    translate(choice ? QStringLiteral("common.yes") : QStringLiteral("common.no")),
                    row);
                b->setObjectName(name + (choice ? QStringLiteral("-yes") : QStringLiteral("-no")));
                b->setCheckable(true);
                // Without a stored boolean neither button is checked, which keeps "not answered"
                // apart from "no". Clicking a checked button unchecks it and reports null.
                b->setChecked(value.isBool() && value.toBool() == choice);
                connect(b, &QPushButton::clicked, b, [set, choice](bool on) {
                    set(on ? QJsonValue(choice) : QJsonValue(QJsonValue::Null));
                });
                line->addWidget(b);
            }
            return row;
        }
        case TamsiraAttributeKind::number: {
            auto* edit = new QLineEdit(numberText(value), _fieldsBox);
            edit->setObjectName(name);
            // The pattern lets several separators through; attributeNumber() cannot read such a
            // text and stores null for it.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
            connect(edit, &QLineEdit::textEdited, edit,
                    [set](const QString& t) { set(attributeNumber(t)); });
            if (a.unit()) edit->setToolTip(*a.unit());
            return edit;
        }
        case TamsiraAttributeKind::text: {
            auto* edit = new QLineEdit(value.isString() ? value.toString() : QString(), _fieldsBox);
            edit->setObjectName(name);
            edit->setMaxLength(200);
            connect(edit, &QLineEdit::textEdited, edit, [set](const QString& t) {
                // Text of nothing but spaces counts as no value, and outer spaces are not stored.
                const QString trimmed = t.trimmed();
                set(trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed));
            });
            return edit;
        }
    }
    // The callers use the result without a null test, so a kind outside the switch still gets a
    // widget.
    return new QWidget(_fieldsBox);
}

void TamsiraAttributesSection::rebuild() {
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widgets go through deleteLater() because a rebuild can start inside the toggled signal of
    // one of these checkboxes, which must outlive its own handler.
    while (QLayoutItem* item = _fields->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const ProductState& s = _provider.state();
    const QString language = Localization::instance().language();
    const QList<TamsiraAttribute> attributes =
        TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId);
    // A single product does not count as a variant: below two entries the list stays empty and no
    // switch is offered.
    const QList<ProductModel> variants =
        s.productsToAdd.size() >= 2 ? s.productsToAdd : QList<ProductModel>{};
    for (const TamsiraAttribute& a : attributes) {
        const QString key = attributeKey(a.id());
        // Variant fields show if the user turned the switch on or if a variant already holds a
        // value, so a catalogue loaded with such values opens with the switch on.
        bool byVariant = a.perVariant() && !variants.isEmpty() && _byVariant.contains(a.id());
        for (const ProductModel& v : variants)
            byVariant = byVariant || (a.perVariant() &&
                                      v.tamsiraAttributes().value_or(QJsonObject{}).contains(key));
        QString label = a.name(language) + (a.required() ? QStringLiteral(" *") : QString());
        if (byVariant)
            label += QStringLiteral(" — ") +
                     translate(QStringLiteral("product.tamsira_attribute_default"));
        auto* caption = new PlainLabel(label, _fieldsBox);
        _fields->addWidget(caption);
        // Copied because the lambdas outlive the local attribute list that a refers to.
        const qint64 id = a.id();
        QWidget* input =
            field(a, s.tamsiraAttributes.value(key), QStringLiteral("attr-%1").arg(id),
                  [this, id](const QJsonValue& v) { _provider.setTamsiraAttribute(id, v); });
        input->setAccessibleName(a.name(language));
        caption->setBuddy(input);
        _fields->addWidget(input);
        auto* error = new PlainLabel(_fieldsBox);
        error->setObjectName(QStringLiteral("attr-%1-error").arg(id));
        setTone(error, Tone::danger);
        _fields->addWidget(error);
        if (!a.perVariant() || variants.isEmpty()) continue;
        auto* toggle = new QCheckBox(
            translate(QStringLiteral("product.tamsira_attribute_by_variant")), _fieldsBox);
        toggle->setObjectName(QStringLiteral("attr-%1-by-variant").arg(id));
        toggle->setChecked(byVariant);
        // Connected after setChecked(), so that restoring the state does not run the handler,
        // which would start another render.
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on) {
                _byVariant.insert(id);
                _shownKey.clear();
                render();
            } else {
                // The id leaves the set before the provider clears the values, so a render run by
                // its change signal no longer finds the switch on here.
                _byVariant.remove(id);
                _provider.clearVariantTamsiraAttribute(id);
                _shownKey.clear();
                render();
            }
        });
        _fields->addWidget(toggle);
        if (!byVariant) continue;
        // The position i is what the provider receives as the variant's index, so this list must
        // keep the order of productsToAdd.
        for (int i = 0; i < variants.size(); ++i) {
            const ProductModel& v = variants[i];
            const QString vlabel =
                v.variantLabel().isEmpty() ? QStringLiteral("#%1").arg(i + 1) : v.variantLabel();
            auto* vcaption = new PlainLabel(QStringLiteral("    ") + vlabel, _fieldsBox);
            // The tooltip shows the catalogue value, which is the default for the variants.
            vcaption->setToolTip(attributeDisplay(a, s.tamsiraAttributes.value(key), language));
            _fields->addWidget(vcaption);
            // A variant with an id gives a name such as "attr-5-v12"; one without uses its
            // position, as in "attr-5-vn0".
            const QString name =
                QStringLiteral("attr-%1-v%2")
                    .arg(id)
                    .arg(v.id() ? QString::number(*v.id()) : QStringLiteral("n%1").arg(i));
            QWidget* vinput = field(a, v.tamsiraAttributes().value_or(QJsonObject{}).value(key),
                                    name, [this, i, id](const QJsonValue& value) {
                                        _provider.setVariantTamsiraAttribute(i, id, value);
                                    });
            vinput->setAccessibleName(a.name(language) + QStringLiteral(" — ") + vlabel);
            vcaption->setBuddy(vinput);
            _fields->addWidget(vinput);
        }
    }
}

void TamsiraAttributesSection::refreshMarks() {
    const ProductState& s = _provider.state();
    const QList<TamsiraAttribute> attributes =
        TamsiraCategory::effectiveAttributes(_tree, s.tamsiraCategoryId);
    QSet<qint64> missing;
    for (const TamsiraAttribute& a : _provider.missingTamsiraAttributes(attributes))
        missing.insert(a.id());
    _title->setText(translate(QStringLiteral("product.tamsira_attributes")));
    if (missing.isEmpty()) {
        _hint->setText(translate(QStringLiteral("product.tamsira_attributes_hint")));
        setTone(_hint, Tone::muted);
    } else {
        _hint->setText(translate(QStringLiteral("product.tamsira_attributes_missing"),
                                 {{QStringLiteral("count"), QString::number(missing.size())}}));
        setTone(_hint, Tone::warning);
    }
    auto* frame = findChild<QFrame*>(QStringLiteral("tamsira_attributes_frame"));
    // Framed in the theme's warning colour while an attribute is missing.
    frame->setProperty("variant", missing.isEmpty() ? "outlined" : "attention");
    // A style sheet does not look at a changed dynamic property by itself; unpolish and polish
    // make it apply the rules for the new variant.
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
    for (const TamsiraAttribute& a : attributes) {
        auto* error = _fieldsBox->findChild<QLabel*>(QStringLiteral("attr-%1-error").arg(a.id()));
        if (!error) continue;
        const bool byVariant =
            _fieldsBox->findChild<QCheckBox*>(QStringLiteral("attr-%1-by-variant").arg(a.id())) &&
            _fieldsBox->findChild<QCheckBox*>(QStringLiteral("attr-%1-by-variant").arg(a.id()))
                ->isChecked();
        // With the switch on, the catalogue field is a mere default, so it shows no error of its
        // own. The attribute still counts in the hint and the frame.
        const bool show = missing.contains(a.id()) && !byVariant;
        error->setText(show ? translate(QStringLiteral("product.tamsira_attribute_required"))
                            : QString());
        error->setVisible(show);
    }
}

}  // namespace kordavel
