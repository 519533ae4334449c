/*
 * Edits stock lines as rows of fields over shared draft objects. A section owns the list of drafts
 * and matches one row to each; a row writes every edit straight into its draft and emits a signal,
 * which the section passes on as draftsChanged. The draft stores just the variant's id, so a row
 * finds its catalogue by searching the catalogues it was given. Catalogues should therefore reach
 * the section before the drafts, or the rows are built twice. The helpers at the top name
 * catalogues and variants and read typed decimals.
 */
#include "apps/core/stock_transformation/stock_line_row.h"

#include "core/components/basics/plain_label.h"
#include "core/components/fields/searchable_combo_box.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kordavel {

QString stockCatalogueName(const ProductCatalogModel& catalogue) {
    if (catalogue.name() && !catalogue.name()->isEmpty()) return *catalogue.name();
    return translate(QStringLiteral("stock.product_n"),
                     {{QStringLiteral("id"), QString::number(catalogue.id().value_or(0))}});
}

std::optional<ProductCatalogModel> stockCatalogueOf(const QList<ProductCatalogModel>& catalogues,
                                                    std::optional<qint64> productId) {
    // Two empty optionals compare equal, so without this test a variant that has no id would match
    // a draft that has no product.
    if (!productId) return std::nullopt;
    for (const ProductCatalogModel& catalogue : catalogues)
        for (const ProductModel& variant : catalogue.products().value_or(QList<ProductModel>{}))
            if (variant.id() == productId) return catalogue;
    return std::nullopt;
}

bool stockCatalogueHasOptions(const ProductCatalogModel& catalogue) {
    return !catalogue.withoutOptions() && catalogue.options() && !catalogue.options()->isEmpty();
}

QString stockVariantChoice(const ProductModel& variant) {
    QStringList values;
    for (const ProductOptionValue& value :
         variant.optionsValues().value_or(QList<ProductOptionValue>{}))
        values.append(value.value());
    QString label = values.join(QStringLiteral(" / "));
    if (label.isEmpty()) label = variant.description().value_or(QString());
    // This last fallback returns before the on-hand label is built, so a variant with neither
    // option values nor a description shows its id and no quantity.
    if (label.isEmpty())
        return translate(QStringLiteral("stock.variant_n"),
                         {{QStringLiteral("id"), QString::number(variant.id().value_or(0))}});
    return translate(
        QStringLiteral("stock.on_hand_label"),
        {{QStringLiteral("label"), label}, {QStringLiteral("qty"), variant.quantity().toString()}});
}

std::optional<Decimal> stockTypedDecimal(const QString& text) {
    return Decimal::tryParse(text);
}

namespace {

// The input hint merely suggests a keyboard and no validator is set, so the field accepts free
// text; stockTypedDecimal decides what counts as a number.
QLineEdit* decimalField(const QString& name, const std::optional<Decimal>& value, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (value) field->setText(value->toString());
    return field;
}

// The field in a box with its name above it, which stays once the field is filled (a placeholder
// does not). The rows are laid out by these boxes.
QWidget* namedBox(QWidget* field, QLabel*& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The box and label names derive from the field's, so the field must be named first:
    // "stock_line_quantity" gives "stock_line_quantity_box" and "stock_line_quantity_label".
    box->setObjectName(field->objectName() + QStringLiteral("_box"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    name = new PlainLabel(box);
    name->setObjectName(field->objectName() + QStringLiteral("_label"));
    name->setProperty("tone", "muted");
    AppFonts::apply(name, 12);
    name->setBuddy(field);
    field->setParent(box);
    column->addWidget(name);
    column->addWidget(field);
    return box;
}

// The box is simply the field's parent, which holds once namedBox has moved the field into it.
// Before that the parent is the row itself, and hiding or laying out "the box" would act on the
// whole row.
QWidget* boxOf(QWidget* field) {
    return field ? field->parentWidget() : nullptr;
}

}  // namespace

StockLineRow::StockLineRow(QList<ProductCatalogModel> catalogues, StockLineDraftPtr draft,
                           bool showUnitCost, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent),
      _catalogues(std::move(catalogues)),
      _draft(std::move(draft)),
      _showUnitCost(showUnitCost) {
    _catalogue = stockCatalogueOf(_catalogues, _draft->productId);
    _catalogueBox = new SearchableComboBox(this);
    _catalogueBox->setObjectName(QStringLiteral("stock_line_catalogue"));
    QList<QPair<QString, QVariant>> items;
    for (const ProductCatalogModel& catalogue : _catalogues)
        items.append({stockCatalogueName(catalogue), QVariant(catalogue.id().value_or(0))});
    _catalogueBox->setItems(items);
    // The selection is made before chosen is connected, so it cannot reach chooseCatalogue, which
    // would clear the product the draft came with.
    if (_catalogue) _catalogueBox->select(QVariant(_catalogue->id().value_or(0)));
    connect(_catalogueBox, &SearchableComboBox::chosen, this, &StockLineRow::chooseCatalogue);

    _variantBox = new SearchableComboBox(this);
    _variantBox->setObjectName(QStringLiteral("stock_line_variant"));
    connect(_variantBox, &SearchableComboBox::chosen, this, [this](const QVariant& id) {
        _draft->productId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        emit edited();
    });

    _quantity = decimalField(QStringLiteral("stock_line_quantity"), _draft->quantity, this);
    connect(_quantity, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that does not read empties the quantity, so the draft stops being complete while
        // the text stays in the field for the user to finish.
        _draft->quantity = stockTypedDecimal(text);
        emit edited();
    });

    _unitBox = new QComboBox(this);
    _unitBox->setObjectName(QStringLiteral("stock_line_unit"));
    // The activated signal comes from the user's choice and not from setCurrentIndex, so refilling
    // the units does not write to the draft.
    connect(_unitBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        _draft->unit = static_cast<UnitOfMesure>(_unitBox->itemData(index).toInt());
        emit edited();
    });

    // Without a unit cost the field stays null, and the later steps test it before naming,
    // translating or placing it.
    if (_showUnitCost) {
        _cost = decimalField(QStringLiteral("stock_line_cost"), _draft->unitCost, this);
        connect(_cost, &QLineEdit::textEdited, this, [this](const QString& text) {
            _draft->unitCost = stockTypedDecimal(text);
            emit edited();
        });
    }

    _remove = new QPushButton(QStringLiteral("✕"), this);
    _remove->setObjectName(QStringLiteral("stock_line_remove"));
    _remove->setProperty("variant", "text");
    connect(_remove, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove) onRemove();
    });
    namedBox(_catalogueBox, _catalogueName, this);
    namedBox(_variantBox, _variantName, this);
    namedBox(_quantity, _quantityName, this);
    namedBox(_unitBox, _unitName, this);
    if (_cost) namedBox(_cost, _costName, this);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    _divider = divider;

    // The order matters: the boxes must exist before fillVariants hides one, and retranslate reads
    // the tooltip that fillUnits sets.
    fillVariants();
    fillUnits();
    retranslate();
    // Starts on one line; the first resize event switches to three when the width is below 600.
    arrange(true);
}

// Replaces the product on the draft. A catalogue without options has no variant box, so its first
// variant is taken: with variants 12 and 13 the draft gets 12. A catalogue with options leaves the
// product empty until a variant is chosen, and so the line incomplete. A catalogue with no
// variants leaves it empty too.
void StockLineRow::chooseCatalogue(const QVariant& id) {
    _catalogue.reset();
    if (id.isValid())
        for (const ProductCatalogModel& catalogue : _catalogues)
            if (catalogue.id() == id.toLongLong()) _catalogue = catalogue;
    // Only the product changes: the quantity, unit and cost stay on the draft.
    _draft->productId.reset();
    if (_catalogue && !stockCatalogueHasOptions(*_catalogue)) {
        const QList<ProductModel> variants = _catalogue->products().value_or(QList<ProductModel>{});
        if (!variants.isEmpty()) _draft->productId = variants.first().id();
    }
    // Runs after the draft's product is settled, because the variant box is selected from it.
    fillVariants();
    fillUnits();
    emit edited();
}

void StockLineRow::fillVariants() {
    const bool shown = _catalogue && stockCatalogueHasOptions(*_catalogue);
    _variantBox->setVisible(shown);
    // The box is hidden along with the field, otherwise the name above it would remain and the
    // layout would keep its place.
    boxOf(_variantBox)->setVisible(shown);
    if (!shown) return;
    QList<QPair<QString, QVariant>> items;
    for (const ProductModel& variant : _catalogue->products().value_or(QList<ProductModel>{}))
        items.append({stockVariantChoice(variant), QVariant(variant.id().value_or(0))});
    _variantBox->setItems(items);
    if (_draft->productId) _variantBox->select(QVariant(*_draft->productId));
}

void StockLineRow::fillUnits() {
    // The unit list follows the catalogue's own unit; with no catalogue chosen, or one without a
    // unit, it falls back to the plain unit.
    const UnitOfMesure base =
        _catalogue && _catalogue->unitOfMesure() ? *_catalogue->unitOfMesure() : UnitOfMesure::unit;
    const QSignalBlocker quiet(_unitBox);
    _unitBox->clear();
    for (UnitOfMesure unit : compatibleUnitsFor(base)) _unitBox->addItem(label(unit), int(unit));
    // A draft without a unit gets index -1, which shows the placeholder. That placeholder is the
    // base unit, so the user sees the default without it being written to the draft.
    _unitBox->setCurrentIndex(_draft->unit ? _unitBox->findData(int(*_draft->unit)) : -1);
    _unitBox->setPlaceholderText(label(base));
    _unitBox->setToolTip(
        translate(QStringLiteral("stock.unit_default"), {{QStringLiteral("unit"), label(base)}}));
}

void StockLineRow::retranslate() {
    _catalogueName->setText(translate(QStringLiteral("stock.product")));
    _catalogueBox->setPlaceholder(translate(QStringLiteral("stock.product")));
    _catalogueBox->setAccessibleName(translate(QStringLiteral("stock.product")));
    _variantName->setText(translate(QStringLiteral("stock.variant")));
    _variantBox->setPlaceholder(translate(QStringLiteral("stock.variant")));
    _variantBox->setAccessibleName(translate(QStringLiteral("stock.variant")));
    _quantityName->setText(translate(QStringLiteral("common.quantity")));
    _quantity->setAccessibleName(translate(QStringLiteral("common.quantity")));
    _unitName->setText(translate(QStringLiteral("product.unit")));
    // Reuses the tooltip, so fillUnits must have run in the current language before this.
    _unitBox->setAccessibleName(_unitBox->toolTip());
    if (_cost) {
        _costName->setText(translate(QStringLiteral("stock.unit_cost")));
        _cost->setAccessibleName(translate(QStringLiteral("stock.unit_cost")));
    }
    _remove->setAccessibleName(translate(QStringLiteral("common.delete")));
}

void StockLineRow::arrange(bool wide) {
    // _wide is empty until the first call, so that call builds a layout whichever way it goes.
    // Later calls with the same answer stop here, which keeps a plain resize cheap.
    if (_wide == wide) return;
    _wide = wide;
    // A widget takes one layout at a time, so the old one must go before the new one is made.
    // Deleting it also deletes its nested layouts but leaves the fields, which belong to the row
    // and its boxes.
    delete _layout;
    if (wide) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 4, 0, 4);
        // The numbers share out the width: with every field shown they add up to 12, so 600 free
        // pixels would give 150, 150, 100, 100 and 100. A hidden variant box takes no share.
        line->addWidget(boxOf(_catalogueBox), 3);
        line->addWidget(boxOf(_variantBox), 3);
        line->addWidget(boxOf(_quantity), 2);
        line->addWidget(boxOf(_unitBox), 2);
        if (_cost) line->addWidget(boxOf(_cost), 2);
        line->addWidget(_remove, 0, Qt::AlignBottom);
        // The divider is in no layout here and would otherwise stay painted at its old place.
        _divider->hide();
        _layout = line;
        updateGeometry();
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    auto* first = new QHBoxLayout;
    first->addWidget(boxOf(_catalogueBox), 1);
    first->addWidget(_remove, 0, Qt::AlignBottom);
    column->addLayout(first);
    column->addWidget(boxOf(_variantBox));
    auto* third = new QHBoxLayout;
    third->addWidget(boxOf(_quantity), 1);
    third->addWidget(boxOf(_unitBox), 1);
    if (_cost) third->addWidget(boxOf(_cost), 1);
    column->addLayout(third);
    column->addWidget(_divider);
    _divider->show();
    _layout = column;
    // The section above sized this row for the other arrangement: it must ask again.
    updateGeometry();
}

void StockLineRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 600 gives one line and 599 gives three. The width tested is the row's own, not the window's.
    arrange(event->size().width() >= 600);
}

void StockLineRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Units come first because retranslate copies their tooltip. The typed quantity and cost
        // are not touched.
        fillUnits();
        fillVariants();
        retranslate();
    }
    QWidget::changeEvent(event);
}

StockLineSection::StockLineSection(QString objectPrefix, bool showUnitCost, QWidget* parent)
    : QWidget(parent), _prefix(std::move(objectPrefix)), _showUnitCost(showUnitCost) {
    setObjectName(_prefix + QStringLiteral("_rows"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    setDrafts({});
}

void StockLineSection::setCatalogues(QList<ProductCatalogModel> catalogues) {
    _catalogues = std::move(catalogues);
    // Rows made before the catalogues came offer none: they are made again.
    for (StockLineRow* row : _rows) {
        row->hide();
        row->deleteLater();
    }
    // Emptied before rebuild, which would otherwise keep these rows since their drafts are still
    // in the list. The drafts themselves do not change, so draftsChanged is not emitted.
    _rows.clear();
    rebuild();
}

void StockLineSection::setDrafts(QList<StockLineDraftPtr> drafts) {
    _drafts = std::move(drafts);
    if (_drafts.isEmpty()) _drafts.append(std::make_shared<StockLineDraft>());
    // The rows are matched first, so a listener to draftsChanged finds rows() and drafts() in
    // step.
    rebuild();
    emit draftsChanged();
}

QList<StockLineDraftPtr> StockLineSection::completeDrafts() const {
    QList<StockLineDraftPtr> complete;
    // The list holds the same draft objects as the rows, not copies, so later typing shows through
    // it.
    for (const StockLineDraftPtr& draft : _drafts)
        if (draft->isComplete()) complete.append(draft);
    return complete;
}

void StockLineSection::addDraft() {
    _drafts.append(std::make_shared<StockLineDraft>());
    rebuild();
    emit draftsChanged();
}

void StockLineSection::remove(const StockLineDraftPtr& draft) {
    QList<StockLineDraftPtr> kept = _drafts;
    // Pointers are compared, so of two empty drafts the right one goes. When the last draft is
    // removed, setDrafts makes a new object, and with it a blank row.
    kept.removeOne(draft);
    setDrafts(std::move(kept));
}

void StockLineSection::rebuild() {
    // A row lives as long as its draft: it keeps what was typed in it (even text that does not
    // read yet) while other rows come and go.
    QList<StockLineRow*> kept;
    for (StockLineRow* row : _rows) {
        // Every row leaves the layout and is added back below in the order of the drafts. If the
        // second of three drafts goes, the third row is kept and its object name moves from index
        // 2 to index 1.
        _column->removeWidget(row);
        if (_drafts.contains(row->draft())) {
            kept.append(row);
            continue;
        }
        row->hide();
        // The row may be the one whose remove button is being pressed.
        row->deleteLater();
    }
    _rows.clear();
    for (qsizetype i = 0; i < _drafts.size(); ++i) {
        const StockLineDraftPtr draft = _drafts.at(i);
        StockLineRow* row = nullptr;
        for (StockLineRow* candidate : kept)
            if (candidate->draft() == draft) row = candidate;
        if (!row) {
            // The callback holds the draft rather than its index, because indexes shift when other
            // rows go.
            row = new StockLineRow(
                _catalogues, draft, _showUnitCost, [this, draft] { remove(draft); }, this);
            // Connected for new rows alone; connecting a kept row again would announce each of its
            // edits twice.
            connect(row, &StockLineRow::edited, this, &StockLineSection::draftsChanged);
        }
        row->setObjectName(QStringLiteral("%1_row_%2").arg(_prefix).arg(i));
        _column->addWidget(row);
        _rows.append(row);
    }
}

}  // namespace kordavel
